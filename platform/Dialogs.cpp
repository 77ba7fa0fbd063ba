#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include "platform/Application.h"
#include "platform/WindowPlacement.h"

QString ToQtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // "*.*" means every file, those without a dot too; Qt's "*.*" wants a dot, its "*" does not.
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'));
    for (QString& pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    QString name = parts[i];
    // The description may already show the patterns; Qt reads the last parentheses.
    entries << (name.contains(QLatin1Char('(')) ? name.left(name.indexOf(QLatin1Char('('))).trimmed()
                                                : name) +
                   QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

namespace {

void CentreOn(QWidget& Box, const QWidget& Window) {
  const QWindow* handle = Box.windowHandle();
  QMargins margins = handle ? handle->frameMargins() : QMargins();
  if (margins.isNull() && Window.windowHandle()) margins = Window.windowHandle()->frameMargins();
  const QSize outer = Box.size().grownBy(margins);
  const QPoint centre = Window.frameGeometry().center();
  SetWindowBounds(Box, {centre.x() - (outer.width() - 1) / 2, centre.y() - (outer.height() - 1) / 2,
                        outer.width(), outer.height()});
}

// A box for a window shown but not on the screen yet (the main window of a first run, whose
// place the window manager chooses, when the start-up box comes) is centred again once that
// window is on the screen, on its frame as placed.
class TCentreWhenPlaced : public QObject {
public:
  TCentreWhenPlaced(QWidget& Box, QWidget& Window) : QObject(&Box), FBox(Box), FWindow(&Window) {
    Window.windowHandle()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Expose && FWindow && FWindow->windowHandle() == Watched &&
        FWindow->windowHandle()->isExposed()) {
      Watched->removeEventFilter(this);
      // After the window's own placement has handled the expose.
      QTimer::singleShot(0, this, [this] {
        Guard([this] {
          if (FWindow) CentreOn(FBox, *FWindow);
        });
      });
    }
    return false;
  }

private:
  QWidget& FBox;
  QPointer<QWidget> FWindow;
};

// A typed name that exists opens as typed; the default extension is appended only to a name
// that does not exist and has none, and only when the name with it exists.
class TOpenFileDialog : public QFileDialog {
public:
  TOpenFileDialog(QWidget* Owner, const QString& Title, const QString& Folder, QString DefaultExt)
      : QFileDialog(Owner, Title, Folder), FDefaultExt(std::move(DefaultExt)) {}

  void accept() override {
    Guard([this] {
      const QStringList files = selectedFiles();
      if (files.size() == 1 && !FDefaultExt.isEmpty() && !QFileInfo::exists(files[0]) &&
          QFileInfo(files[0]).suffix().isEmpty() &&
          QFileInfo::exists(files[0] + QLatin1Char('.') + FDefaultExt))
        selectFile(files[0] + QLatin1Char('.') + FDefaultExt);
      QFileDialog::accept();
    });
  }

private:
  QString FDefaultExt;
};

class TRealDialogService : public TDialogService {
public:
  int MessageBox(QWidget* owner, const QString& text, const QString& caption, int flags) override {
    // A box belongs to the window it is about: the one given, else the one in use.
    QWidget* window = owner ? owner->window() : QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    QMessageBox box(window);
    // Once the box has sized itself at its show, its frame is centred on the window's frame
    // (Qt centres the insides, so a title bar puts the box off centre).
    if (window) QTimer::singleShot(0, &box, [&box, window] { Guard([&] { CentreOn(box, *window); }); });
    if (window && window->isVisible() && window->windowHandle() && !window->windowHandle()->isExposed())
      new TCentreWhenPlaced(box, *window);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon((flags & MB_ICONERROR)      ? QMessageBox::Critical
                : (flags & MB_ICONQUESTION) ? QMessageBox::Question
                                            : QMessageBox::NoIcon);
    if (flags & MB_YESNO) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
  }

  std::optional<QString> SaveFile(QWidget* owner, const TSaveDialogOptions& options) override {
    QFileDialog dialog(owner, options.Title, options.FileName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The caller asks before replacing a file, so that every way of saving asks alike.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(ToQtFilter(options.Filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(options.DefaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }

  std::optional<QString> OpenFile(QWidget* owner, const TOpenDialogOptions& options) override {
    TOpenFileDialog dialog(owner, options.Title, options.InitialDir, options.DefaultExt);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = ToQtFilter(options.Filter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    if (options.FilterIndex >= 1 && options.FilterIndex <= filters.size())
      dialog.selectNameFilter(filters[options.FilterIndex - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }

  std::optional<QFont> ChooseFont(QWidget* owner, const QFont& initial, const QColor& initialColor,
                                  std::function<void(const QFont&, const QColor&)> onApply,
                                  QColor* chosenColor) override {
    // The dialog lists installed families and sizes in points: a family that fontconfig
    // substitutes ("Courier New") and a size in pixels are offered as they are resolved, so
    // that confirming the dialog unchanged keeps the look.
    QFont shown = initial;
    const QFontInfo resolved(initial);
    if (!QFontDatabase::families().contains(initial.family())) shown.setFamily(resolved.family());
    if (initial.pointSizeF() <= 0) shown.setPointSizeF(resolved.pointSizeF());
    QFontDialog dialog(shown, owner);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // Qt's font dialog has underline and strike-out but no colour: a colour button adds it.
    QColor color = initialColor;
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
      QPushButton* colorButton = buttons->addButton(QObject::tr("&Color..."), QDialogButtonBox::ActionRole);
      auto showColor = [&] {
        QPixmap swatch(16, 16);
        swatch.fill(color);
        colorButton->setIcon(QIcon(swatch));
      };
      showColor();
      QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        Guard([&] {
          const QColor picked = QColorDialog::getColor(color, &dialog);
          if (picked.isValid()) color = picked;
          showColor();
        });
      });
      QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
      QObject::connect(apply, &QPushButton::clicked, &dialog, [&] {
        Guard([&] {
          if (onApply) onApply(dialog.currentFont(), color);
        });
      });
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (chosenColor) *chosenColor = color;
    return dialog.selectedFont();
  }

  std::optional<QColor> ChooseColor(QWidget* owner, const QColor& initial) override {
    const QColor c = QColorDialog::getColor(initial, owner);
    if (!c.isValid()) return std::nullopt;
    return c;
  }

  int ShowModal(QDialog* dialog) override { return dialog->exec(); }
};

std::unique_ptr<TDialogService>& Current() {
  static std::unique_ptr<TDialogService> service = std::make_unique<TRealDialogService>();
  return service;
}

}  // namespace

TDialogService& Dialogs() { return *Current(); }

std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service) {
  if (!service) service = std::make_unique<TRealDialogService>();
  std::swap(service, Current());
  return service;
}
