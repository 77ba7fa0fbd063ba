#include "platform/PaintScrollBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/Application.h"
#include "core/Exceptions.h"

TPaintScrollBox::TPaintScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontalScrollBar()->setTracking(true);
  horizontalScrollBar()->setSingleStep(1);
  // Tab reaches the surface, a click does not take the focus from another control.
  setFocusPolicy(Qt::TabFocus);
  // Every paint covers the whole viewport with the picture.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves arrive with and without a button held, as the handlers expect.
  viewport()->setMouseTracking(true);
  UpdateScrollBar();
}

TCanvas& TPaintScrollBox::Canvas() {
  if (!FPaintCanvas) throw Exception("Canvas does not allow drawing");
  return *FPaintCanvas;
}

void TPaintScrollBox::Invalidate() {
  FStale = true;
  viewport()->update();
}

namespace {

// A picture whose rows lie an odd number of cache lines apart. Rows of a plain picture 1920
// pixels wide lie 120 lines apart and share one cache set in eight, so a walk down a column
// (a bar, a line) misses the first-level cache at every row after a few dozen; with an odd
// stride the rows of a group of columns stay cached while its columns are painted.
QImage PaddedImage(const QSize& Size) {
  constexpr qsizetype line = 64;
  qsizetype lines = (qsizetype{std::max(0, Size.width())} * 4 + line - 1) / line;
  if (lines % 2 == 0) ++lines;
  const qsizetype stride = lines * line;
  const size_t bytes = static_cast<size_t>(stride * std::max(1, Size.height()));
  void* const data = std::aligned_alloc(line, bytes);
  if (!data || Size.isEmpty()) {
    std::free(data);
    return QImage(Size, QImage::Format_RGB32);
  }
  return QImage(static_cast<uchar*>(data), Size.width(), Size.height(), stride, QImage::Format_RGB32,
                [](void* Data) { std::free(Data); }, data);
}

}  // namespace

void TPaintScrollBox::EnsureImage() {
  const QSize size = viewport()->size();
  if (FImage.size() == size && !FImage.isNull()) return;
  FImage = PaddedImage(size);
  FImage.fill(palette().color(QPalette::Base));
  FStale = true;
}

void TPaintScrollBox::paintEvent(QPaintEvent* event) {
  std::exception_ptr failure;
  try {
    EnsureImage();
    if (FStale) {
      // The surface counts as painted before OnPaint runs, so a failing paint is not repeated
      // until the next invalidation.
      FStale = false;
      ++FPaintCount;
      TCanvas canvas(FImage);
      FPaintCanvas = &canvas;
      Fire(OnPaint, this);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  FPaintCanvas = nullptr;

  QPainter painter(viewport());
  if (painter.device()->devicePixelRatio() == 1.0) {
    painter.drawImage(event->rect().topLeft(), FImage, event->rect());
  } else {
    // The picture follows pixel rules in client pixels. On a high-DPI screen each of its pixels
    // becomes a block of device pixels (nearest neighbour, no smoothing): whole multiples at
    // integer ratios, and never a blurred picture at fractional ones.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), FImage.size()), FImage);
  }
  painter.end();

  // The error goes to the default handler once this paint is finished: a message box run from
  // inside a paint event would start a nested event loop in the middle of painting the window.
  if (failure)
    QMetaObject::invokeMethod(
        this, [failure] { Guard([&] { std::rethrow_exception(failure); }); }, Qt::QueuedConnection);
}

TPaintScrollBox::TDeviceContext::TDeviceContext(TPaintScrollBox& box)
    : FBox(box), FCanvas((box.EnsureImage(), box.FImage)) {}

TPaintScrollBox::TDeviceContext::~TDeviceContext() {
  // When the picture is stale a full paint is due anyway and covers whatever was drawn here.
  if (FBox.FStale)
    FBox.viewport()->update();
  else if (!FCanvas.Changed().isEmpty())
    FBox.viewport()->update(FCanvas.Changed());
}

void TPaintScrollBox::SetRange(int range) {
  FRange = range;
  UpdateScrollBar();
}

int TPaintScrollBox::Position() const { return horizontalScrollBar()->value(); }

void TPaintScrollBox::SetPosition(int position) { horizontalScrollBar()->setValue(position); }

int TPaintScrollBox::ClientWidth() const { return viewport()->width(); }

int TPaintScrollBox::ClientHeight() const { return viewport()->height(); }

void TPaintScrollBox::UpdateScrollBar() {
  QScrollBar* bar = horizontalScrollBar();
  const int width = ClientWidth();
  bar->setPageStep(std::max(1, width));
  // Qt keeps the value within the range, so a shorter range or a wider view moves it back.
  bar->setRange(0, std::max(0, FRange - width));
}

void TPaintScrollBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Guard([&] { UpdateScrollBar(); });
}

void TPaintScrollBox::scrollContentsBy(int, int) { Invalidate(); }

void TPaintScrollBox::keyPressEvent(QKeyEvent* event) {
  // The scroll area's own key handling is never called: it would scroll on the arrows, the page
  // keys, Home and End.
  bool handled = false;
  Guard([&] {
    uint16_t key = VirtualKeyOf(*event);
    if (key != 0 && OnKeyDown) {
      OnKeyDown(this, key, ShiftStateOf(*event));
      handled = key == 0;
    }
    if (!handled && OnKeyPress && !event->text().isEmpty()) OnKeyPress(this, event->text().front());
  });
  // Keys not handled go on to the window: typed letters act there as access keys.
  event->setAccepted(handled);
}

void TPaintScrollBox::keyReleaseEvent(QKeyEvent* event) {
  bool handled = false;
  Guard([&] {
    uint16_t key = VirtualKeyOf(*event);
    if (key != 0 && OnKeyUp) {
      OnKeyUp(this, key, ShiftStateOf(*event));
      handled = key == 0;
    }
  });
  event->setAccepted(handled);
}

namespace {

bool ButtonOf(Qt::MouseButton button, TMouseButton& result) {
  switch (button) {
    case Qt::LeftButton:
      result = mbLeft;
      return true;
    case Qt::RightButton:
      result = mbRight;
      return true;
    case Qt::MiddleButton:
      result = mbMiddle;
      return true;
    default:
      return false;
  }
}

// Client pixels; while a button is held the viewport keeps the mouse, so these may lie beyond
// its edges, negative included.
int PixelOf(qreal coordinate) { return static_cast<int>(std::floor(coordinate)); }

}  // namespace

void TPaintScrollBox::MouseButtonEvent(QMouseEvent* event, const TMouseEvent& handler) {
  event->accept();
  TMouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  Guard([&] {
    Fire(handler, this, button, ShiftStateOf(*event), PixelOf(event->position().x()),
         PixelOf(event->position().y()));
  });
}

void TPaintScrollBox::mousePressEvent(QMouseEvent* event) { MouseButtonEvent(event, OnMouseDown); }

// The second press of a double click is another press.
void TPaintScrollBox::mouseDoubleClickEvent(QMouseEvent* event) { MouseButtonEvent(event, OnMouseDown); }

void TPaintScrollBox::mouseReleaseEvent(QMouseEvent* event) { MouseButtonEvent(event, OnMouseUp); }

void TPaintScrollBox::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!OnMouseWheel) return;
  const QPoint angle = event->angleDelta();
  // A wheel turned sideways scrolls as one turned away from the user scrolls back.
  FWheelRest += angle.y() != 0 ? angle.y() : -angle.x();
  const int steps = FWheelRest / 120;
  FWheelRest -= steps * 120;
  if (steps == 0) return;
  Guard([&] { Fire(OnMouseWheel, this, steps, ShiftStateOf(*event), PixelOf(event->position().x())); });
}

void TPaintScrollBox::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  Guard([&] {
    Fire(OnMouseMove, this, ShiftStateOf(*event), PixelOf(event->position().x()),
         PixelOf(event->position().y()));
  });
}
