#include "platform/WindowSettings.h"

#include <QEvent>
#include <QWidget>

#include "platform/Registry.h"

namespace {

// The frame of a window that was never shown is not known yet, so a stored outer size is
// taken as the inside at first; when the window is first shown, this sets the inside so that
// the frame around it has the stored size. Without it a window would grow by its frame on
// every run.
class TOuterSizeOnShow : public QObject {
public:
  explicit TOuterSizeOnShow(QWidget& Window) : QObject(&Window), FWindow(Window) {
    setObjectName(QStringLiteral("OuterSizeOnShow"));
    Window.installEventFilter(this);
  }
  int FWidth = -1;
  int FHeight = -1;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == &FWindow && Event->type() == QEvent::Show) {
      FWindow.removeEventFilter(this);
      const QRect frame = FWindow.frameGeometry();
      const int width = FWidth < 0 ? FWindow.width() : FWidth - (frame.width() - FWindow.width());
      const int height = FHeight < 0 ? FWindow.height() : FHeight - (frame.height() - FWindow.height());
      FWindow.resize(width, height);
      deleteLater();
    }
    return false;
  }

private:
  QWidget& FWindow;
};

TOuterSizeOnShow* OuterSizeOnShow(QWidget& Window) {
  if (Window.isVisible()) return nullptr;
  auto* fix =
      Window.findChild<TOuterSizeOnShow*>(QStringLiteral("OuterSizeOnShow"), Qt::FindDirectChildrenOnly);
  return fix ? fix : new TOuterSizeOnShow(Window);
}

}  // namespace

void WriteBounds(TRegistry& Registry, const QWidget& Window) {
  const QRect frame = Window.frameGeometry();
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Left"), frame.left()); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Top"), frame.top()); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Width"), frame.width()); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Height"), frame.height()); });
}

void ReadBounds(TRegistry& Registry, QWidget& Window) {
  // move() places the outer frame; resize() sizes the inside, so the frame's own width and
  // height are taken off.
  SettingsStep([&] {
    const int left = Registry.ReadInteger(QStringLiteral("Left"));
    Window.move(left, Window.frameGeometry().top());
  });
  SettingsStep([&] {
    const int top = Registry.ReadInteger(QStringLiteral("Top"));
    Window.move(Window.frameGeometry().left(), top);
  });
  SettingsStep([&] {
    const int width = Registry.ReadInteger(QStringLiteral("Width"));
    const int frameWidth = Window.frameGeometry().width() - Window.width();
    Window.resize(width - frameWidth, Window.height());
    if (TOuterSizeOnShow* fix = OuterSizeOnShow(Window)) fix->FWidth = width;
  });
  SettingsStep([&] {
    const int height = Registry.ReadInteger(QStringLiteral("Height"));
    const int frameHeight = Window.frameGeometry().height() - Window.height();
    Window.resize(Window.width(), height - frameHeight);
    if (TOuterSizeOnShow* fix = OuterSizeOnShow(Window)) fix->FHeight = height;
  });
}
