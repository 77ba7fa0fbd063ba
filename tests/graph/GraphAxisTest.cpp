// Display modes, the label step rule and the axis strip.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QToolButton>

#include "graph/DisplayModes.h"
#include "graph/GraphForm.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

TEST(TickStep, RoundsUpToOneTwoOrFiveTimesAPowerOfTen) {
  const std::pair<Extended, int32_t> cases[] = {
      {0.5L, 1},          {1, 1},           {1.0001L, 2},    {2.5L, 5},    {7, 10},
      {10.5L, 20},        {20, 20},         {20.5L, 50},     {23, 50},     {50, 50},
      {50.5L, 100},       {100, 100},       {100.5L, 200},   {101, 200},   {150, 200},
      {200, 200},         {200.5L, 500},    {999, 1000},     {1000, 1000}, {1000.5L, 2000},
      {4500, 5000},       {3316.06L, 5000}, {636.05L, 1000}, {32, 50},     {256, 500},
      {2e9L, 2000000000},
  };
  for (const auto& [x, step] : cases) EXPECT_EQ(TickStep(x), step) << static_cast<double>(x);
}

TEST(TickStep, IsAtLeastOneForAnyInput) {
  EXPECT_EQ(TickStep(0), 1);
  EXPECT_EQ(TickStep(-3), 1);
  EXPECT_EQ(TickStep(std::numeric_limits<Extended>::quiet_NaN()), 1);
  EXPECT_EQ(TickStep(1e30L), std::numeric_limits<int32_t>::max());
}

// Rows of the strip whose tick pixel (x = W - 2) has the Axes colour.
std::vector<int> TickRows(const QImage& Strip, TColor Axes) {
  std::vector<int> rows;
  for (int y = Strip.height() - 1; y >= 0; --y)
    if (Px(Strip, Strip.width() - 2, y) == Rgb(Axes)) rows.push_back(y);
  return rows;
}

struct AxisCase {
  const char* Name;
  bool Bitrate;
  std::vector<int> LabelRows;
};

class AxisLabels : public testing::TestWithParam<AxisCase> {};

// The strip at its design size, 50 x 679, for a file whose largest frame is 60000 bytes.
TEST_P(AxisLabels, StandAtTheirValuesAtTheDesignSize) {
  const AxisCase& c = GetParam();
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  TGraphColors colors = form.Colors();
  colors.Axes = clRed;
  colors.Text = clBlue;
  form.SetColors(colors);
  SetFrames(form, {{60000, 60000}, {100, 100}});
  if (c.Bitrate) form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
  const QImage& strip = form.AxisPicture();
  ASSERT_EQ(strip.size(), QSize(50, 679));
  EXPECT_EQ(TickRows(strip, clRed), c.LabelRows);
  // The axis runs along x = 49 from the baseline up to, not including, the plot top.
  EXPECT_EQ(Px(strip, 49, 629), Rgb(clRed));
  EXPECT_EQ(Px(strip, 49, 51), Rgb(clRed));
  EXPECT_EQ(Px(strip, 49, 50), Rgb(clWhite));
  EXPECT_EQ(Px(strip, 47, 629), Rgb(clWhite));
  // Each label's text ends left of x = 44 and sits on its row: ink just above the row, none below.
  for (int y : c.LabelRows) {
    int ink = 0;
    for (int yy = y - 15; yy < y; ++yy)
      for (int x = 0; x < 50; ++x)
        if (Px(strip, x, yy) != Rgb(clWhite) && x < 48) {
          EXPECT_LT(x, 44) << y;
          ++ink;
        }
    EXPECT_GT(ink, 0) << y;
  }
  for (int x = 0; x < 48; ++x) EXPECT_EQ(Px(strip, x, 629), Rgb(clWhite)) << x;
}

INSTANTIATE_TEST_SUITE_P(
    Graph, AxisLabels,
    testing::Values(AxisCase{"FrameSize", false, {629, 581, 533, 485, 436, 388, 340, 292, 243, 195, 147, 99}},
                    AxisCase{"Bitrate", true, {629, 579, 529, 479, 428, 378, 328, 277, 227, 177, 126, 76}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Rows of the plot in the Gridlines colour at x = 15, a column without bars or frame numbers.
std::vector<int> GridRows(TGraphForm& Form) {
  const QImage picture = Picture(Form);
  std::vector<int> rows;
  for (int y = picture.height() - 1; y >= 0; --y)
    if (Px(picture, 15, y) == Rgb(Form.Colors().Gridlines)) rows.push_back(y);
  return rows;
}

TEST(Gridlines, FollowTheModeAtFixedSpacing) {
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  // Frame 1 holds no bar higher than the baseline row; frame 0 sets the maximum.
  SetFrames(form, PeakThenZeros(60000));
  form.Model().SetThreshold(-1000000);
  form.Model().SetAverageSize(-1000000);
  EXPECT_EQ(GridRows(form), (std::vector<int>{629, 533, 436, 340, 243, 147, 50}));
  form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
  EXPECT_EQ(GridRows(form), (std::vector<int>{629, 579, 529, 479, 428, 378, 328, 277, 227, 177, 126, 76}));
  // A new frame rate moves the bitrate lines: at 25 fps 1000 kbps are 5000 bytes.
  form.Model().SetFps(25);
  form.RedrawAxis();
  EXPECT_EQ(GridRows(form).at(1), 629 - 5000 * 579 / 60000);
}

TEST(Gridlines, AVeryHighFrameRateFillsThePlotWithoutStalling) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, PeakThenZeros(60000));
  form.Model().SetThreshold(-1000000);
  form.Model().SetAverageSize(-1000000);
  form.Model().SetFps(1e12L);
  form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
  // Lines every few bytes: every row from the baseline to the plot top.
  std::vector<int> all;
  for (int y = 250; y >= 50; --y) all.push_back(y);
  EXPECT_EQ(GridRows(form), all);
}

// Frames of a megabyte and more: the gridlines keep the labels' own step instead of one line
// every 10000 bytes, in both modes, and the strip widens so that every label shows whole.
TEST(Gridlines, AreNoDenserThanTheLabelsOnFilesWithMegabyteFrames) {
  for (bool bitrate : {false, true}) {
    TGraphForm form;
    SetPlotSize(form, 600, 679);
    SetFrames(form, PeakThenZeros(2000000));
    form.Model().SetThreshold(-1000000);
    form.Model().SetAverageSize(-1000000);
    if (bitrate) form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
    QCoreApplication::processEvents();
    // Raw intervals 110535 bytes (step 200000) and 21215 kbps (step 50000): every label row has
    // its gridline, and no gridline stands between two labels.
    std::vector<int> ticks = TickRows(form.AxisPicture(), form.Colors().Axes);
    std::vector<int> grid = GridRows(form);
    ASSERT_FALSE(ticks.empty()) << bitrate;
    EXPECT_EQ(std::vector<int>(grid.begin(), grid.begin() + static_cast<long>(ticks.size())), ticks) << bitrate;
    EXPECT_LE(grid.size(), ticks.size() + 1) << bitrate;
  }
}

struct GridStepCase {
  const char* Name;
  bool Bitrate;
  int32_t MaxSize;
  int64_t Step;  // bytes, or kbps in the bitrate mode
  int Lines;
};

void PrintTo(const GridStepCase& c, std::ostream* os) { *os << c.Name; }

class GridStep : public testing::TestWithParam<GridStepCase> {};

// At the design height (plot 579 rows, 23.976 fps) the lines keep their own step while they
// stand three rows apart or more, and take the labels' step only below that: a file whose
// largest frame is 100,000 bytes keeps every 1000 kbps line.
TEST_P(GridStep, FixedSpacingUnlessCloserThanThreeRows) {
  const GridStepCase& c = GetParam();
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  SetFrames(form, PeakThenZeros(c.MaxSize));
  form.Model().SetThreshold(-1000000);
  form.Model().SetAverageSize(-1000000);
  if (c.Bitrate) form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
  QCoreApplication::processEvents();
  const TGraphGeometry geometry = form.Geometry();
  ASSERT_EQ(geometry.PlotHeight(), 579);
  std::vector<int> expected;
  for (int i = 0; i < c.Lines; ++i) {
    const int64_t value = c.Bitrate ? geometry.KbpsToBytes(static_cast<Extended>(i * c.Step)) : i * c.Step;
    expected.push_back(geometry.ValueToY(value));
  }
  EXPECT_EQ(GridRows(form), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Graph, GridStep,
    testing::Values(
        // 1000 kbps are 5213.6 bytes: 30 rows apart.
        GridStepCase{"BitrateAHundredKilobytes", true, 100000, 1000, 20},
        GridStepCase{"BitrateThreeHundredKilobytes", true, 300000, 1000, 58},
        // 1000 kbps are 2.74 rows: the labels' step of 20000 kbps.
        GridStepCase{"BitrateBelowThreeRows", true, 1100000, 20000, 11},
        // 10000 bytes are 3.05 rows.
        GridStepCase{"FrameSizeJustThreeRowsApart", false, 1900000, 10000, 191},
        // 10000 bytes are 2.9 rows: the labels' step of 200000 bytes.
        GridStepCase{"FrameSizeBelowThreeRows", false, 2000000, 200000, 11}),
    [](const auto& info) { return std::string(info.param.Name); });

// A label's ink lies within the strip and left of its right edge less 6 pixels; nothing of it
// is cut at the strip's left edge.
TEST(AxisStrip, WidensForLabelsOfSixAndMoreDigitsAndKeepsFiftyOtherwise) {
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  SetFrames(form, PeakThenZeros(60000));
  EXPECT_EQ(form.AxisPicture().width(), 50);
  SetFrames(form, PeakThenZeros(1500000));
  QCoreApplication::processEvents();
  const QImage& strip = form.AxisPicture();
  const int w = strip.width();
  ASSERT_GT(w, 50);
  EXPECT_EQ(AxisHeight(form), 679);
  EXPECT_EQ(Control(form, "AxisImage")->width(), w);
  // Labels every 100000 bytes; "1400000" is the widest. Column 0 holds no ink, the label rows do.
  for (int y = 0; y < strip.height(); ++y) EXPECT_EQ(Px(strip, 0, y), Rgb(clWhite)) << y;
  int ink = 0;
  for (int y = 0; y < strip.height(); ++y)
    for (int x = 0; x < w - 6; ++x) ink += Px(strip, x, y) != Rgb(clWhite);
  EXPECT_GT(ink, 0);
  for (int y = 0; y < strip.height(); ++y)
    for (int x = w - 6; x < w - 2; ++x) EXPECT_EQ(Px(strip, x, y), Rgb(clWhite)) << x << "," << y;
  // The plot moves right by the widening and keeps its pixels; a smaller file narrows it again.
  SetFrames(form, PeakThenZeros(60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(form.AxisPicture().width(), 50);
  EXPECT_EQ(Control(form, "AxisImage")->width(), 50);
}

// In a strip of 100 pixels or less the plot height is 0 or negative: both modes draw their
// gridlines where the geometry puts them, on and below the baseline.
TEST(Gridlines, BothModesDrawThemInAStripUnderOneHundredPixels) {
  for (bool bitrate : {false, true}) {
    TGraphForm form;
    SetPlotSize(form, 600, 90);
    ASSERT_EQ(AxisHeight(form), 90);
    SetFrames(form, PeakThenZeros(60000));
    form.Model().SetThreshold(-1000000);
    form.Model().SetAverageSize(-1000000);
    if (bitrate) form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
    // Plot height -10: a value v lies v x 10 div 60000 rows below the baseline at 40.
    std::vector<int> expected;
    if (bitrate) {
      for (int k = 11000; k >= 0; k -= 1000) {
        const int row = 40 + form.Geometry().KbpsToBytes(k) * 10 / 60000;
        if (expected.empty() || expected.back() != row) expected.push_back(row);
      }
    } else {
      for (int v = 60000; v >= 0; v -= 10000) expected.push_back(40 + v * 10 / 60000);
    }
    EXPECT_EQ(GridRows(form), expected) << bitrate;
    EXPECT_GT(expected.size(), 5u);
  }
}

TEST(AxisLabels, StopBelowTheMaximumWhileGridlinesReachIt) {
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  SetFrames(form, PeakThenZeros(50000));
  form.Model().SetThreshold(-1000000);
  form.Model().SetAverageSize(-1000000);
  // Raw interval 50000 x 32 / 579 = 2763.4: step 5000, labels 0 ... 45000.
  const std::vector<int> ticks = TickRows(form.AxisPicture(), form.Colors().Axes);
  ASSERT_EQ(ticks.size(), 10u);
  EXPECT_EQ(ticks.back(), 629 - 45000 * 579 / 50000);
  EXPECT_EQ(GridRows(form).back(), 50);
}

TEST(AxisLabels, BeforeAnyLoadOneLabelAndOneGridlineAtZero) {
  for (bool bitrate : {false, true}) {
    TGraphForm form;
    SetPlotSize(form, 600, 679);
    if (bitrate) form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
    form.RedrawAxis();
    EXPECT_EQ(TickRows(form.AxisPicture(), form.Colors().Axes), std::vector<int>{629}) << bitrate;
  }
}

struct NoLabelCase {
  const char* Name;
  int AxisHeight;
  Extended Fps;
  bool Bitrate;
};

class NoLabels : public testing::TestWithParam<NoLabelCase> {};

// A strip of 100 pixels or less, or a frame rate of 0 or less in the bitrate mode: background
// and axis line only.
TEST_P(NoLabels, OnlyBackgroundAndAxis) {
  const NoLabelCase& c = GetParam();
  TGraphForm form;
  SetPlotSize(form, 600, c.AxisHeight);
  ASSERT_EQ(AxisHeight(form), c.AxisHeight);
  TGraphColors colors = form.Colors();
  colors.Axes = clRed;
  form.SetColors(colors);
  SetFrames(form, {{60000, 60000}});
  form.Model().SetFps(c.Fps);
  if (c.Bitrate) form.BitrateModeButtonClick(Control<QToolButton>(form, "BitrateModeButton"));
  form.RedrawAxis();
  const QImage& strip = form.AxisPicture();
  for (int y = 0; y < strip.height(); ++y)
    for (int x = 0; x < 49; ++x) ASSERT_EQ(Px(strip, x, y), Rgb(clWhite)) << x << "," << y;
  Picture(form);
}

INSTANTIATE_TEST_SUITE_P(Graph, NoLabels,
                         testing::Values(NoLabelCase{"SmallStripFrameSize", 100, 23.976L, false},
                                         NoLabelCase{"SmallStripBitrate", 90, 23.976L, true},
                                         NoLabelCase{"ZeroFps", 679, 0, true},
                                         NoLabelCase{"NegativeFps", 679, -25, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DisplayMode, ButtonsSwitchTheModeAndRedrawEvenWhenCurrent) {
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  SetFrames(form, {{60000, 60000}});
  EXPECT_EQ(form.DisplayMode(), DisplayFrameSize);
  EXPECT_TRUE(Control<QToolButton>(form, "FrameSizeModeButton")->isChecked());
  Control<QToolButton>(form, "BitrateModeButton")->click();
  EXPECT_EQ(form.DisplayMode(), DisplayBitrate);
  EXPECT_TRUE(Control<QToolButton>(form, "BitrateModeButton")->isChecked());
  EXPECT_FALSE(Control<QToolButton>(form, "FrameSizeModeButton")->isChecked());
  Picture(form);
  const int paints = form.Surface()->PaintCount();
  // A new background shows only once the strip is drawn again.
  TGraphColors colors = form.Colors();
  colors.Background = clLime;
  form.SetColors(colors);
  ASSERT_EQ(Px(form.AxisPicture(), 0, 0), Rgb(clWhite));
  Control<QToolButton>(form, "BitrateModeButton")->click();
  EXPECT_TRUE(Control<QToolButton>(form, "BitrateModeButton")->isChecked());
  EXPECT_EQ(Px(form.AxisPicture(), 0, 0), Rgb(clLime));
  Picture(form);
  EXPECT_EQ(form.Surface()->PaintCount(), paints + 1);
  Control<QToolButton>(form, "FrameSizeModeButton")->click();
  EXPECT_EQ(form.DisplayMode(), DisplayFrameSize);
}

}  // namespace
