// Painting the plot and the axis strip from the model, the geometry, the colours and the
// display mode. A column's two means come from the model's prefix sums, so a repaint costs
// the same at every zoom; the bars are painted row by row, as fast as a fill.

#include "graph/GraphPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "graph/GraphModel.h"
#include "options/GraphColors.h"
#include "platform/Canvas.h"

namespace {

TFont GraphFont(TColor Color) {
  TFont font;
  font.Name = QStringLiteral("MS Shell Dlg");
  font.Size = 10;
  font.Color = Color;
  return font;
}

// The widest digit of the graph's font, measured once: every paint needs it.
int32_t DigitWidth() {
  static const int32_t width = [] {
    const QFontMetrics metrics(ToQFont(GraphFont(clBlack)));
    int widest = 0;
    for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    return widest;
  }();
  return width;
}

// The rows a bar from the baseline B to y covers: y + 1 ... B above it, B ... y - 1 below it
// (a line up to, not including, its end point); none for y = B.
void BarRows(int32_t B, int32_t y, int32_t& Lo, int32_t& Hi) {
  if (y < B) {
    Lo = y + 1;
    Hi = B + 1;
  } else {
    Lo = B;
    Hi = y;
  }
}

// For every view column that holds frames, the smoothed bar and the data bar over it: the
// truncated means of FilteredLength and Length over the column's frames. A column without
// frames (the scroll state and the frame list disagree during a load) draws no bars.
void PaintBars(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G, const TGraphColors& Colors,
               int32_t UsedWidth) {
  if (UsedWidth <= 0) return;
  const int32_t B = G.BaselineY();
  const int64_t count = Model.FrameCount();
  std::vector<int32_t> rows(4 * static_cast<size_t>(UsedWidth));
  int32_t* const filteredLo = rows.data();
  int32_t* const filteredHi = filteredLo + UsedWidth;
  int32_t* const dataLo = filteredHi + UsedWidth;
  int32_t* const dataHi = dataLo + UsedWidth;
  for (int32_t c = 0; c < UsedWidth; ++c) {
    const int64_t lo = std::max<int64_t>(0, G.ColumnFirstFrame(c));
    const int64_t hi = std::min<int64_t>(count, G.ColumnFirstFrame(c + 1));
    if (hi <= lo) {
      filteredLo[c] = filteredHi[c] = dataLo[c] = dataHi[c] = 0;
      continue;
    }
    const int64_t n = hi - lo;
    BarRows(B, G.ValueToY(static_cast<int32_t>(Model.FilteredSum(lo, hi) / n)), filteredLo[c], filteredHi[c]);
    BarRows(B, G.ValueToY(static_cast<int32_t>(Model.LengthSum(lo, hi) / n)), dataLo[c], dataHi[c]);
  }
  const TCanvas::TColumnRuns layers[] = {{filteredLo, filteredHi, Colors.Filtered}, {dataLo, dataHi, Colors.Data}};
  Canvas.FillColumnRuns(0, UsedWidth, layers, 2);
}

void HorizontalLine(TCanvas& Canvas, int32_t y, int32_t Right) {
  Canvas.MoveTo(0, y);
  Canvas.LineTo(Right, y);
}

}  // namespace

void PaintPlot(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G, const TGraphColors& Colors,
               const TDisplayMode& Mode) {
  const int32_t B = G.BaselineY();
  const int32_t T = B - G.PlotHeight();
  const int32_t W = G.ViewWidth;
  const int32_t usedWidth = G.UsedWidth(Model.FrameCount());

  Canvas.Brush.Color = Colors.Background;
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(TRect{0, 0, W, G.ViewHeight});

  Canvas.Pen.Color = Colors.Axes;
  Canvas.Pen.Style = psSolid;
  Canvas.Pen.Width = 1;
  HorizontalLine(Canvas, B, usedWidth);

  Canvas.Pen.Color = Colors.Gridlines;
  for (const int32_t value : Mode.Gridlines(G)) HorizontalLine(Canvas, G.ValueToY(value), usedWidth);

  Canvas.Font = GraphFont(Colors.Text);
  Canvas.SetTextAlign(TA_LEFT | TA_TOP);

  // The first frame number may stand left of the view, its text reaching into it.
  const int64_t S = FrameNumberStep(Model, G);
  const int64_t end = std::min<int64_t>(G.PixelToFrame(static_cast<int64_t>(G.ScrollPos) + W), Model.FrameCount());
  for (int64_t f = (G.PixelToFrame(G.ScrollPos) / S) * S; f < end; f += S) {
    const int32_t x = G.FrameX(static_cast<int32_t>(f));
    Canvas.MoveTo(x, B - 1);
    Canvas.LineTo(x, T);
    Canvas.TextOut(x, B + 5, QString::number(f));
  }

  PaintBars(Canvas, Model, G, Colors, usedWidth);

  Canvas.Pen.Color = Colors.Threshold;
  HorizontalLine(Canvas, G.ValueToY(Model.Threshold()), usedWidth);
  Canvas.Pen.Color = Colors.Average;
  HorizontalLine(Canvas, G.ValueToY(Model.AverageSize()), usedWidth);

  InvertSelection(Canvas, Model, G);
  InvertCursor(Canvas, Model, G);
}

int64_t FrameNumberStep(const TGraphModel& Model, const TGraphGeometry& G) {
  int digits = 1;
  for (int64_t f = std::max(0, Model.LastFrame()); f >= 10; f /= 10) ++digits;
  const int32_t spacing = std::max(32, (digits + 1) * DigitWidth());
  return TickStep(
      std::max<Extended>(1, static_cast<Extended>(Model.FrameCount()) * spacing / std::max(1, G.ScrollRange)));
}

void InvertSelection(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G) {
  Canvas.InvertRect(
      TRect{G.FrameX(Model.SelStart()), G.ValueToY(G.MaxFrameSize), G.FrameX(Model.SelEnd()), G.BaselineY()});
}

void InvertCursor(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G) {
  const int32_t left = G.FrameX(Model.Cursor());
  Canvas.InvertRect(TRect{left, G.ValueToY(G.MaxFrameSize), left + 1, G.BaselineY()});
}

// A label's right edge stands 6 pixels left of the strip's right edge; the strip keeps its
// design width of 50 pixels unless a label needs more in the font in use.
int32_t AxisStripWidth(const std::vector<TAxisLabel>& Labels) {
  const QFontMetrics metrics(ToQFont(GraphFont(clBlack)));
  int widest = 0;
  for (const TAxisLabel& label : Labels) widest = std::max(widest, metrics.horizontalAdvance(label.Text));
  return std::max(50, widest + 6);
}

void PaintAxisStrip(TCanvas& Canvas, int32_t Width, const TGraphGeometry& G, const TGraphColors& Colors,
                    const std::vector<TAxisLabel>& Labels) {
  const int32_t h = G.StripHeight;
  Canvas.Brush.Color = Colors.Background;
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(TRect{0, 0, Width, h});
  Canvas.Pen.Color = Colors.Axes;
  Canvas.Pen.Style = psSolid;
  Canvas.Pen.Width = 1;
  Canvas.MoveTo(Width - 1, h - 50);
  Canvas.LineTo(Width - 1, 50);
  Canvas.Font = GraphFont(Colors.Text);
  Canvas.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  // Each label: a tick two pixels long at the axis, the text's bottom-right corner 5 pixels left of it.
  const int32_t x = Width - 1;
  for (const TAxisLabel& label : Labels) {
    const int32_t y = G.ValueToY(label.Value);
    Canvas.MoveTo(x, y);
    Canvas.LineTo(x - 2, y);
    Canvas.TextOut(x - 5, y, label.Text);
  }
}

QImage RenderGraph(const TGraphModel& Model, const TGraphGeometry& Geometry, const TGraphColors& Colors,
                   const TDisplayMode& Mode) {
  const std::vector<TAxisLabel> labels = Mode.AxisLabels(Geometry);
  const int32_t stripWidth = AxisStripWidth(labels);
  QImage strip(stripWidth, std::max(0, Geometry.StripHeight), QImage::Format_RGB32);
  QImage plot(std::max(0, Geometry.ViewWidth), std::max(0, Geometry.ViewHeight), QImage::Format_RGB32);
  if (!strip.isNull()) {
    TCanvas canvas(strip);
    PaintAxisStrip(canvas, stripWidth, Geometry, Colors, labels);
  }
  if (!plot.isNull()) {
    TCanvas canvas(plot);
    PaintPlot(canvas, Model, Geometry, Colors, Mode);
  }
  QImage picture(stripWidth + plot.width(), std::max(strip.height(), plot.height()), QImage::Format_RGB32);
  picture.fill(ColorToRgb(Colors.Background) | 0xFF000000u);
  QPainter painter(&picture);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, strip);
  painter.drawImage(stripWidth, 0, plot);
  return picture;
}
