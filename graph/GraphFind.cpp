// The way to what matters: keys that move the cursor to keyframes, to frames above the
// threshold, to the largest frame of the view, the selection or the file and to the peak
// second, and the wheel that scrolls and zooms. Every search runs on the model's range index,
// so none of them waits on a file of millions of frames.

#include <algorithm>

#include "graph/GraphForm.h"
#include "ui_GraphForm.h"

bool TGraphForm::FindKeyDown(uint16_t Key, TShiftState Shift) {
  const TGraphModel& model = *FModel;
  if (model.FrameCount() == 0) return false;
  const TRangeIndex& ranges = model.Ranges();
  const int32_t cursor = model.Cursor();
  auto go = [this](int32_t Frame) {
    if (Frame >= 0) MoveCursor(Frame);
  };
  int32_t first = 0, last = model.LastFrame();
  switch (Key) {
    case 'K':
      if (Shift == ssNone) go(ranges.NextKeyframe(cursor));
      else if (Shift == ssShift) go(ranges.PreviousKeyframe(cursor));
      else return false;
      return true;
    case 'T':
      if (Shift == ssNone) go(ranges.NextAbove(cursor, model.Threshold()));
      else if (Shift == ssShift) go(ranges.PreviousAbove(cursor, model.Threshold()));
      else return false;
      return true;
    case 'L':
      if (Shift == ssNone) {
        first = static_cast<int32_t>(std::min<int64_t>(last, PixelToFrame(ScrollPos())));
        last = static_cast<int32_t>(std::min<int64_t>(last, PixelToFrame(static_cast<int64_t>(ScrollPos()) + ViewWidth()) - 1));
      } else if (Shift == ssShift) {
        if (!model.SelectedFrames(first, last)) return true;
      } else if (Shift != ssCtrl) {
        return false;
      }
      go(ranges.Query(first, last).LargestFrame);
      return true;
    case 'P':
      if (Shift != ssNone) return false;
      model.SelectedFrames(first, last);
      go(ranges.Query(first, last).PeakStart);
      return true;
    default:
      return false;
  }
}

void TGraphForm::PaintBoxMouseWheel(QObject* /*Sender*/, int Steps, TShiftState Shift, int X) {
  if (Shift == ssNone) {
    const int64_t step = std::max(1, ViewWidth() / 10);
    SetScrollPos(static_cast<int32_t>(std::clamp<int64_t>(ScrollPos() - Steps * step, 0, std::max(0, MaxScrollPos()))));
    return;
  }
  if (Shift != ssCtrl || FrameCount() == 0) return;
  const int64_t under = std::min<int64_t>(PixelToFrame(static_cast<int64_t>(ScrollPos()) + X), LastFrame());
  for (int i = 0; i < std::abs(Steps); ++i) {
    if (Steps > 0)
      ZoomInButtonClick(FUi->ZoomInButton);
    else
      ZoomOutButtonClick(FUi->ZoomOutButton);
  }
  SetScrollPos(static_cast<int32_t>(std::clamp<int64_t>(FrameToPixel(static_cast<int32_t>(under)) - X, 0, std::max(0, MaxScrollPos()))));
}
