// Painting the plot: the whole visible view is drawn from the frame records on every paint,
// and the selection and the cursor are shown by inverting pixels.

#include <algorithm>

#include "graph/DisplayModes.h"
#include "graph/GraphForm.h"
#include "platform/Canvas.h"
#include "platform/PaintScrollBox.h"

namespace {

// The truncated means of FilteredLength and Length over frames a ... b - 1, both summed in one
// pass over the records and in 64 bits, so that a wide column of large frames never wraps;
// nothing when the range holds no frames.
struct TColumnMeans {
  int32_t Filtered = 0;
  int32_t Length = 0;
};

bool ColumnMeans(const TGraphForm& Form, int64_t a, int64_t b, TColumnMeans& Means) {
  const int64_t lo = std::max<int64_t>(0, a);
  const int64_t hi = std::min<int64_t>(Form.LastFrame() + 1, b);
  if (hi <= lo) return false;
  int64_t filtered = 0, length = 0;
  const TFrameInfo* frame = Form.FFrames.data() + lo;
  for (const TFrameInfo* const last = Form.FFrames.data() + hi; frame != last; ++frame) {
    filtered += frame->FilteredLength;
    length += frame->Length;
  }
  Means.Filtered = static_cast<int32_t>(filtered / (hi - lo));
  Means.Length = static_cast<int32_t>(length / (hi - lo));
  return true;
}

// The two bars of view column c: the smoothed mean first, the frame-size mean over it. A bar
// from B to y covers the rows y + 1 ... B (y above B) or B ... y - 1 (y below B). Where the
// data bar reaches as far on the same side, it hides the smoothed bar, so only the part of the
// smoothed bar beyond the data bar is drawn. A column without frames (the scroll state and the
// frame list disagree during a load) draws no bars.
void DrawColumn(TGraphForm& Form, TCanvas& Canvas, int32_t c, int32_t B) {
  const int64_t a = Form.PixelToFrame(static_cast<int64_t>(Form.ScrollPos()) + c);
  const int64_t b = Form.PixelToFrame(static_cast<int64_t>(Form.ScrollPos()) + c + 1);
  TColumnMeans means;
  if (!ColumnMeans(Form, a, b, means)) return;
  const int32_t filteredY = Form.ValueToY(means.Filtered), dataY = Form.ValueToY(means.Length);
  const bool sameSide = (filteredY < B && dataY <= B) || (filteredY > B && dataY >= B);
  if (!sameSide) {
    Canvas.Pen.Color = Form.FColors->Filtered;
    Canvas.MoveTo(c, B);
    Canvas.LineTo(c, filteredY);
  } else if (filteredY < B ? filteredY < dataY : filteredY > dataY) {
    Canvas.Pen.Color = Form.FColors->Filtered;
    Canvas.MoveTo(c, dataY);
    Canvas.LineTo(c, filteredY);
  }
  Canvas.Pen.Color = Form.FColors->Data;
  Canvas.MoveTo(c, B);
  Canvas.LineTo(c, dataY);
}

// The least distance in pixels between frame numbers: 32, or the widest number of the file
// (as many of the widest digit as its last frame has digits) and one digit more.
int32_t FrameNumberSpacing(const TCanvas& Canvas, int32_t LastFrame) {
  int digits = 1;
  for (int64_t f = std::max(0, LastFrame); f >= 10; f /= 10) ++digits;
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, Canvas.TextWidth(QString(QLatin1Char(c))));
  return std::max(32, (digits + 1) * digit);
}

}  // namespace

void TGraphForm::PaintGraph(QObject* /*Sender*/) {
  TCanvas& canvas = FPaintBox->Canvas();
  const int32_t B = BaselineY();
  const int32_t T = B - PlotHeight();
  const int32_t W = ViewWidth();
  const int32_t height = FPaintBox->ClientHeight();
  const int32_t usedWidth = std::min(W, FramesToPixels(FrameCount()));
  const int32_t scrollPos = ScrollPos();
  auto frameX = [&](int64_t f) { return FrameToPixel(static_cast<int32_t>(f)) - scrollPos; };

  canvas.Brush.Color = FColors->Background;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(TRect{0, 0, W, height});

  canvas.Pen.Color = FColors->Axes;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  canvas.MoveTo(0, B);
  canvas.LineTo(usedWidth, B);

  canvas.Pen.Color = FColors->Gridlines;
  FDisplayMode->DrawGridlines(*this, canvas, 0, usedWidth);

  canvas.Pen.Color = FColors->Gridlines;
  canvas.Font.Name = QStringLiteral("MS Shell Dlg");
  canvas.Font.Size = 10;
  canvas.Font.Color = FColors->Text;
  canvas.SetTextAlign(TA_LEFT | TA_TOP);

  // Frame numbers at least 32 pixels apart, and further where the widest number with a digit
  // between them needs it; the first may stand left of the view, its text reaching into it.
  const int32_t spacing = FrameNumberSpacing(canvas, LastFrame());
  const int64_t S = TickStep(
      std::max<Extended>(1, static_cast<Extended>(FrameCount()) * spacing / std::max(1, ScrollRange())));
  const int64_t end = std::min<int64_t>(PixelToFrame(static_cast<int64_t>(scrollPos) + W), LastFrame() + 1);
  for (int64_t f = (PixelToFrame(scrollPos) / S) * S; f < end; f += S) {
    const int32_t x = frameX(f);
    canvas.MoveTo(x, B - 1);
    canvas.LineTo(x, T);
    canvas.TextOut(x, B + 5, QString::number(f));
  }

  for (int32_t c = 0; c < usedWidth; ++c) DrawColumn(*this, canvas, c, B);

  canvas.Pen.Color = FColors->Threshold;
  canvas.MoveTo(0, ValueToY(FThreshold));
  canvas.LineTo(usedWidth, ValueToY(FThreshold));

  canvas.Pen.Color = FColors->Average;
  canvas.MoveTo(0, ValueToY(FAverageSize));
  canvas.LineTo(usedWidth, ValueToY(FAverageSize));

  InvertSelection(canvas);
  InvertCursor(canvas);
}

void TGraphForm::InvertSelection(TCanvas& DC) {
  DC.InvertRect(TRect{FrameToPixel(FSelStart) - ScrollPos(), ValueToY(FMaxFrameSize),
                      FrameToPixel(FSelEnd) - ScrollPos(), BaselineY()});
}

void TGraphForm::InvertCursor(TCanvas& DC) {
  const int32_t left = FrameToPixel(FCursor) - ScrollPos();
  DC.InvertRect(TRect{left, ValueToY(FMaxFrameSize), left + 1, BaselineY()});
}
