// The painting options, checked pixel by pixel on pictures painted without a window from
// small hand-made frame sets whose columns are known.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "graph/GraphAnalysis.h"
#include "graph/GraphModel.h"
#include "graph/GraphPainter.h"
#include "options/GraphColors.h"
#include "platform/Canvas.h"
#include "stats/StatsSource.h"
#include "tests/tools/Fixtures.h"

namespace {

struct TFrame {
  char Type;
  int32_t Length;
  int32_t Filtered = 0;
  int32_t Quant = 0;
  int32_t Intra = 0, Inter = 0, Skipped = 0;
  int32_t Hundredths = 0;  // the quantizer as a log writes it, in hundredths
};

// A plot 300 rows high: baseline 250, plot top 50, 1000 bytes over 200 pixels (v / 5 pixels).
constexpr int B = 250;

void Load(TGraphModel& Model, const std::vector<TFrame>& Frames) {
  std::vector<TFrameInfo> records;
  int64_t total = 0;
  for (const TFrame& f : Frames) {
    TFrameInfo info;
    info.FrameType = f.Type;
    info.Length = f.Length;
    info.FilteredLength = f.Filtered;
    info.Quant = f.Quant;
    info.QuantHundredths = static_cast<int16_t>(f.Hundredths);
    info.KBlocks = f.Intra;
    info.MBlocks = f.Inter;
    info.UBlocks = f.Skipped;
    records.push_back(info);
    total += f.Length;
  }
  Model.Assign(std::move(records), 1000, total, 0);
  Model.SetThreshold(0);
  Model.SetCursor(-100);
}

TGraphGeometry Geometry(const TGraphModel& Model, int32_t Zoom, int32_t Width = 200) {
  TGraphGeometry g;
  g.ViewWidth = Width;
  g.ViewHeight = 300;
  g.StripHeight = 300;
  g.Zoom = Zoom;
  g.MaxFrameSize = 1000;
  g.Fps = Model.Fps();
  g.ScrollRange = g.FrameToPixel(Model.FrameCount());
  return g;
}

QImage Paint(const TGraphModel& Model, int32_t Zoom, const TGraphColors& Colors, int32_t Width = 200) {
  QImage picture(Width, 300, QImage::Format_RGB32);
  TCanvas canvas(picture);
  PaintPlot(canvas, Model, Geometry(Model, Zoom, Width), Colors, *DisplayFrameSize);
  return picture;
}

QRgb Px(const QImage& Picture, int x, int y) { return Picture.pixel(x, y) | 0xFF000000u; }
QRgb Rgb(TColor Color) { return ColorToRgb(Color) | 0xFF000000u; }

TGraphColors ClassColours() {
  TGraphColors colors;
  colors.ClassColors = true;
  colors.IFrameColor = 0x0000C0;
  colors.PFrameColor = 0xC00000;
  colors.BFrameColor = 0x00C000;
  colors.OtherFrameColor = 0x808000;
  return colors;
}

// Four columns of four frames: the largest frame of each (the first of the largest size) has
// another class; the smoothed bars stand above the data bars.
const std::vector<TFrame> Mixed = {
    {'p', 100, 900}, {'I', 500, 900}, {'b', 300, 900}, {'p', 500, 900},  // I: the first 500
    {'b', 200, 900}, {'B', 600, 900}, {'p', 100, 900}, {'s', 50, 900},   // B
    {'p', 10, 900},  {'i', 20, 900},  {'x', 90, 900},  {'b', 80, 900},   // other
    {'b', 100, 900}, {'P', 700, 900}, {'i', 700, 900}, {'p', 100, 900},  // P
};

struct TClassCase {
  int Column;
  TColor TGraphColors::*Color;
  int Height;  // the column's mean in pixels
};

class ColumnClass : public testing::TestWithParam<TClassCase> {};

TEST_P(ColumnClass, TakesTheColourOfItsLargestFrame) {
  TGraphModel model;
  Load(model, Mixed);
  const TGraphColors colors = ClassColours();
  const QImage on = Paint(model, 4, colors);
  const QImage off = Paint(model, 4, TGraphColors());
  const TClassCase& c = GetParam();
  for (const int y : {B - 1, B - c.Height + 1}) {
    EXPECT_EQ(Px(on, c.Column, y), Rgb(colors.*c.Color)) << y;
    EXPECT_EQ(Px(off, c.Column, y), Rgb(clBlack)) << y;
  }
  // Above the data bar the smoothed bar keeps its colour.
  EXPECT_EQ(Px(on, c.Column, B - c.Height), Rgb(clTeal));
  EXPECT_EQ(Px(on, c.Column, B - 179), Rgb(clTeal));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnClass,
                         testing::Values(TClassCase{0, &TGraphColors::IFrameColor, 350 / 5},
                                         TClassCase{1, &TGraphColors::BFrameColor, 237 / 5},
                                         TClassCase{2, &TGraphColors::OtherFrameColor, 50 / 5},
                                         TClassCase{3, &TGraphColors::PFrameColor, 400 / 5}));

// Over many blocks the largest frame is found at every zoom, wherever it lies in its column.
TEST(GraphAnalysis, LargestClassOverBlocksMatchesAScan) {
  TGraphModel model;
  std::vector<TFrame> frames;
  for (int i = 0; i < 5000; ++i) frames.push_back({"ipbs"[(i * 7) % 4], (i * 7919) % 1009});
  Load(model, frames);
  const TGraphAnalysis& analysis = GraphAnalysis(model, 24);
  for (const int64_t zoom : {1, 3, 16, 17, 100, 999, 5000})
    for (int64_t lo = 0; lo + zoom <= 5000; lo += zoom + 13) {
      int64_t best = lo;
      for (int64_t f = lo; f < lo + zoom; ++f)
        if (frames[f].Length > frames[best].Length) best = f;
      ASSERT_EQ(analysis.LargestClass(lo, lo + zoom), FrameClassOf(frames[best].Type)) << lo << " +" << zoom;
    }
}

TEST(GraphAnalysis, LaneStacksTheBlockMixUnderTheQuantizerAndTakesTheCursor) {
  TGraphModel model;
  std::vector<TFrame> frames(100, TFrame{'p', 100, 0, 30, 0, 0, 60});
  // Two columns alike, so that the second's quantizer line is one row (the line reaches each
  // column's row from the row of the column before it).
  frames[40] = frames[41] = {'p', 100, 0, 15, 10, 20, 30};
  // Frame 0's quantizer 0 starts the scale at 0.
  frames[0].Quant = 0;
  Load(model, frames);
  TGraphColors colors;
  colors.QuantLane = true;
  colors.Text = clNavy;
  const int bottom = LaneTop(Geometry(model, 1)) + LaneRows;
  EXPECT_EQ(bottom, B + 49);
  QImage p = Paint(model, 1, colors);
  // 27 rows: intra 10/60 of them (4), inter up to 30/60 (13), skipped the rest.
  EXPECT_EQ(Px(p, 41, bottom - 1), Rgb(LaneIntraColor));
  EXPECT_EQ(Px(p, 41, bottom - 4), Rgb(LaneIntraColor));
  EXPECT_EQ(Px(p, 41, bottom - 5), Rgb(LaneInterColor));
  EXPECT_EQ(Px(p, 41, bottom - 12), Rgb(LaneInterColor));
  EXPECT_EQ(Px(p, 41, bottom - 27), Rgb(LaneSkippedColor));
  EXPECT_EQ(Px(p, 41, bottom), Rgb(clWhite));
  // Quantizer 15 on the file's 0 to 30: 13 of the 26 steps up; 30 at the top row.
  EXPECT_EQ(Px(p, 41, bottom - 1 - 13), Rgb(clNavy));
  EXPECT_EQ(Px(p, 41, bottom - 1 - 14), Rgb(LaneSkippedColor));
  EXPECT_EQ(Px(p, 60, bottom - 27), Rgb(clNavy));
  EXPECT_EQ(Px(p, 60, bottom - 14), Rgb(LaneSkippedColor));
  // The cursor's column is inverted in the lane as in the plot.
  model.SetCursor(60);
  p = Paint(model, 1, colors);
  EXPECT_EQ(Px(p, 60, bottom - 14), Rgb(LaneSkippedColor) ^ 0xFFFFFFu);
  EXPECT_EQ(Px(p, 60, B - 1), Rgb(clBlack) ^ 0xFFFFFFu);
}

// An FFmpeg log of the current form (no skipcount) tells no block mix: the lane shows its
// quantizer alone; the same rows with skipcount stack their mix.
TEST(GraphAnalysis, LaneShowsNoMixWhereTheLogTellsNone) {
  for (const bool skipcount : {true, false}) {
    std::string rows;
    for (int i = 0; i < 100; ++i)
      rows += "in:" + std::to_string(i) + " out:" + std::to_string(i) + " type:" + (i % 10 ? "2" : "1") +
              " q:236 itex:800 ptex:0 mv:0 misc:0 fcode:1 bcode:1 mc-var:0 var:0 icount:" +
              (i % 10 ? "10" : "60") + (skipcount ? " skipcount:30" : "") + " hbits:0;\n";
    TGraphModel model;
    model.LoadStats(TStatsText{rows, {}}, nullptr);
    ASSERT_EQ(model.FrameCount(), 100);
    ASSERT_EQ(model.Layout().HasSkippedBlocks, skipcount);
    TGraphColors colors;
    colors.QuantLane = true;
    const int bottom = LaneTop(Geometry(model, 1)) + LaneRows;
    const QImage p = Paint(model, 1, colors);
    EXPECT_EQ(Px(p, 41, bottom - 1), skipcount ? Rgb(LaneIntraColor) : Rgb(clWhite)) << skipcount;
    EXPECT_EQ(Px(p, 41, bottom - 26), skipcount ? Rgb(LaneSkippedColor) : Rgb(clWhite)) << skipcount;
  }
}

struct TLaneScaleCase {
  const char* Name;
  int32_t Base, Low, High;           // the quantizer of most frames, of frames 60 to 69, of frames 80 to 89
  bool Hundredths;                   // written in hundredths, as a log writes them
  int32_t BaseRow, LowRow, HighRow;  // rows above the lane's bottom row
};
void PrintTo(const TLaneScaleCase& c, std::ostream* os) { *os << c.Name; }

class LaneScale : public testing::TestWithParam<TLaneScaleCase> {};

// The line's scale runs from the smallest quantizer of the file (the bottom row) to the
// largest (the top row, 26 rows up), so a change of 2 in 20 to 24 moves it 13 rows.
TEST_P(LaneScale, RunsFromTheSmallestQuantizerToTheLargest) {
  const TLaneScaleCase& c = GetParam();
  auto frame = [&](int32_t q) {
    return c.Hundredths ? TFrame{'p', 100, 0, (q + 50) / 100, 0, 0, 60, q} : TFrame{'p', 100, 0, q, 0, 0, 60};
  };
  // Clear of the labels at the lane's left end.
  std::vector<TFrame> frames(150, frame(c.Base));
  for (int i = 60; i < 70; ++i) frames[static_cast<size_t>(i)] = frame(c.Low);
  for (int i = 80; i < 90; ++i) frames[static_cast<size_t>(i)] = frame(c.High);
  TGraphModel model;
  Load(model, frames);
  TGraphColors colors;
  colors.QuantLane = true;
  colors.Text = clNavy;
  const int bottom = LaneTop(Geometry(model, 1)) + LaneRows;
  const QImage p = Paint(model, 1, colors);
  for (const auto& [x, row] : {std::pair{120, c.BaseRow}, {65, c.LowRow}, {85, c.HighRow}}) {
    EXPECT_EQ(Px(p, x, bottom - 1 - row), Rgb(clNavy)) << x;
    for (int y = bottom - LaneRows; y < bottom; ++y)
      if (y != bottom - 1 - row) {
        EXPECT_NE(Px(p, x, y), Rgb(clNavy)) << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LaneScale,
                         testing::Values(TLaneScaleCase{"Whole", 22, 20, 24, false, 13, 0, 26},
                                         TLaneScaleCase{"Hundredths", 2150, 2025, 2275, true, 13, 0, 26},
                                         TLaneScaleCase{"OffCentre", 21, 20, 24, false, 6, 0, 26},
                                         TLaneScaleCase{"OneQuantizerInTheMiddle", 30, 30, 30, false, 13, 13,
                                                        13}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Pixels of Colour in the lane's rows from column Left up to Right.
int LanePixels(const QImage& P, int Top, int Left, int Right, TColor Colour) {
  int n = 0;
  for (int y = Top; y < Top + LaneRows; ++y)
    for (int x = Left; x < Right; ++x) n += Px(P, x, y) == Rgb(Colour);
  return n;
}

// The smallest and the largest quantizer are written at the lane's left end (one of them for a
// file of one quantizer), and a legend of the three bands and the line stands in its right
// corner where the view is wide enough for it.
TEST(GraphAnalysis, LaneWritesItsScaleAndItsLegend) {
  TGraphColors colors;
  colors.QuantLane = true;
  colors.Text = clNavy;
  std::vector<TFrame> frames(100, TFrame{'p', 100, 0, 22, 10, 20, 30});
  frames[50].Quant = 20;
  frames[51].Quant = 24;
  TGraphModel model;
  Load(model, frames);
  const int top = LaneTop(Geometry(model, 1));
  const QImage wide = Paint(model, 1, colors, 800);
  // The labels' dark ink (the bands are light): "Q 24" on the top rows, "Q 20" on the bottom
  // rows of the lane's left end; the line passes between them, on the middle row.
  auto dark = [](const QImage& P, int x, int y) { return qGray(P.pixel(x, y)) < 128; };
  int upper = 0, lower = 0;
  for (int x = 2; x < 36; ++x)
    for (int y = 0; y < LaneRows / 2; ++y) {
      upper += dark(wide, x, top + y);
      lower += dark(wide, x, top + LaneRows - 1 - y);
    }
  EXPECT_GT(upper, 15);
  EXPECT_GT(lower, 15);
  // Beyond the file's 100 columns the lane is empty but for the legend at the right.
  for (const TColor band : {LaneIntraColor, LaneInterColor, LaneSkippedColor}) {
    EXPECT_EQ(LanePixels(wide, top, 100, 500, band), 0);
    EXPECT_GE(LanePixels(wide, top, 500, 800, band), 64) << band;  // an 8 x 8 swatch
  }
  EXPECT_GT(LanePixels(wide, top, 500, 800, clNavy), 100);  // the names and the line's stroke
  // A view too narrow for it has no legend; the lane's bands still show.
  const QImage narrow = Paint(model, 1, colors, 200);
  EXPECT_EQ(LanePixels(narrow, top, 100, 200, clNavy), 0);
  EXPECT_GT(LanePixels(narrow, top, 40, 100, LaneIntraColor), 0);
  // One quantizer: one label, on the top rows.
  frames[50].Quant = frames[51].Quant = 22;
  Load(model, frames);
  const QImage single = Paint(model, 1, colors, 800);
  int singleLower = 0;
  for (int x = 2; x < 36; ++x)
    for (int y = 0; y < LaneRows / 2; ++y) singleLower += dark(single, x, top + LaneRows - 1 - y);
  EXPECT_EQ(singleLower, 0);
}

// The bytes a frame of the second around Frame: Window frames from Window / 2 before it, held
// inside the file at both ends (a shorter file is one window).
int32_t SurroundingMean(const std::vector<TFrame>& Frames, int64_t Frame, int64_t Window) {
  const int64_t count = static_cast<int64_t>(Frames.size());
  int64_t from = Frame - Window / 2;
  if (from + Window > count) from = count - Window;
  if (from < 0) from = 0;
  const int64_t to = std::min<int64_t>(count, from + Window);
  int64_t sum = 0;
  for (int64_t f = from; f < to; ++f) sum += Frames[f].Length;
  return static_cast<int32_t>(sum / (to - from));
}

// Every column of a short file, within a block, from its start, up to its end, across blocks
// and in the file's last, partial block, on lengths of few values: the column takes the class
// of its earliest largest frame, and the peak second of a scan.
TEST(GraphAnalysis, EveryColumnOfAShortFileMatchesAScan) {
  TGraphModel model;
  std::vector<TFrame> frames;
  for (int i = 0; i < 77; ++i) frames.push_back({"ipbs"[(i * 5) % 4], 100 + 300 * ((i * 11) % 3)});
  Load(model, frames);
  const TGraphAnalysis& analysis = GraphAnalysis(model, 7);
  for (int64_t lo = 0; lo < 77; ++lo)
    for (int64_t hi = lo + 1; hi <= 77; ++hi) {
      int64_t best = lo;
      int32_t peak = 0;
      for (int64_t f = lo; f < hi; ++f) {
        if (frames[f].Length > frames[best].Length) best = f;
        peak = std::max(peak, SurroundingMean(frames, f, 7));
      }
      ASSERT_EQ(analysis.LargestClass(lo, hi), FrameClassOf(frames[best].Type)) << lo << " " << hi;
      ASSERT_EQ(analysis.PeakSecond(lo, hi), peak) << lo << " " << hi;
    }
}

// Over many blocks the peak second is found at every zoom, at the file's ends too.
TEST(GraphAnalysis, PeakSecondOverBlocksMatchesAScan) {
  TGraphModel model;
  std::vector<TFrame> frames;
  for (int i = 0; i < 3000; ++i) frames.push_back({'p', (i * 7919) % 1009 + (i % 500 == 0 ? 5000 : 0)});
  Load(model, frames);
  const TGraphAnalysis& analysis = GraphAnalysis(model, 25);
  for (const int64_t zoom : {1, 5, 16, 31, 100, 3000})
    for (int64_t lo = 0; lo + zoom <= 3000; lo += zoom + 7) {
      int32_t peak = 0;
      for (int64_t f = lo; f < lo + zoom; ++f) peak = std::max(peak, SurroundingMean(frames, f, 25));
      ASSERT_EQ(analysis.PeakSecond(lo, lo + zoom), peak) << lo << " +" << zoom;
    }
}

struct TLineCase {
  int32_t Zoom;
  int Column;
};

class BitrateLine : public testing::TestWithParam<TLineCase> {};

TEST_P(BitrateLine, StandsAtTheColumnsPeakSecond) {
  TGraphModel model;
  std::vector<TFrame> frames;
  for (int i = 0; i < 120; ++i) frames.push_back({'p', i == 50 ? 900 : 100 + 5 * (i % 7)});
  Load(model, frames);
  model.SetFps(10);
  TGraphColors colors;
  colors.BitrateLine = true;
  const QImage p = Paint(model, GetParam().Zoom, colors);
  const int64_t lo = int64_t{GetParam().Column} * GetParam().Zoom;
  int32_t peak = 0;
  for (int64_t f = lo; f < lo + GetParam().Zoom; ++f) peak = std::max(peak, SurroundingMean(frames, f, 10));
  const int y = Geometry(model, 1).ValueToY(peak);
  EXPECT_EQ(Px(p, GetParam().Column, y), Rgb(BitrateLineColor));
  const QImage off = Paint(model, GetParam().Zoom, TGraphColors());
  EXPECT_NE(Px(off, GetParam().Column, y), Rgb(BitrateLineColor));
}

INSTANTIATE_TEST_SUITE_P(Cases, BitrateLine,
                         testing::Values(TLineCase{1, 0}, TLineCase{1, 46}, TLineCase{1, 50},
                                         TLineCase{1, 119}, TLineCase{4, 11}, TLineCase{4, 13},
                                         TLineCase{30, 1}, TLineCase{30, 3}));

TEST(GraphAnalysis, IntervalBarsAreFlatAcrossEachInterval) {
  TGraphModel model;
  // Before the first keyframe, an interval of its own; then intervals of 4 and 2 frames.
  Load(model, {{'p', 55}, {'I', 420}, {'p', 100}, {'b', 110}, {'p', 210}, {'i', 610}, {'p', 50}});
  TGraphColors colors;
  colors.IntervalBars = true;
  const QImage p = Paint(model, 1, colors);
  const int heights[] = {11, 42, 42, 42, 42, 66, 66};
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(Px(p, x, B - heights[x] + 1), Rgb(clBlack)) << x;
    // Column 0 holds the tick of frame 0 above its bar.
    EXPECT_EQ(Px(p, x, B - heights[x]), Rgb(x == 0 ? clSilver : clWhite)) << x;
  }
}

TEST(GraphAnalysis, EveryOptionOffPaintsAsWithout) {
  TGraphColors colors;
  EXPECT_FALSE(colors.ClassColors);
  EXPECT_FALSE(colors.QuantLane);
  EXPECT_FALSE(colors.BitrateLine);
  EXPECT_FALSE(colors.IntervalBars);
}

// An x264 log of 150 frames at q 30.00 with aq 20.00, but 25.00 for frames 80 to 89.
std::string AqLog() {
  std::string rows = "#options: fps=25/1\n";
  for (int i = 0; i < 150; ++i)
    rows += "in:" + std::to_string(i) + " out:" + std::to_string(i) + " type:" + (i ? "P" : "I") +
            " q:30.00 aq:" + (i >= 80 && i < 90 ? "25.00" : "20.00") +
            " tex:800 mv:0 misc:0 imb:10 pmb:20 smb:30 d:- ref:0 ;\n";
  return rows;
}

// With the option on, aq is a second line on a scale from the smaller of the two to the larger
// (q 30 at the top row, aq 20 at the bottom, 25 in the middle), named in the legend; off, the
// lane is that of q alone (one quantizer: its line in the middle) with no aq anywhere.
TEST(GraphAnalysis, LaneShowsAqAsASecondLine) {
  TGraphModel model;
  model.LoadStats(TStatsText{AqLog(), {}}, nullptr);
  ASSERT_EQ(model.FrameCount(), 150);
  TGraphColors colors;
  colors.QuantLane = true;
  colors.Text = clNavy;
  const int bottom = LaneTop(Geometry(model, 1)) + LaneRows;
  const QImage off = Paint(model, 1, colors);
  EXPECT_EQ(Px(off, 120, bottom - 1 - 13), Rgb(clNavy));
  EXPECT_EQ(LanePixels(off, bottom - LaneRows, 0, 200, LaneAqColor), 0);
  colors.QuantLaneAq = true;
  const QImage on = Paint(model, 1, colors, 900);
  for (const auto& [x, qRow, aqRow] : {std::tuple{120, 26, 0}, {85, 26, 13}}) {
    EXPECT_EQ(Px(on, x, bottom - 1 - qRow), Rgb(clNavy)) << x;
    EXPECT_EQ(Px(on, x, bottom - 1 - aqRow), Rgb(LaneAqColor)) << x;
    EXPECT_EQ(LanePixels(on, bottom - LaneRows, x, x + 1, LaneAqColor), 1) << x;
  }
  // The legend at the right end holds the aq stroke too.
  EXPECT_GT(LanePixels(on, bottom - LaneRows, 300, 900, LaneAqColor), 0);
}

std::string WithoutKeptColumns(const std::string& log) {
  return std::regex_replace(std::regex_replace(log, std::regex(" (aq|q-aq|q-noVbv|q-Rceq|sc):[^ ]*"), ""),
                            std::regex(" ref:[^;\n]*;"), " ;");
}

// With the option off every picture is as before: a log paints as the same log without the
// kept columns; with it on, a file that keeps no aq (FFmpeg's, XviD's) paints as with it off.
TEST(GraphAnalysis, LaneWithoutAqPaintsAsBefore) {
  for (const char* name : {"log_x264-0.log", "kept_x265.log", "log_mpeg4_bf-0.log", "bframes.pass"}) {
    std::ifstream in(FixturePath(name).toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    TGraphModel model, plain;
    model.LoadStats(TStatsText{bytes.str(), {}}, nullptr);
    plain.LoadStats(TStatsText{WithoutKeptColumns(bytes.str()), {}}, nullptr);
    ASSERT_GT(model.FrameCount(), 0) << name;
    const bool keepsAq = model.Layout().KeptColumn("aq") || model.Layout().KeptColumn("q-aq");
    EXPECT_EQ(keepsAq, std::string(name).find("log_mpeg4") == std::string::npos &&
                           std::string(name).find(".pass") == std::string::npos);
    for (const bool classColors : {false, true}) {
      TGraphColors colors;
      colors.QuantLane = true;
      colors.ClassColors = classColors;
      const QImage off = Paint(model, 1, colors, 400);
      EXPECT_EQ(off, Paint(plain, 1, colors, 400)) << name;
      colors.QuantLaneAq = true;
      EXPECT_EQ(Paint(model, 1, colors, 400) == off, !keepsAq) << name;
    }
  }
}

}  // namespace
