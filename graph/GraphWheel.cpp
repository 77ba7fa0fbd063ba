// The wheel of the plot surface: it scrolls, and with Ctrl it zooms about the frame under the
// pointer.

#include <algorithm>

#include "graph/GraphForm.h"
#include "platform/PaintScrollBox.h"
#include "ui_GraphForm.h"

void TGraphForm::PaintBoxMouseWheel(QObject* /*Sender*/, int Steps, TShiftState Shift, int X) {
  if (Shift == ssNone) {
    const int64_t step = std::max(1, Geometry().ViewWidth / 10);
    FPaintBox->SetPosition(static_cast<int32_t>(
        std::clamp<int64_t>(Geometry().ScrollPos - Steps * step, 0, std::max(0, Geometry().MaxScrollPos()))));
    return;
  }
  if (Shift != ssCtrl || FModel->FrameCount() == 0) return;
  const int64_t under = std::min<int64_t>(
      Geometry().PixelToFrame(static_cast<int64_t>(Geometry().ScrollPos) + X), FModel->LastFrame());
  for (int i = 0; i < std::abs(Steps); ++i) {
    if (Steps > 0)
      ZoomInButtonClick(FUi->ZoomInButton);
    else
      ZoomOutButtonClick(FUi->ZoomOutButton);
  }
  FPaintBox->SetPosition(static_cast<int32_t>(std::clamp<int64_t>(
      Geometry().FrameToPixel(static_cast<int32_t>(under)) - X, 0, std::max(0, Geometry().MaxScrollPos()))));
}
