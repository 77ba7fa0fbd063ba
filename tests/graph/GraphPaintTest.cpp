// Painting of the plot, checked pixel by pixel on the surface's picture.

#include <gtest/gtest.h>

#include "graph/GraphForm.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

// A 600 x 300 plot (baseline 250, plot top 50, 200 pixels for 1000 bytes: a byte value v is
// v / 5 pixels high) of 200 frames at zoom 1, with eight distinct colours.
class SmallPlot : public testing::Test {
protected:
  void SetUp() override {
    SetPlotSize(Form, 600, 300);
    TGraphColors colors = Form.Colors();
    colors.Axes = clMaroon;
    colors.Text = clBlue;
    colors.Data = clGreen;
    Form.SetColors(colors);
    std::vector<TFrameSpec> frames(200, TFrameSpec{0, 0});
    frames[0] = {1000, 1000};
    frames[3] = {500, 800};
    frames[4] = {800, 200};
    frames[50] = {100, 100};
    frames[60] = {1000, 0};
    SetFrames(Form, frames);
    Form.Model().SetThreshold(900);
    Form.Model().SetAverageSize(600);
    Form.Model().SetCursor(199);
  }

  static constexpr int B = 250, T = 50;
  TGraphForm Form;
};

TEST_F(SmallPlot, BarsRiseFromTheBaselineWithTheSmoothedBarBehind) {
  const QImage p = Picture(Form);
  // Frame 3: data 100 pixels (rows 151 ... 250), smoothed 160 pixels shows above it (91 ... 150).
  EXPECT_EQ(Px(p, 3, B), Rgb(clGreen));
  EXPECT_EQ(Px(p, 3, 151), Rgb(clGreen));
  EXPECT_EQ(Px(p, 3, 150), Rgb(clTeal));
  EXPECT_EQ(Px(p, 3, 91), Rgb(clTeal));
  EXPECT_EQ(Px(p, 3, 90), Rgb(clWhite));
  // Frame 4: the smoothed bar is lower and hidden behind the data bar.
  EXPECT_EQ(Px(p, 4, 91), Rgb(clGreen));
  EXPECT_EQ(Px(p, 4, 90), Rgb(clWhite));
  // Frame 60 reaches the plot top exactly.
  EXPECT_EQ(Px(p, 60, T + 1), Rgb(clGreen));
  EXPECT_EQ(Px(p, 60, T), Rgb(clWhite));
  // No bars: the zero gridline covers the axis on the baseline.
  EXPECT_EQ(Px(p, 5, B), Rgb(clSilver));
  EXPECT_EQ(Px(p, 5, B - 1), Rgb(clWhite));
}

TEST_F(SmallPlot, LinesEndWithTheColumnsThatHoldFrames) {
  Form.Model().SetCursor(0);
  Form.SetZoom(3);  // 66 columns; frames 198 and 199 form no column
  const QImage p = Picture(Form);
  const int threshold = B - 900 / 5, average = B - 600 / 5;
  EXPECT_EQ(Px(p, 65, threshold), Rgb(clRed));
  EXPECT_EQ(Px(p, 66, threshold), Rgb(clWhite));
  EXPECT_EQ(Px(p, 65, average), Rgb(clYellow));
  EXPECT_EQ(Px(p, 66, average), Rgb(clWhite));
  EXPECT_EQ(Px(p, 65, B), Rgb(clSilver));
  EXPECT_EQ(Px(p, 66, B), Rgb(clWhite));
  for (int x = 66; x < 600; x += 13) EXPECT_EQ(Px(p, x, 200), Rgb(clWhite)) << x;
  // Zoom 3: column 1 holds frames 3 ... 5, means 433 (86 pixels) and 333 (66, hidden).
  EXPECT_EQ(Px(p, 1, B - 85), Rgb(clGreen));
  EXPECT_EQ(Px(p, 1, B - 86), Rgb(clWhite));
}

TEST_F(SmallPlot, ThresholdAndAverageLinesCoverTheBarsAverageOnTop) {
  QImage p = Picture(Form);
  EXPECT_EQ(Px(p, 0, B - 180), Rgb(clRed));      // over the bar of frame 0
  EXPECT_EQ(Px(p, 60, B - 120), Rgb(clYellow));  // over the bar of frame 60
  Form.Model().SetAverageSize(900);
  Form.Surface()->Invalidate();
  p = Picture(Form);
  EXPECT_EQ(Px(p, 10, B - 180), Rgb(clYellow));
}

TEST_F(SmallPlot, FrameNumbersStandEveryFiftyFramesBelowTheirLines) {
  const QImage p = Picture(Form);
  for (int x : {50, 100, 150}) {
    // The line runs from just above the baseline to just below the plot top; bars cover it.
    EXPECT_EQ(Px(p, x, B - 1), Rgb(x == 50 ? clGreen : clSilver)) << x;
    EXPECT_EQ(Px(p, x, T + 1), Rgb(clSilver)) << x;
    EXPECT_EQ(Px(p, x, T), Rgb(clWhite)) << x;
    EXPECT_EQ(Px(p, x + 1, 120), Rgb(clWhite)) << x;
    // Its number: ink starts 5 pixels below the baseline, right of the line.
    int ink = 0;
    for (int y = B + 5; y < B + 5 + 15; ++y)
      for (int xx = x; xx < x + 30; ++xx) ink += Px(p, xx, y) != Rgb(clWhite);
    EXPECT_GT(ink, 10) << x;
    for (int xx = x - 3; xx < x + 30; ++xx) EXPECT_EQ(Px(p, xx, B + 4), Rgb(clWhite)) << x;
  }
  EXPECT_EQ(Px(p, 50, B - 19), Rgb(clGreen));
  EXPECT_EQ(Px(p, 50, B - 20), Rgb(clSilver));
  EXPECT_EQ(Px(p, 25, 200), Rgb(clWhite));
  EXPECT_EQ(Px(p, 200, 200), Rgb(clWhite));
}

TEST_F(SmallPlot, CursorInsideTheSelectionIsInvertedTwice) {
  Form.Model().SetSelection(10, Form.Model().SelEnd());
  Form.Model().SetSelection(Form.Model().SelStart(), 30);
  Form.Model().SetCursor(20);
  Form.Surface()->Invalidate();
  const QImage p = Picture(Form);
  for (int x : {10, 15, 29}) {
    EXPECT_EQ(Px(p, x, T), Inverted(clWhite)) << x;
    EXPECT_EQ(Px(p, x, B - 180), Inverted(clRed)) << x;
    EXPECT_EQ(Px(p, x, B - 1), Inverted(clWhite)) << x;
    EXPECT_EQ(Px(p, x, B), Rgb(clSilver)) << x;
    EXPECT_EQ(Px(p, x, T - 1), Rgb(clWhite)) << x;
  }
  EXPECT_EQ(Px(p, 9, 100), Rgb(clWhite));
  EXPECT_EQ(Px(p, 20, 100), Rgb(clWhite));
  EXPECT_EQ(Px(p, 30, 100), Rgb(clWhite));
}

TEST_F(SmallPlot, AReversedSelectionInvertsFromTheColumnAfterItsEnd) {
  Form.Model().SetSelection(30, Form.Model().SelEnd());
  Form.Model().SetSelection(Form.Model().SelStart(), 10);
  Form.Model().SetCursor(100);
  Form.Surface()->Invalidate();
  const QImage p = Picture(Form);
  EXPECT_EQ(Px(p, 10, 100), Rgb(clWhite));
  EXPECT_EQ(Px(p, 11, 100), Inverted(clWhite));
  EXPECT_EQ(Px(p, 30, 100), Inverted(clWhite));
  EXPECT_EQ(Px(p, 31, 100), Rgb(clWhite));
  // The cursor on a frame-number line inverts the line's colour.
  EXPECT_EQ(Px(p, 100, 100), Inverted(clSilver));
}

TEST(GraphPaint, AnEmptyGraphShowsOnlyTheCursorColumn) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  const QImage p = Picture(form);
  ASSERT_EQ(p.width(), 600);
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const bool cursor = x == 0 && y >= 50 && y < 250;
      ASSERT_EQ(Px(p, x, y), cursor ? Inverted(clWhite) : Rgb(clWhite)) << x << "," << y;
    }
}

// Zoom 4, scrolled to column 10: view column 2 covers frames 48 ... 51 (4000, 5000, 6001,
// 3000 bytes, mean 4500), 43 of 579 pixels for a maximum of 60000.
TEST(GraphPaint, AZoomedColumnShowsTheTruncatedMeanOfItsFrames) {
  TGraphForm form;
  SetPlotSize(form, 600, 679);
  std::vector<TFrameSpec> frames(3000, TFrameSpec{0, 0});
  frames[48].Length = 4000;
  frames[49].Length = 5000;
  frames[50].Length = 6001;
  frames[51].Length = 3000;
  frames[2999].Length = 60000;
  SetFrames(form, frames);
  form.Model().SetThreshold(-1000000);
  form.Model().SetAverageSize(-1000000);
  form.SetZoom(4);
  form.Surface()->SetPosition(10);
  ASSERT_EQ(form.Geometry().ScrollPos, 10);
  const QImage p = Picture(form);
  const int B = form.Geometry().BaselineY();
  EXPECT_EQ(Px(p, 2, B), Rgb(clBlack));
  EXPECT_EQ(Px(p, 2, B - 42), Rgb(clBlack));
  EXPECT_EQ(Px(p, 2, B - 43), Rgb(clWhite));
  EXPECT_EQ(Px(p, 3, B), Rgb(clSilver));
}

TEST(GraphPaint, FrameNumbersFollowTheZoomAndTheScrollPosition) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(10000, 0));
  form.Model().SetCursor(9999);
  form.Surface()->SetPosition(1037);
  QImage p = Picture(form);
  // Interval 50: the line of 1000 lies left of the view, the next is 1050.
  EXPECT_EQ(Px(p, 13, 100), Rgb(clSilver));
  EXPECT_EQ(Px(p, 12, 100), Rgb(clWhite));
  EXPECT_EQ(Px(p, 63, 100), Rgb(clSilver));
  form.SetZoom(8);  // range 1250: interval 500
  form.Surface()->SetPosition(0);
  p = Picture(form);
  for (int x : {0, 62, 125, 187}) EXPECT_EQ(Px(p, x, 100), Rgb(clSilver)) << x;
  for (int x : {31, 63, 124}) EXPECT_EQ(Px(p, x, 100), Rgb(clWhite)) << x;
}

// Seven-digit frame numbers stand further apart than the 32-pixel least distance: the widest
// number with a digit between them, so neighbours never touch.
TEST(GraphPaint, FrameNumbersOfSevenDigitsKeepAGapBetweenThem) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(1200000, 0));
  form.Model().SetCursor(1199999);
  form.Surface()->SetPosition(1000000);
  const QImage p = Picture(form);
  // Interval 100 at zoom 1 (50 with the 32-pixel distance alone).
  EXPECT_EQ(Px(p, 0, 100), Rgb(clSilver));
  EXPECT_EQ(Px(p, 50, 100), Rgb(clWhite));
  EXPECT_EQ(Px(p, 100, 100), Rgb(clSilver));
  // Along the numbers' rows, each number's ink ends with blank columns before the next line.
  for (int line = 0; line + 100 < 600; line += 100) {
    int lastInk = -1;
    for (int x = line; x < line + 100; ++x)
      for (int y = 255; y < 270; ++y)
        if (Px(p, x, y) != Rgb(clWhite)) lastInk = x;
    EXPECT_GT(lastInk, line + 30) << line;
    EXPECT_LT(lastInk, line + 95) << line;
  }
}

TEST(GraphPaint, ColumnsBeyondTheFramesDrawNoBars) {
  // The frame list shrinks while the scroll state still covers the old file (a load in
  // progress): the paint draws what the records hold and does not fail.
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(2000, 500));
  form.Surface()->SetPosition(1400);
  form.Model().Truncate(1500);
  const QImage p = Picture(form);
  EXPECT_EQ(Px(p, 99, 249), Rgb(clBlack));
  EXPECT_EQ(Px(p, 100, 249), Rgb(clWhite));
  EXPECT_EQ(Px(p, 399, 249), Rgb(clWhite));
}

}  // namespace
