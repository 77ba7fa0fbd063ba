// The frame-size and bitrate readings of the vertical scale, the label step rule and the axis
// strip at the left of the plot.

#include "graph/DisplayModes.h"

#include <QFontMetrics>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/GraphForm.h"
#include "platform/Canvas.h"
#include "platform/FloatText.h"
#include "platform/PaintScrollBox.h"
#include "ui_GraphForm.h"

namespace {

// Unit-level instances: constant-initialised, so they exist before any window and outlive all
// of them; destroyed in the reverse order of their definition (DisplayBitrate first).
TDisplayFrameSize FrameSizeInstance;
TDisplayBitrate BitrateInstance;

constexpr int32_t FrameSizeGridSpacing = 10000;  // bytes per frame
constexpr int64_t BitrateGridSpacing = 1000;     // kbps

}  // namespace

TDisplayMode* const DisplayFrameSize = &FrameSizeInstance;
TDisplayMode* const DisplayBitrate = &BitrateInstance;

int32_t TickStep(Extended X) {
  // Not a positive interval (or not a number): the smallest step keeps every label loop finite.
  if (!(X > 0)) return 1;
  const Extended c = std::ceil(X);
  if (c <= 20) {
    if (c <= 1) return 1;
    if (c <= 2) return 2;
    if (c <= 5) return 5;
    if (c <= 10) return 10;
    return 20;
  }
  // Intervals beyond 2 × 10^9 have no step that fits 32 bits; the largest one stands for them.
  if (X > 2e9L) return std::numeric_limits<int32_t>::max();
  int64_t p = 1;
  while (p < X) p *= 10;
  const int64_t q = static_cast<int64_t>(static_cast<Extended>(p) / X);
  if (q <= 1) return static_cast<int32_t>(p);
  if (q <= 4) return static_cast<int32_t>(p / 2);
  return static_cast<int32_t>(p / 5);
}

namespace {

// The smallest value whose height (ValueToHeight, truncated toward zero, so a strip of 100
// pixels or less counts its rows below the baseline alike) is further from the baseline than
// Height's: the value of the next distinct row of lines.
int64_t NextRowValue(int64_t Height, int64_t PlotHeight, int64_t MaxSize) {
  const int64_t rows = PlotHeight < 0 ? -PlotHeight : PlotHeight;
  const int64_t h = Height < 0 ? -Height : Height;
  return ((h + 1) * MaxSize + rows - 1) / rows;
}

}  // namespace

// Every 10000 bytes, or every label step where the labels stand further apart (frames of a
// megabyte and more would otherwise turn the lines into a hatch). Lines that fall on a row
// already drawn change nothing, so the loop goes on from each line drawn with the first line
// on another row.
void TDisplayFrameSize::DrawGridlines(TGraphForm& Form, TCanvas& Canvas, int32_t Left, int32_t Right) {
  const int64_t plotHeight = Form.PlotHeight();
  const int64_t maxSize = Form.FMaxFrameSize;
  int64_t spacing = FrameSizeGridSpacing;
  if (plotHeight > 0) spacing = std::max<int64_t>(spacing, TickStep(static_cast<Extended>(maxSize) * 32 / plotHeight));
  for (int64_t v = 0; v <= maxSize;) {
    Form.DrawGridline(Canvas, static_cast<int32_t>(v), Left, Right);
    if (plotHeight == 0) break;
    const int64_t higher = NextRowValue(Form.ValueToHeight(v), plotHeight, maxSize);
    v = std::max(v + spacing, (higher + spacing - 1) / spacing * spacing);
  }
}

// A strip of 100 pixels or less has no plot to label: no labels then.
void TDisplayFrameSize::DrawAxisLabels(TGraphForm& Form, TCanvas& Canvas, int32_t X, int32_t PlotHeight) {
  for (const TAxisLabel& label : AxisLabels(Form, PlotHeight)) Form.DrawAxisLabel(Canvas, X, label.Value, label.Text);
}

std::vector<TAxisLabel> TDisplayFrameSize::AxisLabels(TGraphForm& Form, int32_t PlotHeight) {
  std::vector<TAxisLabel> labels;
  if (PlotHeight <= 0) return labels;
  const int32_t step = TickStep(static_cast<Extended>(Form.FMaxFrameSize) * 32 / PlotHeight);
  for (int64_t v = 0; v < Form.FMaxFrameSize; v += step)
    labels.push_back({static_cast<int32_t>(v), QString::number(v)});
  return labels;
}

// Every 1000 kbps, or every label step where the labels stand further apart. Lines on a row
// already drawn are skipped as in the frame-size mode, so a very high frame rate (millions of
// lines within one pixel row) cannot stall the paint.
void TDisplayBitrate::DrawGridlines(TGraphForm& Form, TCanvas& Canvas, int32_t Left, int32_t Right) {
  const Extended topKbps = Form.BytesToKbps(Form.FMaxFrameSize);
  const int64_t plotHeight = Form.PlotHeight();
  const int64_t maxSize = Form.FMaxFrameSize;
  int64_t spacing = BitrateGridSpacing;
  if (plotHeight > 0 && Form.FFps > 0)
    spacing = std::max<int64_t>(spacing, TickStep(topKbps * 32 / static_cast<Extended>(plotHeight)));
  for (int64_t i = 0; static_cast<Extended>(i) * spacing <= topKbps;) {
    const int32_t bytes = Form.KbpsToBytes(static_cast<Extended>(i) * spacing);
    Form.DrawGridline(Canvas, bytes, Left, Right);
    // A strip of exactly 100 pixels: every line sits on the baseline.
    if (plotHeight == 0) break;
    const int64_t higher = NextRowValue(Form.ValueToHeight(bytes), plotHeight, maxSize);
    if (higher > maxSize) break;
    // The first line at or above it rounds from (higher - 0.5) bytes or more; the guess starts a
    // little below that, clear of rounding in the conversion, and steps up to it.
    const Extended guess = std::ceil((static_cast<Extended>(higher) - 0.5L) * Form.FFps * 8 / 1000 / spacing) - 2;
    if (!(guess < 9e18L)) break;
    int64_t next = std::max(i + 1, static_cast<int64_t>(guess));
    while (static_cast<Extended>(next) * spacing <= topKbps &&
           Form.KbpsToBytes(static_cast<Extended>(next) * spacing) < higher)
      ++next;
    i = next;
  }
}

// No labels for a strip of 100 pixels or less, nor for a frame rate of 0 or less.
void TDisplayBitrate::DrawAxisLabels(TGraphForm& Form, TCanvas& Canvas, int32_t X, int32_t PlotHeight) {
  for (const TAxisLabel& label : AxisLabels(Form, PlotHeight)) Form.DrawAxisLabel(Canvas, X, label.Value, label.Text);
}

std::vector<TAxisLabel> TDisplayBitrate::AxisLabels(TGraphForm& Form, int32_t PlotHeight) {
  std::vector<TAxisLabel> labels;
  if (PlotHeight <= 0 || !(Form.FFps > 0)) return labels;
  const Extended topKbps = Form.BytesToKbps(Form.FMaxFrameSize);
  const Extended step = TickStep(topKbps * 32 / PlotHeight);
  // Labels stand at least 32 pixels apart; more than one per pixel row only comes from a step
  // too large to be exact, and those rows are full.
  for (int64_t i = 0; i <= PlotHeight; ++i) {
    const Extended k = static_cast<Extended>(i) * step;
    if (!(k < topKbps)) break;
    labels.push_back({Form.KbpsToBytes(k), FloatToStr(k)});
  }
  return labels;
}

void TGraphForm::SetDisplayMode(TDisplayMode* Mode) {
  FDisplayMode = Mode;
  RedrawAxis();
}

void TGraphForm::FrameSizeModeButtonClick(QObject* /*Sender*/) { SetDisplayMode(DisplayFrameSize); }

void TGraphForm::BitrateModeButtonClick(QObject* /*Sender*/) { SetDisplayMode(DisplayBitrate); }

void TGraphForm::RedrawAxis() {
  const int h = FUi->AxisImage->height();
  const std::vector<TAxisLabel> labels = FDisplayMode->AxisLabels(*this, h - 100);
  FitAxisWidth(labels);
  const int w = FUi->AxisImage->width();
  if (FAxisBitmap.size() != QSize(w, h))
    FAxisBitmap = QImage(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
  SetScrollRange(FramesToPixels(FrameCount()));
  if (!FAxisBitmap.isNull()) {
    TCanvas canvas(FAxisBitmap);
    canvas.Brush.Color = FColors->Background;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(canvas.ClipRect());
    canvas.Pen.Color = FColors->Axes;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Width = 1;
    canvas.MoveTo(w - 1, h - 50);
    canvas.LineTo(w - 1, 50);
    canvas.Font.Name = QStringLiteral("MS Shell Dlg");
    canvas.Font.Size = 10;
    canvas.Font.Color = FColors->Text;
    canvas.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    for (const TAxisLabel& label : labels) DrawAxisLabel(canvas, w - 1, label.Value, label.Text);
  }
  FUi->AxisImage->update();
  FPaintBox->Invalidate();
}

// A label's right edge stands 6 pixels left of the strip's right edge; the strip keeps its
// design width of 50 pixels unless a label needs more in the font in use.
void TGraphForm::FitAxisWidth(const std::vector<TAxisLabel>& Labels) {
  TFont font;
  font.Name = QStringLiteral("MS Shell Dlg");
  font.Size = 10;
  const QFontMetrics metrics(ToQFont(font));
  int widest = 0;
  for (const TAxisLabel& label : Labels) widest = std::max(widest, metrics.horizontalAdvance(label.Text));
  const int width = std::max(50, widest + 6);
  if (FUi->AxisImage->minimumWidth() == width && FUi->AxisImage->maximumWidth() == width) return;
  FUi->AxisImage->setFixedWidth(width);
  FUi->GraphPanelLayout->activate();
}

void TGraphForm::DrawGridline(TCanvas& Canvas, int32_t Value, int32_t Left, int32_t Right) {
  const int32_t y = ValueToY(Value);
  Canvas.MoveTo(Left, y);
  Canvas.LineTo(Right, y);
}

void TGraphForm::DrawAxisLabel(TCanvas& Canvas, int32_t X, int32_t Value, const QString& Text) {
  const int32_t y = ValueToY(Value);
  Canvas.MoveTo(X, y);
  Canvas.LineTo(X - 2, y);
  Canvas.TextOut(X - 5, y, Text);
}
