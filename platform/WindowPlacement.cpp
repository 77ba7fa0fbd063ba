#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace {

// The frame last seen around a shown window of the program: the best guess for a window not
// shown yet, since the window manager decorates all of them alike. The first window shown has
// no guess and takes its frame off once it is known.
QMargins& LastFrameMargins() {
  static QMargins margins;
  return margins;
}

// Windows to bring to the front, in the order asked for. A window can be raised only once the
// window system shows it, so each waits for its expose, and those after it wait for it.
std::vector<QPointer<QWidget>>& RaiseQueue() {
  static std::vector<QPointer<QWidget>> queue;
  return queue;
}

void QueueRaise(QWidget& Window) {
  std::vector<QPointer<QWidget>>& queue = RaiseQueue();
  std::erase_if(queue, [&](const QPointer<QWidget>& w) { return w.isNull() || w == &Window; });
  queue.emplace_back(&Window);
}

void RaiseExposed() {
  std::vector<QPointer<QWidget>>& queue = RaiseQueue();
  while (!queue.empty()) {
    QWidget* window = queue.front();
    if (window && window->isVisible()) {
      if (!window->windowHandle() || !window->windowHandle()->isExposed()) return;
      window->raise();
      window->activateWindow();
    }
    queue.erase(queue.begin());
  }
}

std::vector<QRect> AvailableAreas() {
  std::vector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  return areas;
}

int64_t Clamp64(int64_t Value, int64_t Low, int64_t High) { return std::max(Low, std::min(Value, High)); }

// The area that holds the most of the frame, else the nearest one; none without areas.
const QRect* AreaFor(int64_t left, int64_t top, int64_t width, int64_t height,
                     const std::vector<QRect>& Areas) {
  const QRect* area = nullptr;
  int64_t largest = 0;
  for (const QRect& candidate : Areas) {
    const int64_t overlapX = std::min<int64_t>(left + width, int64_t{candidate.left()} + candidate.width()) -
                             std::max<int64_t>(left, candidate.left());
    const int64_t overlapY = std::min<int64_t>(top + height, int64_t{candidate.top()} + candidate.height()) -
                             std::max<int64_t>(top, candidate.top());
    if (overlapX > 0 && overlapY > 0 && overlapX * overlapY > largest) {
      largest = overlapX * overlapY;
      area = &candidate;
    }
  }
  if (area) return area;
  int64_t nearest = std::numeric_limits<int64_t>::max();
  for (const QRect& candidate : Areas) {
    if (candidate.isEmpty()) continue;
    const int64_t gapX = std::max<int64_t>({int64_t{candidate.left()} - (left + width),
                                            left - (int64_t{candidate.left()} + candidate.width()), 0});
    const int64_t gapY = std::max<int64_t>({int64_t{candidate.top()} - (top + height),
                                            top - (int64_t{candidate.top()} + candidate.height()), 0});
    if (gapX + gapY < nearest) {
      nearest = gapX + gapY;
      area = &candidate;
    }
  }
  return area;
}

// Keeps a window's stored bounds and the outer frame it was placed at, and corrects the inside
// once the window system tells the frame's size: at the first show where it is known then, and
// at the first expose (under X11 the frame exists only once the window is mapped). Every show
// also brings the window to the front once it is on the screen.
class TPlacement : public QObject {
public:
  explicit TPlacement(QWidget& Window) : QObject(&Window), FWindow(Window) {
    setObjectName(QStringLiteral("WindowPlacement"));
    Window.installEventFilter(this);
  }

  static TPlacement* Of(const QWidget& Window) {
    return Window.findChild<TPlacement*>(QStringLiteral("WindowPlacement"), Qt::FindDirectChildrenOnly);
  }

  static TPlacement& For(QWidget& Window) {
    TPlacement* placement = Of(Window);
    return placement ? *placement : *new TPlacement(Window);
  }

  void Place(const TBounds& Bounds, bool HasPosition) {
    FStored = Bounds;
    FOwnSize = true;
    FHasPosition = FHasPosition || HasPosition;
    if (FHasPosition) {
      FOnScreen = FitBounds(Bounds, AvailableAreas());
    } else {
      // Only the size is given: it is fitted to the primary screen; the position stays the
      // window system's choice.
      const QScreen* primary = QGuiApplication::primaryScreen();
      const QRect fitted =
          FitBounds({0, 0, Bounds.Width, Bounds.Height},
                    primary ? std::vector<QRect>{primary->availableGeometry()} : std::vector<QRect>{});
      FOnScreen = QRect(FWindow.frameGeometry().topLeft(), fitted.size());
    }
    Apply(FExact ? FWindow.windowHandle()->frameMargins() : LastFrameMargins(), FExact, true);
  }

  // The program's own size for the inside: Fixed plus Content, Content scaled down (its aspect
  // kept) where the frame would not fit the available area of the screen that holds most of
  // it, and the frame moved onto that screen.
  QSize SizeContent(const QSize& Fixed, const QSize& Content) {
    FFixed = Fixed;
    FContent = Content;
    const QMargins margins = FExact ? FAssumed : LastFrameMargins();
    const QPoint at = FHasPosition ? FOnScreen.topLeft() : FWindow.frameGeometry().topLeft();
    const QSize outer = (Fixed + Content).grownBy(margins);
    const std::vector<QRect> areas = AvailableAreas();
    QSize content = Content;
    if (const QRect* area = AreaFor(at.x(), at.y(), outer.width(), outer.height(), areas)) {
      const QSize room(area->width() - (outer.width() - Content.width()),
                       area->height() - (outer.height() - Content.height()));
      if (Content.width() > room.width() || Content.height() > room.height())
        content = Content.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    FWindow.resize(Fixed + content);
    // The program's size stands when the frame becomes known, whatever frame was assumed.
    FOwnSize = false;
    if (FHasPosition) {
      const QSize placed = FWindow.size().grownBy(margins);
      FOnScreen = FitBounds({at.x(), at.y(), placed.width(), placed.height()}, areas);
      FStored = {FOnScreen.left(), FOnScreen.top(), FOnScreen.width(), FOnScreen.height()};
      MoveFrame(true);
    }
    return content;
  }

  TBounds Bounds() const {
    const QRect outer = Outer();
    if (Untouched()) {
      if (FHasPosition) return FStored;
      return {outer.left(), outer.top(), FStored.Width, FStored.Height};
    }
    return {outer.left(), outer.top(), outer.width(), outer.height()};
  }

  bool FHasPosition = false;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == &FWindow && Event->type() == QEvent::Show &&
        !static_cast<QShowEvent*>(Event)->spontaneous()) {
      QWindow* handle = FWindow.windowHandle();
      if (handle && handle != FHandle) {
        FHandle = handle;
        handle->installEventFilter(this);
      }
      FShowing = true;
      QueueRaise(FWindow);
      if (!FExact) {
        // Before the window is mapped the frame may be known (some platforms decorate at
        // once) or not; then the frame of a window shown before is the better guess.
        const QMargins known = handle ? handle->frameMargins() : QMargins();
        if (!known.isNull())
          Apply(known, true, Sized());
        else if (LastFrameMargins() != FAssumed)
          Apply(LastFrameMargins(), false, Sized());
      }
    } else if (Watched == FHandle && Event->type() == QEvent::Expose && FHandle->isExposed() && FShowing) {
      FShowing = false;
      if (!FExact) {
        const QMargins margins = FHandle->frameMargins();
        LastFrameMargins() = margins;
        Apply(margins, true, Sized());
      }
      // Showing a window brings it to the front: a window manager may otherwise map a window
      // of a program that has the focus below the focused one.
      RaiseExposed();
    }
    return false;
  }

private:
  // The outer frame as far as it is known: before the frame is known, the inside with the
  // frame it was sized for.
  QRect Outer() const {
    if (FExact) return FWindow.frameGeometry();
    return QRect(FWindow.frameGeometry().topLeft(), FWindow.size().grownBy(FAssumed));
  }

  bool Untouched() const {
    const QRect outer = Outer();
    return FHasPosition ? outer == FOnScreen : outer.size() == FOnScreen.size();
  }

  QSize Inside(const QMargins& Margins) const {
    return {std::max(1, FOnScreen.width() - Margins.left() - Margins.right()),
            std::max(1, FOnScreen.height() - Margins.top() - Margins.bottom())};
  }

  // Whether the inside is still the one this placement gave the window; once the program has
  // sized it otherwise, the program's size stands.
  bool Sized() {
    FOwnSize = FOwnSize && FWindow.size() == Inside(FAssumed);
    return FOwnSize;
  }

  // Sizes the inside for a frame of Margins and puts the frame where it belongs. A window that
  // the program has resized since it was placed (the video window fits its picture) keeps its
  // inside, and its new outer frame is what is stored from then on.
  void Apply(const QMargins& Margins, bool Exact, bool Resize) {
    if (Resize) {
      const QSize inside = Inside(Margins);
      if (FWindow.size() != inside) FWindow.resize(inside);
    } else {
      FOnScreen.setSize(FWindow.size().grownBy(Margins));
      FStored = {FOnScreen.left(), FOnScreen.top(), FOnScreen.width(), FOnScreen.height()};
      if (!FHasPosition) {
        const QPoint at = FWindow.frameGeometry().topLeft();
        FStored.Left = at.x();
        FStored.Top = at.y();
      }
    }
    FAssumed = Margins;
    FExact = Exact;
    if (!FHasPosition) return;
    // A picture's size is fitted again where the frame, now known exactly, reaches off the
    // screen it was fitted to with the frame assumed.
    if (!Resize && Exact && FContent.isValid() &&
        FitBounds({FOnScreen.left(), FOnScreen.top(), FOnScreen.width(), FOnScreen.height()},
                  AvailableAreas()) != FOnScreen) {
      SizeContent(FFixed, FContent);
      return;
    }
    MoveFrame(Resize);
  }

  // The frame goes where it belongs by its inside's position, the frame's less the margins in
  // use: Qt gives the frame's position back as the inside's less the margins, so the way in
  // and the way out round alike also where a device pixel is not a whole screen pixel (a
  // scale factor of 2 and a border of one device pixel), and a frame placed is read back
  // where it was placed. Before the window is on the screen a resize makes Qt take the
  // position as the inside's, so the position is given again; on the screen only a window out
  // of place is moved, since a request that changes nothing may get no answer.
  void MoveFrame(bool Resized) {
    QWindow* handle = FWindow.windowHandle();
    const QPoint inside = FOnScreen.topLeft() + QPoint(FAssumed.left(), FAssumed.top());
    if (handle && FWindow.testAttribute(Qt::WA_WState_Created)) {
      if ((Resized && !handle->isExposed()) || handle->position() != inside) handle->setPosition(inside);
    } else {
      FWindow.move(FOnScreen.topLeft());
    }
  }

  QWidget& FWindow;
  // What the program last asked for with SizeContent (invalid when it asked for nothing).
  QSize FFixed, FContent;
  TBounds FStored;
  QRect FOnScreen;
  QMargins FAssumed;
  bool FExact = false;
  bool FOwnSize = true;
  bool FShowing = false;
  QWindow* FHandle = nullptr;
};

}  // namespace

QRect FitBounds(const TBounds& Bounds, const std::vector<QRect>& Areas) {
  int64_t left = Bounds.Left, top = Bounds.Top;
  int64_t width = std::max<int64_t>(Bounds.Width, 1), height = std::max<int64_t>(Bounds.Height, 1);
  const QRect* area = AreaFor(left, top, width, height, Areas);
  if (!area) {
    // No screen to fit to: only kept within what a window system can place.
    constexpr int64_t Limit = 32767;
    return QRect(static_cast<int>(Clamp64(left, -Limit, Limit)),
                 static_cast<int>(Clamp64(top, -Limit, Limit)), static_cast<int>(std::min(width, Limit)),
                 static_cast<int>(std::min(height, Limit)));
  }
  width = std::min<int64_t>(width, area->width());
  height = std::min<int64_t>(height, area->height());
  left = Clamp64(left, area->left(), int64_t{area->left()} + area->width() - width);
  top = Clamp64(top, area->top(), int64_t{area->top()} + area->height() - height);
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
               static_cast<int>(height));
}

void SetWindowBounds(QWidget& Window, const TBounds& Bounds) { TPlacement::For(Window).Place(Bounds, true); }

QSize SetWindowContentSize(QWidget& Window, const QSize& Fixed, const QSize& Content) {
  return TPlacement::For(Window).SizeContent(Fixed, Content);
}

void SetWindowOuterSize(QWidget& Window, int32_t Width, int32_t Height) {
  const QRect frame = Window.frameGeometry();
  TPlacement::For(Window).Place({frame.left(), frame.top(), Width, Height}, false);
}

TBounds WindowBounds(const QWidget& Window) {
  if (const TPlacement* placement = TPlacement::Of(Window)) return placement->Bounds();
  const QRect frame = Window.frameGeometry();
  return {frame.left(), frame.top(), frame.width(), frame.height()};
}

bool HasWindowPosition(const QWidget& Window) {
  const TPlacement* placement = TPlacement::Of(Window);
  return placement && placement->FHasPosition;
}

void BringToFront(QWidget& Window) {
  QueueRaise(Window);
  RaiseExposed();
}
