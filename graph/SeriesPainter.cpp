// The further series: outlines, difference and ratio bars, marks and the legend. Column sums
// come from each series' prefix sums and the marks from the model's lists of differing frames,
// so a repaint with two series costs little more than with one.

#include "graph/SeriesPainter.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

#include "graph/GraphModel.h"
#include "graph/GraphPainter.h"
#include "options/GraphColors.h"
#include "platform/Canvas.h"

// The colours repeat after four: index 5 looks like index 1. An index below 1 gets the first
// colour.
TColor SeriesColor(int32_t Index) {
  static constexpr TColor colors[] = {0x0080FF, 0xE07000, 0x20A020, 0xA000C0};
  return colors[static_cast<size_t>(std::max(1, Index) - 1) % std::size(colors)];
}

// Hi is exclusive, and equal ends mean an empty run. Rows 10, 14, 12 give the runs 10-11, 10-15
// and 12-15, so neighbouring columns touch and steep steps have no holes. A column without a value
// resets the previous row, and the line starts afresh after the gap instead of bridging it.
void LineRuns(const std::vector<int32_t>& Y, const std::vector<uint8_t>& Has, int32_t* Lo, int32_t* Hi) {
  int32_t previous = -1;
  for (size_t c = 0; c < Y.size(); ++c) {
    if (!Has[c]) {
      Lo[c] = Hi[c] = 0;
      previous = -1;
      continue;
    }
    const int32_t from = previous < 0 ? Y[c] : previous;
    Lo[c] = std::min(from, Y[c]);
    Hi[c] = std::max(from, Y[c]) + 1;
    previous = Y[c];
  }
}

// The quantizer change view counts here as well: anything but the overlay replaces the bars.
bool SeriesReplaceBars(const TGraphModel& Model) {
  return Model.SeriesCount() > 1 && Model.SeriesView() != TGraphModel::TSeriesView::Overlay;
}

namespace {

int32_t Window(const TGraphModel& Model) {
  return TRangeIndex::WindowForRate(static_cast<double>(Model.Fps()));
}

// Column Column's frames of A, widened by the model's aggregation.
bool ColumnRange(const TGraphModel& Model, const TGraphGeometry& G, int32_t Column, int64_t& Lo,
                 int64_t& Hi) {
  const int64_t count = Model.FrameCount();
  Lo = std::max<int64_t>(0, G.ColumnFirstFrame(Column));
  Hi = std::min<int64_t>(count, G.ColumnFirstFrame(Column + 1));
  // Empty before the first frame, past the last one, or where the next column starts at the same
  // frame. The test comes before the widening, so such a column does not borrow its neighbours'
  // frames.
  if (Hi <= Lo) return false;
  if (Model.Aggregation() != TAggregation::Frame)
    AggregateRange(Model.Aggregation(), Window(Model), Model.FirstKeyframes(), count, Lo, Hi);
  return true;
}

// The rows of series Index's outline in each column: the mean of its frames aligned with the
// column's (widened by the aggregation), joined to the previous column's row.
void OutlineRuns(const TGraphModel& Model, const TGraphGeometry& G, int32_t Index, int32_t UsedWidth,
                 int32_t* Lo, int32_t* Hi) {
  const TFrameSeries& series = Model.Series(Index);
  const TSeriesAlignment alignment = Model.Alignment(Index);
  const size_t w = static_cast<size_t>(UsedWidth);
  std::vector<int32_t> y(w);
  std::vector<uint8_t> has(w);
  for (int32_t c = 0; c < UsedWidth; ++c) {
    int64_t lo = 0, hi = 0, frames = 0;
    if (!ColumnRange(Model, G, c, lo, hi)) continue;
    const int64_t bytes = AlignedSum(series, alignment, lo, hi, frames);
    has[static_cast<size_t>(c)] = frames > 0;
    // The mean is over the frames that have a partner, not over the column's width. The row of a
    // column without any stays 0 and is not read, because its flag is unset.
    if (frames > 0) y[static_cast<size_t>(c)] = G.ValueToY(bytes / frames);
  }
  LineRuns(y, has, Lo, Hi);
}

// Rows Top ... Top + Rows - 1 of the columns that hold a frame of Frames (ascending).
void MarkRuns(const TGraphGeometry& G, const std::vector<int32_t>& Frames, int32_t Top, int32_t Rows,
              int32_t UsedWidth, int32_t* Lo, int32_t* Hi) {
  auto at = Frames.begin();
  for (int32_t c = 0; c < UsedWidth; ++c) {
    Lo[c] = Hi[c] = 0;
    // The search resumes where the last column's ended, which relies on both the list and the
    // columns' first frames ascending. With ten frames a column, frames 5 and 12 mark columns 0
    // and 1.
    at = std::lower_bound(at, Frames.end(), G.ColumnFirstFrame(c));
    if (at == Frames.end() || *at >= G.ColumnFirstFrame(c + 1)) continue;
    Lo[c] = Top;
    Hi[c] = Top + Rows;
  }
}

// The legend's picture: a swatch and the file name of every series, drawn once per change of
// the names or colours (text layout costs as much as the rest of a repaint).
const QImage& LegendPicture(const TGraphModel& Model, const TGraphColors& Colors) {
  thread_local QImage picture;
  thread_local QStringList names;
  thread_local std::array<TColor, 3> colors{};
  QStringList now;
  for (int32_t i = 0; i < Model.SeriesCount(); ++i) now << QString::fromStdString(Model.Series(i).Name());
  const std::array<TColor, 3> colorsNow{Colors.Data, Colors.Text, Colors.Background};
  // The further series' colours are constants, so the names and these three colours decide the
  // whole picture. The reference returned stays good until a later call on this thread redraws it.
  if (now == names && colorsNow == colors && !picture.isNull()) return picture;
  names = now;
  colors = colorsNow;
  QImage measure(1, 1, QImage::Format_RGB32);
  TCanvas probe(measure);
  probe.Font = GraphFont(Colors.Text);
  int32_t width = 4;
  // The same sum as the step of x in the drawing loop, and the two must change together. Names 50
  // and 70 pixels wide give 4 + 78 + 98 = 180, with swatches at x = 4 and 82.
  for (const QString& name : names) width += 16 + probe.TextWidth(name) + 12;
  picture = QImage(width, 17, QImage::Format_RGB32);
  picture.fill(ColorToRgb(Colors.Background) | 0xFF000000u);
  TCanvas canvas(picture);
  canvas.Font = GraphFont(Colors.Text);
  canvas.Brush.Style = bsSolid;
  canvas.SetTextAlign(TA_LEFT | TA_TOP);
  int32_t x = 4;
  for (int32_t i = 0; i < names.size(); ++i) {
    canvas.Brush.Color = i == 0 ? Colors.Data : SeriesColor(i);
    canvas.FillRect(TRect{x, 8, x + 12, 11});
    canvas.Brush.Color = Colors.Background;
    canvas.TextOut(x + 16, 2, names[i]);
    x += 16 + canvas.TextWidth(names[i]) + 12;
  }
  return picture;
}

}  // namespace

void PaintSeriesDifference(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G,
                           const TGraphColors& Colors, int32_t UsedWidth) {
  if (UsedWidth <= 0) return;
  const int32_t index = Model.ComparedSeries();
  const TFrameSeries& series = Model.Series(index);
  const TSeriesAlignment alignment = Model.Alignment(index);
  const bool ratio = Model.SeriesView() == TGraphModel::TSeriesView::Ratio;
  const bool quant = Model.SeriesView() == TGraphModel::TSeriesView::QuantDifference;
  // The quantizer's change needs a quantizer on both sides.
  const bool quantKnown = Model.Series(0).HasQuant() && series.HasQuant();
  // Stays null when either series lacks a quantizer; each column is then skipped and just the zero
  // line is painted.
  const std::vector<int64_t>* quantSums = quant && quantKnown ? &Model.QuantDiffSums(index) : nullptr;
  const int32_t half = G.PlotHeight() / 2;
  const int32_t zero = G.BaselineY() - half;
  const size_t w = static_cast<size_t>(UsedWidth);
  std::vector<int32_t> lo(w, 0), hi(w, 0);
  for (int32_t c = 0; c < UsedWidth; ++c) {
    int64_t from = 0, to = 0, frames = 0;
    if (!ColumnRange(Model, G, c, from, to)) continue;
    const int64_t b = AlignedSum(series, alignment, from, to, frames);
    if (frames == 0) continue;
    // The first series is summed over exactly the frames that had a partner, starting at the later
    // of the column's and the alignment's first frame.
    const int64_t first = std::max<int64_t>(from, alignment.First());
    const int64_t a = Model.LengthSum(first, first + frames);
    int64_t height = 0;
    if (quant) {
      // Ten quantizer steps span half the plot.
      if (!quantSums) continue;
      const int64_t change =
          (*quantSums)[static_cast<size_t>(first + frames)] - (*quantSums)[static_cast<size_t>(first)];
      // The sums are in hundredths, so 1000 a frame is ten steps. Two frames raised by 2.5 each
      // give a change of 500; with half = 100 that is 500 * 100 / 2000 = 25 rows.
      height = change * half / (1000 * frames);
    } else if (!ratio)
      height = G.ValueToHeight((b - a) / frames);
    else if (a > 0 && b > 0)
      height = std::llround(std::log2(static_cast<double>(b) / a) / 2 * half);
    else
      height = b > 0 ? half : a > 0 ? -half : 0;
    height = std::clamp<int64_t>(height, -half, half);
    const int32_t top = zero - static_cast<int32_t>(std::max<int64_t>(0, height));
    const int32_t bottom = zero - static_cast<int32_t>(std::min<int64_t>(0, height));
    // The bar leaves the zero row itself to the line drawn last. With zero at row 150, a height of
    // 20 fills rows 130 ... 149 and a height of -20 fills 151 ... 170; height 0 makes both ends
    // 151, an empty run.
    lo[static_cast<size_t>(c)] = height > 0 ? top : zero + 1;
    hi[static_cast<size_t>(c)] = height > 0 ? zero : bottom + 1;
  }
  const TCanvas::TColumnRuns layer{lo.data(), hi.data(), SeriesColor(index)};
  Canvas.FillColumnRuns(0, UsedWidth, &layer, 1);
  Canvas.Pen.Color = Colors.Axes;
  Canvas.MoveTo(0, zero);
  Canvas.LineTo(UsedWidth, zero);
}

void PaintSeries(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G,
                 const TGraphColors& Colors, int32_t UsedWidth) {
  if (Model.SeriesCount() < 2) return;
  if (UsedWidth > 0) {
    const bool overlay = Model.SeriesView() == TGraphModel::TSeriesView::Overlay;
    const size_t w = static_cast<size_t>(UsedWidth);
    const size_t outlines = overlay ? static_cast<size_t>(Model.SeriesCount() - 1) : 0;
    // One pass over the picture for the marks and every outline.
    std::vector<int32_t> rows(2 * w * (outlines + 3));
    std::vector<TCanvas::TColumnRuns> layers;
    const TSeriesMarks& marks = Model.Marks(Model.ComparedSeries());
    // The six mark rows end one row short of the plot top: the upper three show differing classes,
    // the lower three moved keyframes.
    const int32_t top = G.BaselineY() - G.PlotHeight() - MarkRows - 1;
    int32_t* at = rows.data();
    MarkRuns(G, marks.ClassDiffers, top, MarkRows / 2, UsedWidth, at, at + w);
    layers.push_back({at, at + w, ClassMarkColor});
    at += 2 * w;
    MarkRuns(G, marks.KeyMoved, top + MarkRows / 2, MarkRows - MarkRows / 2, UsedWidth, at, at + w);
    layers.push_back({at, at + w, KeyMarkColor});
    // The pointer advances only for a layer that is used, so without such frames the outlines move
    // up and one slot stays spare.
    if (!marks.LowConfidence.empty()) {
      at += 2 * w;
      MarkRuns(G, marks.LowConfidence, top, MarkRows, UsedWidth, at, at + w);
      layers.push_back({at, at + w, DoubtMarkColor});
    }
    for (size_t i = 1; i <= outlines; ++i) {
      at += 2 * w;
      OutlineRuns(Model, G, static_cast<int32_t>(i), UsedWidth, at, at + w);
      layers.push_back({at, at + w, SeriesColor(static_cast<int32_t>(i))});
    }
    Canvas.FillColumnRuns(0, UsedWidth, layers.data(), static_cast<int>(layers.size()));
  }
  // Copied last, so the legend lies over marks and outlines in the top left corner; it is painted
  // even when no column is in use.
  const QImage& legend = LegendPicture(Model, Colors);
  Canvas.CopyRect(0, 0, legend, legend.rect());
}
