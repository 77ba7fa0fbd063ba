// Painting the plot and the axis strip from the model, the geometry, the colours and the
// display mode. A column's two means come from the model's prefix sums, so a repaint costs
// the same at every zoom; the bars are painted row by row, as fast as a fill.

#include "graph/GraphPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "graph/GraphAnalysis.h"
#include "graph/GraphModel.h"
#include "graph/LaneAq.h"
#include "graph/PaintStamps.h"
#include "graph/SeriesPainter.h"
#include "options/GraphColors.h"
#include "platform/Canvas.h"

TFont GraphFont(TColor Color) {
  TFont font;
  font.Name = QStringLiteral("MS Shell Dlg");
  font.Size = 10;
  font.Color = Color;
  return font;
}

namespace {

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

// The frame numbers' text from a strip of the ten digits, each drawn once by TextOut on its
// own box. It serves only where that gives the pixels of TextOut itself, as checked when the
// strip is made: every digit's ink within its box, and numbers as wide as their digits and
// equal pixel for pixel to TextOut's.
class TDigitStrip {
public:
  // Draws Text as TextOut with TA_LEFT | TA_TOP and a solid brush would; false when it cannot.
  bool TextOut(TCanvas& Canvas, int x, int y, const QString& Text) {
    if (Canvas.Brush.Style != bsSolid || Canvas.TextAlign() != (TA_LEFT | TA_TOP)) return false;
    if (!FMade || FFont.Name != Canvas.Font.Name || FFont.Size != Canvas.Font.Size ||
        FFont.Color != Canvas.Font.Color || FBrush != Canvas.Brush.Color)
      Make(Canvas.Font, Canvas.Brush.Color);
    if (!FExact) return false;
    for (const QChar c : Text)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    Draw(Canvas, x, y, Text);
    return true;
  }

private:
  static constexpr int Margin = 4;

  void Draw(TCanvas& Canvas, int x, int y, const QString& Text) const {
    for (const QChar c : Text) {
      const int d = c.unicode() - '0';
      Canvas.CopyRect(x, y, FStrip, QRect(FLeft[d], Margin, FWidth[d], FHeight));
      x += FWidth[d];
    }
  }

  void Make(const TFont& Font, TColor Brush) {
    FFont = Font;
    FBrush = Brush;
    FMade = true;
    FExact = false;
    const QFontMetrics metrics(ToQFont(Font));
    FHeight = metrics.ascent() + metrics.descent();
    int width = 0;
    for (int d = 0; d < 10; ++d) {
      FWidth[d] = metrics.horizontalAdvance(QChar(u'0' + d));
      FLeft[d] = width + Margin;
      width += FWidth[d] + 2 * Margin;
    }
    // Each digit on its box, amid a colour that neither the text nor the box has.
    const QRgb probe = 0xFF000000u | ((ColorToRgb(Brush) ^ 0x5A5A5Au) & 0xFFFFFFu);
    FStrip = QImage(width, FHeight + 2 * Margin, QImage::Format_RGB32);
    FStrip.fill(probe);
    TCanvas strip(FStrip);
    strip.Font = Font;
    strip.Brush.Color = Brush;
    strip.SetTextAlign(TA_LEFT | TA_TOP);
    for (int d = 0; d < 10; ++d) strip.TextOut(FLeft[d], Margin, QString(QChar(u'0' + d)));
    for (int y = 0; y < FStrip.height(); ++y)
      for (int x = 0; x < FStrip.width(); ++x) {
        int d = 0;
        while (d < 9 && x >= FLeft[d + 1] - Margin) ++d;
        const bool inBox = x >= FLeft[d] && x < FLeft[d] + FWidth[d] && y >= Margin && y < Margin + FHeight;
        if (!inBox && FStrip.pixel(x, y) != probe) return;
      }
    // Whole numbers as TextOut draws them.
    const QString numbers[] = {QStringLiteral("0123456789"), QStringLiteral("9876543210"),
                               QStringLiteral("1100")};
    for (const QString& number : numbers) {
      QImage drawn(metrics.horizontalAdvance(number) + 2 * Margin, FHeight + 2 * Margin,
                   QImage::Format_RGB32);
      drawn.fill(probe);
      QImage composed = drawn.copy();
      TCanvas canvas(drawn);
      canvas.Font = Font;
      canvas.Brush.Color = Brush;
      canvas.SetTextAlign(TA_LEFT | TA_TOP);
      canvas.TextOut(Margin, Margin, number);
      TCanvas copy(composed);
      Draw(copy, Margin, Margin, number);
      if (drawn != composed) return;
    }
    FExact = true;
  }

  TFont FFont;
  TColor FBrush = clWhite;
  bool FMade = false;
  bool FExact = false;
  QImage FStrip;
  int FLeft[10] = {};
  int FWidth[10] = {};
  int FHeight = 0;
};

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
// truncated means of FilteredLength and Length over the column's frames (or of the keyframe
// intervals' mean sizes, with the interval bars on). A column without frames (the scroll state
// and the frame list disagree during a load) draws no bars. With the class colours on, each
// data bar takes the colour of its column's largest frame.
void PaintBars(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G, const TGraphColors& Colors,
               const TGraphAnalysis* Analysis, int32_t UsedWidth) {
  if (UsedWidth <= 0) return;
  const int32_t B = G.BaselineY();
  const int64_t count = Model.FrameCount();
  const bool byClass = Colors.ClassColors && Analysis;
  const bool intervals = Colors.IntervalBars && Analysis;
  // The smoothed and data bars, and with the class colours the bars of the other classes.
  const size_t layerCount = byClass ? 3 : 2;
  std::vector<int32_t> rows(2 * layerCount * static_cast<size_t>(UsedWidth));
  int32_t* const filteredLo = rows.data();
  int32_t* const filteredHi = filteredLo + UsedWidth;
  int32_t* const dataLo = filteredHi + UsedWidth;
  int32_t* const dataHi = dataLo + UsedWidth;
  std::vector<uint8_t> classes(byClass ? static_cast<size_t>(UsedWidth) : 0);
  for (int32_t c = 0; c < UsedWidth; ++c) {
    const int64_t lo = std::max<int64_t>(0, G.ColumnFirstFrame(c));
    const int64_t hi = std::min<int64_t>(count, G.ColumnFirstFrame(c + 1));
    if (hi <= lo) {
      filteredLo[c] = filteredHi[c] = dataLo[c] = dataHi[c] = 0;
      continue;
    }
    const int64_t n = hi - lo;
    int64_t data = intervals ? Analysis->Mix(lo, hi).IntervalMean : Model.LengthSum(lo, hi);
    if (!intervals && Model.Aggregation() != TAggregation::Frame) {
      int64_t from = lo, to = hi;
      AggregateRange(Model.Aggregation(), TRangeIndex::WindowForRate(static_cast<double>(Model.Fps())),
                     Model.FirstKeyframes(), count, from, to);
      data = Model.LengthSum(from, to) / (to - from) * n;
    }
    BarRows(B, G.ValueToY(static_cast<int32_t>(Model.FilteredSum(lo, hi) / n)), filteredLo[c], filteredHi[c]);
    BarRows(B, G.ValueToY(static_cast<int32_t>(data / n)), dataLo[c], dataHi[c]);
    // Both bars start at the baseline: where they lie on the same side, the data bar hides the
    // smoothed bar's part next to the baseline, which is left out.
    if (dataLo[c] < dataHi[c]) {
      if (dataHi[c] == filteredHi[c])
        filteredHi[c] = std::max(filteredLo[c], dataLo[c]);
      else if (dataLo[c] == filteredLo[c])
        filteredLo[c] = std::min(filteredHi[c], dataHi[c]);
    }
    if (byClass) classes[static_cast<size_t>(c)] = static_cast<uint8_t>(Analysis->LargestClass(lo, hi));
  }
  // With the class colours, the bars are painted in the colour of the class of the most
  // columns, as fast as in one colour; the other columns' bars are painted over them.
  TColor front = Colors.Data;
  const TColor classColors[FrameClassCount] = {Colors.IFrameColor, Colors.PFrameColor, Colors.BFrameColor,
                                               Colors.OtherFrameColor};
  std::array<int64_t, FrameClassCount> columns{};
  for (const uint8_t k : classes) ++columns[k];
  const auto most = static_cast<uint8_t>(std::max_element(columns.begin(), columns.end()) - columns.begin());
  if (byClass) front = classColors[most];
  const TCanvas::TColumnRuns layers[] = {{filteredLo, filteredHi, Colors.Filtered}, {dataLo, dataHi, front}};
  Canvas.FillColumnRuns(0, UsedWidth, layers, 2);
  if (!byClass) return;
  int32_t* const otherLo = dataHi + UsedWidth;
  int32_t* const otherHi = otherLo + UsedWidth;
  std::vector<uint32_t> pixels(static_cast<size_t>(UsedWidth));
  for (int32_t c = 0; c < UsedWidth; ++c) {
    const uint8_t k = classes[static_cast<size_t>(c)];
    otherLo[c] = k == most ? 0 : dataLo[c];
    otherHi[c] = k == most ? 0 : dataHi[c];
    pixels[static_cast<size_t>(c)] = TCanvas::Pixel(classColors[k]);
  }
  Canvas.FillColumnRunPixels(0, UsedWidth, otherLo, otherHi, pixels.data());
}

// The peak bitrate of the second around any frame of each column, as a line in the bars' scale.
void PaintBitrateLine(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G,
                      const TGraphAnalysis& Analysis, int32_t UsedWidth) {
  if (UsedWidth <= 0) return;
  const int64_t count = Model.FrameCount();
  std::vector<int32_t> y(static_cast<size_t>(UsedWidth));
  std::vector<uint8_t> has(static_cast<size_t>(UsedWidth));
  for (int32_t c = 0; c < UsedWidth; ++c) {
    const int64_t lo = std::max<int64_t>(0, G.ColumnFirstFrame(c));
    const int64_t hi = std::min<int64_t>(count, G.ColumnFirstFrame(c + 1));
    has[static_cast<size_t>(c)] = hi > lo;
    if (hi > lo) y[static_cast<size_t>(c)] = G.ValueToY(Analysis.PeakSecond(lo, hi));
  }
  std::vector<int32_t> runs(2 * static_cast<size_t>(UsedWidth));
  LineRuns(y, has, runs.data(), runs.data() + UsedWidth);
  const TCanvas::TColumnRuns layer{runs.data(), runs.data() + UsedWidth, BitrateLineColor};
  Canvas.FillColumnRuns(0, UsedWidth, &layer, 1);
}

// The buffer's fill as a line on its own scale, 0 at the baseline and the buffer's size at the
// plot's top: each column at the lowest fill before any of its frames. A column where any frame
// underflows the buffer gets a mark from the plot's top. The trace is of a series whose frame k
// stands at frame k + Offset and whose frame k is Bytes(k) bytes.
template <class TBytes>
void PaintVbvColumns(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G,
                     const TVbvTrace& Trace, const TVbvSettings& Settings, int32_t UsedWidth, int64_t Offset,
                     const TBytes& Bytes) {
  if (UsedWidth <= 0 || !(Settings.BufferKbits > 0)) return;
  const int32_t B = G.BaselineY(), T = B - G.PlotHeight();
  const int64_t count =
      std::min<int64_t>(Model.FrameCount(), static_cast<int64_t>(Trace.FillKbits.size()) + Offset);
  const size_t w = static_cast<size_t>(UsedWidth);
  std::vector<int32_t> y(w), runs(4 * w, 0);
  std::vector<uint8_t> has(w);
  const double scale = G.PlotHeight() / Settings.BufferKbits;
  for (int32_t c = 0; c < UsedWidth; ++c) {
    const int64_t lo = std::max<int64_t>(std::max<int64_t>(0, Offset), G.ColumnFirstFrame(c)) - Offset;
    const int64_t hi = std::min<int64_t>(count, G.ColumnFirstFrame(c + 1)) - Offset;
    const size_t i = static_cast<size_t>(c);
    has[i] = hi > lo;
    if (hi <= lo) continue;
    float lowest = Trace.FillKbits[static_cast<size_t>(lo)];
    bool under = false;
    for (int64_t f = lo; f < hi; ++f) {
      const float fill = Trace.FillKbits[static_cast<size_t>(f)];
      lowest = std::min(lowest, fill);
      under |= fill - Bytes(static_cast<size_t>(f)) * 0.008 < 0;
    }
    const double rows = std::clamp(lowest * scale, 0.0, static_cast<double>(G.PlotHeight()));
    y[i] = B - static_cast<int32_t>(std::lround(rows));
    if (under) {
      runs[2 * w + i] = T;
      runs[3 * w + i] = std::min(B, T + VbvMarkRows);
    }
  }
  LineRuns(y, has, runs.data(), runs.data() + w);
  const TCanvas::TColumnRuns layers[] = {{runs.data(), runs.data() + w, VbvLineColor},
                                         {&runs[2 * w], &runs[3 * w], VbvUnderflowColor}};
  Canvas.FillColumnRuns(0, UsedWidth, layers, 2);
}

// The buffer of the series the model's view follows.
void PaintVbvLine(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G, const TVbvTrace& Trace,
                  const TVbvSettings& Settings, int32_t UsedWidth) {
  const int32_t followed = Model.VbvSeries();
  if (followed == 0) {
    const std::vector<TFrameInfo>& frames = Model.Frames();
    PaintVbvColumns(Canvas, Model, G, Trace, Settings, UsedWidth, 0,
                    [&](size_t f) { return frames[f].Length; });
    return;
  }
  const std::vector<TSeriesFrame>& frames = Model.Series(followed).Frames();
  PaintVbvColumns(Canvas, Model, G, Trace, Settings, UsedWidth, Model.SeriesOffset(followed),
                  [&](size_t f) { return frames[f].Size; });
}

// A quantizer of the lane's scale: whole, or with the two decimals the log wrote.
QString LaneQuantText(int32_t Hundredths) {
  if (Hundredths % 100 == 0) return QStringLiteral("Q %1").arg(Hundredths / 100);
  return QStringLiteral("Q ") + QuantizerText(Hundredths);
}

// The lane's row of a mean quantizer, on the scale from the file's smallest quantizer (the
// bottom row) to its largest (the top row), its adaptive quantizer's too where that is shown;
// a file of one quantizer has its line in the middle.
int32_t LaneQuantRow(int64_t Mean, int32_t Bottom, int64_t lo, int64_t hi) {
  if (hi <= lo) return Bottom - 1 - (LaneRows - 1) / 2;
  return Bottom - 1 - static_cast<int32_t>((std::clamp(Mean, lo, hi) - lo) * (LaneRows - 1) / (hi - lo));
}

// The key of a stamp drawn in Font on Background: what else it shows goes before.
QString StampKey(const QString& What, const TFont& Font, TColor Background) {
  return QStringLiteral("%1|%2|%3|%4|%5").arg(What, Font.Name).arg(Font.Size).arg(Font.Color).arg(Background);
}

// What the lane's colours stand for, in its right corner on a box of the background: a swatch
// before each band's name and a stroke of the line before "quantizer". Left out where the view
// is less than three times as wide, so that it never hides most of the lane. Drawn with its
// box's top-right corner at the anchor.
TRect DrawLaneLegend(TCanvas& Canvas, int32_t Right, int32_t BoxTop, int32_t BoxBottom, const TFont& Font,
                     const TGraphColors& Colors, const std::string& Aq) {
  struct TEntry {
    TColor Color;
    bool Line;
    const char* Name;
  };
  // The adaptive quantizer's line, named by its key, after the quantizer's where it shows.
  const TEntry all[] = {{LaneIntraColor, false, "intra"},
                        {LaneInterColor, false, "inter"},
                        {LaneSkippedColor, false, "skipped"},
                        {Colors.Text, true, "quantizer"},
                        {LaneAqColor, true, Aq.c_str()}};
  const std::span<const TEntry> entries(all, Aq.empty() ? 4 : 5);
  constexpr int32_t swatch = 8, gap = 3, space = 8, margin = 3;
  Canvas.Font = Font;
  Canvas.SetTextAlign(TA_LEFT | TA_TOP);
  int32_t width = margin;
  for (const TEntry& e : entries) width += swatch + gap + Canvas.TextWidth(QString::fromUtf8(e.Name)) + space;
  width += margin - space;
  const int32_t textHeight = Canvas.TextHeight(QStringLiteral("q"));
  int32_t x = Right - width;
  Canvas.Brush.Color = Colors.Background;
  Canvas.Brush.Style = bsSolid;
  const TRect box{x, BoxTop, Right, BoxBottom};
  Canvas.FillRect(box);
  x += margin;
  const int32_t mid = BoxTop + 1 + textHeight / 2;
  for (const TEntry& e : entries) {
    Canvas.Brush.Color = e.Color;
    if (e.Line)
      Canvas.FillRect(TRect{x, mid, x + swatch, mid + 1});
    else
      Canvas.FillRect(TRect{x, mid - swatch / 2, x + swatch, mid - swatch / 2 + swatch});
    x += swatch + gap;
    Canvas.Brush.Color = Colors.Background;
    const QString name = QString::fromUtf8(e.Name);
    Canvas.TextOut(x, BoxTop + 1, name);
    x += Canvas.TextWidth(name) + space;
  }
  return box;
}

void PaintLaneLegend(TCanvas& Canvas, const TGraphGeometry& G, const TGraphColors& Colors,
                     const std::string& Aq) {
  const TFont font = Canvas.Font;
  const int32_t top = LaneTop(G);
  const int32_t textHeight = Canvas.TextHeight(QStringLiteral("q"));
  const int32_t boxTop = top + std::max(0, (LaneRows - textHeight - 2) / 2);
  const int32_t boxBottom = std::min(top + LaneRows, boxTop + textHeight + 2);
  // The box's rows from its top: the same wherever the lane stands.
  const QString key = StampKey(QStringLiteral("lane legend %1 %2 %3 %4")
                                   .arg(Colors.Text)
                                   .arg(boxTop - top)
                                   .arg(boxBottom - top)
                                   .arg(QString::fromStdString(Aq)),
                               font, Colors.Background);
  const auto draw = [&](TCanvas& On, int x, int y) {
    return DrawLaneLegend(On, x, y, y + boxBottom - boxTop, font, Colors, Aq);
  };
  const TRect box = StampBox(key, draw);
  if (G.ViewWidth < 3 * (box.Right - box.Left)) return;
  PaintStamped(Canvas, G.ViewWidth, boxTop, key, draw);
}

// A label of the lane's scale on the background, its top-left corner at (x, y).
void PaintLaneLabel(TCanvas& Canvas, int32_t x, int32_t y, const QString& Text, const TGraphColors& Colors) {
  const TFont font = Canvas.Font;
  PaintStamped(Canvas, x, y, StampKey(QStringLiteral("lane label ") + Text, font, Colors.Background),
               [&](TCanvas& On, int ax, int ay) {
                 On.Font = font;
                 On.Brush.Color = Colors.Background;
                 On.Brush.Style = bsSolid;
                 On.SetTextAlign(TA_LEFT | TA_TOP);
                 On.TextOut(ax, ay, Text);
                 return TRect{ax, ay, ax + On.TextWidth(Text), ay + On.TextHeight(Text)};
               });
}

// Under the frame numbers: the intra, inter and skipped shares of each column's blocks stacked
// from the lane's bottom, the column's mean quantizer as a line over them on a scale of the
// quantizers the file holds, its smallest and largest written at the lane's left end, and the
// legend in its right corner. With the adaptive quantizer on, a log's aq (x264) or q-aq (x265)
// is a second line on the same scale, which then spans both.
void PaintLane(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G, const TGraphColors& Colors,
               const TGraphAnalysis& Analysis, int32_t UsedWidth) {
  if (UsedWidth <= 0) return;
  const int32_t top = LaneTop(G), bottom = top + LaneRows;
  const int64_t count = Model.FrameCount();
  const size_t w = static_cast<size_t>(UsedWidth);
  const TLaneAq* aq = Colors.QuantLaneAq ? &LaneAq(Model) : nullptr;
  if (aq && aq->Key().empty()) aq = nullptr;
  const int64_t lo = aq ? std::min(Analysis.MinQuant(), aq->Min()) : Analysis.MinQuant();
  const int64_t hi = aq ? std::max(Analysis.MaxQuant(), aq->Max()) : Analysis.MaxQuant();
  std::vector<int32_t> bands(6 * w), quant(w), line(2 * w), aqRows(aq ? w : 0), aqLine(aq ? 2 * w : 0);
  std::vector<uint8_t> has(w), aqHas(aq ? w : 0);
  const bool mixKnown = Model.Layout().HasInterBlocks && Model.Layout().HasSkippedBlocks;
  for (int32_t c = 0; c < UsedWidth; ++c) {
    const int64_t first = std::max<int64_t>(0, G.ColumnFirstFrame(c));
    const int64_t end = std::min<int64_t>(count, G.ColumnFirstFrame(c + 1));
    const size_t i = static_cast<size_t>(c);
    has[i] = end > first;
    for (size_t b = 0; b < 6; ++b) bands[b * w + i] = 0;
    if (end <= first) continue;
    const TColumnMix mix = Analysis.Mix(first, end);
    quant[i] = LaneQuantRow(mix.Quant / (end - first), bottom, lo, hi);
    if (aq) {
      const std::optional<int64_t> mean = aq->Mean(first, end);
      aqHas[i] = mean.has_value();
      if (mean) aqRows[i] = LaneQuantRow(*mean, bottom, lo, hi);
    }
    // Negative counts of a damaged file count as none.
    const int64_t parts[3] = {std::max<int64_t>(0, mix.Intra), std::max<int64_t>(0, mix.Inter),
                              std::max<int64_t>(0, mix.Skipped)};
    const int64_t total = parts[0] + parts[1] + parts[2];
    // A log that does not tell every count has no mix to show, only its quantizer.
    if (total <= 0 || !mixKnown) continue;
    // Each band starts where the one below it ends: two divisions a column, not six.
    int64_t below = 0;
    int32_t from = bottom;
    for (size_t b = 0; b < 3; ++b) {
      below += parts[b];
      const int32_t to = b == 2 ? bottom - LaneRows : bottom - static_cast<int32_t>(below * LaneRows / total);
      bands[2 * b * w + i] = to;
      bands[(2 * b + 1) * w + i] = from;
      from = to;
    }
  }
  LineRuns(quant, has, line.data(), line.data() + w);
  if (aq) LineRuns(aqRows, aqHas, aqLine.data(), aqLine.data() + w);
  const TCanvas::TColumnRuns layers[] = {{&bands[0], &bands[w], LaneIntraColor},
                                         {&bands[2 * w], &bands[3 * w], LaneInterColor},
                                         {&bands[4 * w], &bands[5 * w], LaneSkippedColor},
                                         {line.data(), line.data() + w, Colors.Text},
                                         {aqLine.data(), aqLine.data() + aqLine.size() / 2, LaneAqColor}};
  Canvas.FillColumnRuns(0, UsedWidth, layers, aq ? 5 : 4);
  // A smaller font than the graph's, so that two labels stand in the lane's height apart.
  TFont font = GraphFont(Colors.Text);
  font.Size = 8;
  Canvas.Font = font;
  Canvas.Brush.Color = Colors.Background;
  Canvas.Brush.Style = bsSolid;
  Canvas.SetTextAlign(TA_LEFT | TA_TOP);
  PaintLaneLabel(Canvas, 2, top, LaneQuantText(static_cast<int32_t>(hi)), Colors);
  if (lo < hi)
    PaintLaneLabel(Canvas, 2, bottom - Canvas.TextHeight(QStringLiteral("Q")),
                   LaneQuantText(static_cast<int32_t>(lo)), Colors);
  PaintLaneLegend(Canvas, G, Colors, aq ? aq->Key() : std::string());
}

void HorizontalLine(TCanvas& Canvas, int32_t y, int32_t Right) {
  Canvas.MoveTo(0, y);
  Canvas.LineTo(Right, y);
}

}  // namespace

QString QuantizerText(int32_t Hundredths) {
  const int64_t magnitude = Hundredths < 0 ? -int64_t{Hundredths} : Hundredths;
  return QStringLiteral("%1%2.%3")
      .arg(Hundredths < 0 ? QStringLiteral("-") : QString())
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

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
  const int64_t end =
      std::min<int64_t>(G.PixelToFrame(static_cast<int64_t>(G.ScrollPos) + W), Model.FrameCount());
  for (int64_t f = (G.PixelToFrame(G.ScrollPos) / S) * S; f < end; f += S) {
    const int32_t x = G.FrameX(static_cast<int32_t>(f));
    Canvas.MoveTo(x, B - 1);
    Canvas.LineTo(x, T);
    const QString number = QString::number(f);
    thread_local TDigitStrip digits;
    if (!digits.TextOut(Canvas, x, B + 5, number)) Canvas.TextOut(x, B + 5, number);
  }

  const bool analysed = Colors.ClassColors || Colors.IntervalBars || Colors.BitrateLine || Colors.QuantLane;
  const TGraphAnalysis* analysis =
      analysed && usedWidth > 0
          ? &GraphAnalysis(Model, TRangeIndex::WindowForRate(static_cast<double>(Model.Fps())))
          : nullptr;
  const bool difference = SeriesReplaceBars(Model);
  if (difference)
    PaintSeriesDifference(Canvas, Model, G, Colors, usedWidth);
  else
    PaintBars(Canvas, Model, G, Colors, analysis, usedWidth);
  if (analysis && Colors.BitrateLine && !difference) PaintBitrateLine(Canvas, Model, G, *analysis, usedWidth);
  if (analysis && Colors.QuantLane) PaintLane(Canvas, Model, G, Colors, *analysis, usedWidth);

  if (!difference) {
    Canvas.Pen.Color = Colors.Threshold;
    HorizontalLine(Canvas, G.ValueToY(Model.Threshold()), usedWidth);
    Canvas.Pen.Color = Colors.Average;
    HorizontalLine(Canvas, G.ValueToY(Model.AverageSize()), usedWidth);
  }
  if (const TVbvTrace* trace = usedWidth > 0 ? Model.VbvTrace() : nullptr)
    PaintVbvLine(Canvas, Model, G, *trace, *Model.Vbv(), usedWidth);
  PaintSeries(Canvas, Model, G, Colors, usedWidth);

  InvertSelection(Canvas, Model, G, Colors);
  InvertCursor(Canvas, Model, G, Colors);
}

int64_t FrameNumberStep(const TGraphModel& Model, const TGraphGeometry& G) {
  int digits = 1;
  for (int64_t f = std::max(0, Model.LastFrame()); f >= 10; f /= 10) ++digits;
  const int32_t spacing = std::max(32, (digits + 1) * DigitWidth());
  return TickStep(std::max<Extended>(
      1, static_cast<Extended>(Model.FrameCount()) * spacing / std::max(1, G.ScrollRange)));
}

int32_t LaneTop(const TGraphGeometry& G) { return G.BaselineY() + 22; }

void InvertSelection(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G,
                     const TGraphColors& Colors) {
  const int32_t left = G.FrameX(Model.SelStart()), right = G.FrameX(Model.SelEnd());
  Canvas.InvertRect(TRect{left, G.ValueToY(G.MaxFrameSize), right, G.BaselineY()});
  if (Colors.QuantLane) Canvas.InvertRect(TRect{left, LaneTop(G), right, LaneTop(G) + LaneRows});
}

void InvertCursor(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& G,
                  const TGraphColors& Colors) {
  const int32_t left = G.FrameX(Model.Cursor());
  Canvas.InvertRect(TRect{left, G.ValueToY(G.MaxFrameSize), left + 1, G.BaselineY()});
  if (Colors.QuantLane) Canvas.InvertRect(TRect{left, LaneTop(G), left + 1, LaneTop(G) + LaneRows});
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
