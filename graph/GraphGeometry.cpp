// Pixel geometry of the graph: the value, and the window's operations that read it from the
// axis strip and the plot surface, the scroll state and the zoom.

#include "graph/GraphGeometry.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/GraphForm.h"
#include "graph/GraphModel.h"
#include "platform/PaintScrollBox.h"
#include "ui_GraphForm.h"

namespace {

int32_t Saturate32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// In 64 bits: a threshold or frame size times the plot height can pass 32 bits.
int32_t TGraphGeometry::ValueToHeight(int64_t Value) const {
  return Saturate32(Value * PlotHeight() / MaxFrameSize);
}

int32_t TGraphGeometry::ValueToY(int64_t Value) const {
  return Saturate32(static_cast<int64_t>(BaselineY()) - ValueToHeight(Value));
}

Extended TGraphGeometry::BytesToKbps(int64_t Bytes) const {
  return ((static_cast<Extended>(Bytes) * Fps) * 8) / 1000;
}

// A frame rate of 0 or less has no meaning here; the quotient is then infinite or not a
// number, and the result saturates (0 for not a number) instead of being undefined.
int32_t TGraphGeometry::KbpsToBytes(Extended Kbps) const {
  const Extended bytes = (Kbps * 1000) / (Fps * 8);
  if (std::isnan(bytes)) return 0;
  const Extended lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(RoundTiesEven(std::clamp(bytes, lo, hi)));
}

int32_t TGraphGeometry::UsedWidth(int32_t FrameCount) const {
  return std::min(ViewWidth, FramesToPixels(FrameCount));
}

TGraphGeometry TGraphForm::Geometry() const {
  TGraphGeometry geometry;
  geometry.ViewWidth = FPaintBox->ClientWidth();
  geometry.ViewHeight = FPaintBox->ClientHeight();
  geometry.StripHeight = FUi->AxisImage->height();
  geometry.ScrollPos = FPaintBox->Position();
  geometry.ScrollRange = FPaintBox->Range();
  geometry.Zoom = FModel->Zoom();
  geometry.MaxFrameSize = FModel->MaxFrameSize();
  geometry.Fps = FModel->Fps();
  return geometry;
}

// Keeps the cursor's column at the same x in the view, as far as the scroll range allows. The
// scroll bar sizes its thumb from range and page by itself.
void TGraphForm::SetZoom(int32_t NewZoom) {
  const int32_t offset = Geometry().FrameToPixel(FModel->Cursor()) - Geometry().ScrollPos;
  FModel->SetZoom(NewZoom);
  FPaintBox->SetRange(Geometry().FrameToPixel(FModel->FrameCount()) - Geometry().FrameToPixel(0));
  FPaintBox->SetPosition(Geometry().FrameToPixel(FModel->Cursor()) - offset);
  RedrawAxis();
}

void TGraphForm::ZoomInButtonClick(QObject* /*Sender*/) { SetZoom(std::max(1, FModel->Zoom() / 2)); }

void TGraphForm::ZoomOutButtonClick(QObject* /*Sender*/) {
  SetZoom(std::max(1, std::min(FModel->FrameCount() / 2, FModel->Zoom()) * 2));
}
