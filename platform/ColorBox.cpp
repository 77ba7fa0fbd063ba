#include "platform/ColorBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>

#include "platform/Application.h"
#include "settings/ColorText.h"
#include "platform/Dialogs.h"

namespace {

constexpr int ColorRole = Qt::UserRole;
const QSize SwatchSize(20, 12);

// Every entry of the list is ItemHeight pixels high.
class TColorItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), TColorBox::ItemHeight);
  }
};

// The box lists the standard (16), extended (4) and system colours, not clNone or clDefault.
bool Listed(TColor color) { return (color & 0xFF000000u) == clSystemColor || (color & 0xFF000000u) == 0; }

QIcon Swatch(TColor color) {
  QPixmap pixmap(SwatchSize);
  pixmap.fill(ColorToQColor(color));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, SwatchSize.width() - 1, SwatchSize.height() - 1);
  return QIcon(pixmap);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TColorItemDelegate(this));
  setIconSize(SwatchSize);
  addItem(Swatch(clBlack), QStringLiteral("Custom..."), QVariant::fromValue<uint>(clBlack));
  for (const TColorName& entry : ColorNames) {
    if (!Listed(entry.Value)) continue;
    // The pretty name is the identifier without its "cl".
    addItem(Swatch(entry.Value), QString::fromLatin1(entry.Name + 2), QVariant::fromValue<uint>(entry.Value));
  }
  connect(this, &QComboBox::activated, this, Guarded([this](int index) { ItemChosen(index); }));
  SetSelected(clBlack);
}

TColor TColorBox::Selected() const {
  const int index = currentIndex();
  return index < 0 ? clBlack : itemData(index, ColorRole).value<uint>();
}

void TColorBox::SetSelected(TColor color) {
  for (int i = CustomIndex + 1; i < count(); ++i) {
    if (itemData(i, ColorRole).value<uint>() == color) {
      setCurrentIndex(i);
      return;
    }
  }
  SetCustomColor(color);
  setCurrentIndex(CustomIndex);
}

TColor TColorBox::CustomColor() const { return itemData(CustomIndex, ColorRole).value<uint>(); }

void TColorBox::SetCustomColor(TColor color) {
  setItemData(CustomIndex, QVariant::fromValue<uint>(color), ColorRole);
  setItemIcon(CustomIndex, Swatch(color));
}

void TColorBox::showPopup() {
  FPopupChoice = true;
  FIndexBeforePopup = currentIndex();
  QComboBox::showPopup();
}

void TColorBox::hidePopup() {
  QComboBox::hidePopup();
  // A choice made in the list is reported right after the list closes; the flag lasts until
  // then, so that arrowing onto the custom entry in the closed box opens no dialog.
  QTimer::singleShot(0, this, [this] { FPopupChoice = false; });
}

void TColorBox::ItemChosen(int index) {
  const bool fromList = FPopupChoice;
  FPopupChoice = false;
  if (index != CustomIndex || !fromList) return;
  // A cancelled colour dialog goes back to the entry selected before the list opened.
  if (!PickCustomColor() && FIndexBeforePopup >= 0) setCurrentIndex(FIndexBeforePopup);
}

bool TColorBox::PickCustomColor() {
  const std::optional<QColor> picked = Dialogs().ChooseColor(this, ColorToQColor(CustomColor()));
  if (!picked) return false;
  SetCustomColor(QColorToColor(*picked));
  return true;
}
