// Geometry and zoom of the graph: the geometry value's conversions, the geometry the window
// builds, its scroll state and the two zoom commands.

#include <gtest/gtest.h>

#include <QToolButton>
#include <limits>

#include "graph/GraphForm.h"
#include "graph/GraphGeometry.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

// Checks how a TGraphForm maps frames to columns, byte counts to rows and bitrates to bytes, and
// how zoom and scroll position follow from that. Tests that need columns set the plot size, then
// the frames, and then zoom through the button handlers or SetZoom. Those about vertical distances
// set only a largest frame size, and those about bitrates change only the frame rate in the form's
// model.
struct ZoomSequence {
  int Frames;
  std::vector<int> OutSteps;  // zoom after each Zoom Out, from 1
  std::vector<int> InSteps;   // zoom after each Zoom In, from the last Zoom Out
};

class ZoomCommands : public testing::TestWithParam<ZoomSequence> {};

TEST_P(ZoomCommands, RunThroughPowersOfTwoCappedByTheFrameCount) {
  const ZoomSequence& c = GetParam();
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(c.Frames, 100));
  for (int expected : c.OutSteps) {
    form.ZoomOutButtonClick(Control<QToolButton>(form, "ZoomOutButton"));
    EXPECT_EQ(form.Model().Zoom(), expected);
    EXPECT_EQ(form.Geometry().ScrollRange, c.Frames / expected);
  }
  for (int expected : c.InSteps) {
    form.ZoomInButtonClick(Control<QToolButton>(form, "ZoomInButton"));
    EXPECT_EQ(form.Model().Zoom(), expected);
    EXPECT_EQ(form.Geometry().ScrollRange, c.Frames / expected);
  }
}

// The file without frames shows that the cap itself never falls below 1, which keeps the zoom
// usable as a divisor.
INSTANTIATE_TEST_SUITE_P(Graph, ZoomCommands,
                         testing::Values(ZoomSequence{6, {2, 4, 6, 6}, {3, 1, 1}},
                                         ZoomSequence{0, {1, 1}, {1}}, ZoomSequence{1, {1}, {1}},
                                         ZoomSequence{
                                             100, {2, 4, 8, 16, 32, 64, 100, 100}, {50, 25, 12, 6, 3, 1}}));

TEST(GraphZoom, ZoomInAtOneStillRecomputesAndRepaints) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(50, 100));
  Picture(form);
  const int paints = form.Surface()->PaintCount();
  form.ZoomInButtonClick(Control<QToolButton>(form, "ZoomInButton"));
  EXPECT_EQ(form.Model().Zoom(), 1);
  Picture(form);
  EXPECT_EQ(form.Surface()->PaintCount(), paints + 1);
}

struct KbpsCase {
  Extended Fps;
  Extended Kbps;
  int32_t Bytes;
};

TEST(GraphGeometry, KbpsToBytesRoundsTiesToEven) {
  const KbpsCase cases[] = {
      {25, 1000, 5000}, {23.976L, 1000, 5214}, {16, 8, 62}, {16, 24, 188}, {23.976L, 0, 0}, {16, 40, 312},
  };
  for (const KbpsCase& c : cases) {
    const TGraphGeometry g{.Fps = c.Fps};
    EXPECT_EQ(g.KbpsToBytes(c.Kbps), c.Bytes)
        << static_cast<double>(c.Fps) << " " << static_cast<double>(c.Kbps);
  }
}

TEST(GraphGeometry, BytesToKbpsKeepsTheFraction) {
  TGraphGeometry g;
  EXPECT_EQ(g.BytesToKbps(60000), 60000 * 23.976L * 8 / 1000);
  EXPECT_NEAR(static_cast<double>(g.BytesToKbps(60000)), 11508.48, 1e-9);
  g.Fps = 25;
  EXPECT_EQ(g.BytesToKbps(1000), 200);
}

TEST(GraphGeometry, AMeaninglessFrameRateGivesNoUndefinedBytes) {
  TGraphGeometry g{.Fps = 0};
  EXPECT_EQ(g.KbpsToBytes(0), 0);
  EXPECT_EQ(g.KbpsToBytes(1000), std::numeric_limits<int32_t>::max());
  g.Fps = -25;
  EXPECT_EQ(g.KbpsToBytes(1000), -5000);
}

TEST(GraphGeometry, VerticalGeometryFollowsTheAxisStripHeight) {
  for (int height : {300, 679, 501}) {
    const TGraphGeometry g{
        .ViewWidth = 600, .ViewHeight = height, .StripHeight = height, .MaxFrameSize = 60000};
    EXPECT_EQ(g.BaselineY(), height - 50);
    EXPECT_EQ(g.PlotHeight(), height - 100);
    EXPECT_EQ(g.ValueToY(g.MaxFrameSize), 50);
    EXPECT_EQ(g.ValueToY(0), g.BaselineY());
    // Truncation: one byte below the maximum never reaches the full height.
    EXPECT_EQ(g.ValueToHeight(g.MaxFrameSize - 1), g.PlotHeight() - 1);
    EXPECT_EQ(g.ValueToHeight(4500), 4500 * (height - 100) / 60000);
  }
}

TEST(GraphGeometry, ValueTimesPlotHeightBeyond32BitsIsExact) {
  TGraphGeometry g{.ViewWidth = 600, .ViewHeight = 679, .StripHeight = 679, .MaxFrameSize = 2000000000};
  EXPECT_EQ(g.ValueToHeight(2000000000), 579);
  EXPECT_EQ(g.ValueToHeight(1000000000), 289);
  // A threshold far above the maximum lies far above the plot top.
  g.MaxFrameSize = 1000;
  EXPECT_EQ(g.ValueToY(2000000000), 629 - 1158000000);
}

TEST(GraphGeometry, ColumnsOfAZoomedFile) {
  const TGraphGeometry g{
      .ViewWidth = 600, .ViewHeight = 300, .StripHeight = 300, .ScrollRange = 100, .Zoom = 10};
  EXPECT_EQ(g.FramesToPixels(1005), 100);
  EXPECT_EQ(g.FrameToPixel(1004), 100);
  EXPECT_EQ(g.PixelToFrame(7), 70);
  EXPECT_EQ(g.PixelsToFrames(g.ViewWidth), 6000);
  EXPECT_EQ(g.MaxScrollPos(), 100 - 600);
}

// The window builds the geometry from its widgets and its model: the plot surface's size, the
// axis strip's height, the scroll state, the zoom, the largest frame and the rate in use.
TEST(GraphGeometry, TheWindowBuildsItFromItsWidgetsAndItsModel) {
  TGraphForm form;
  for (int height : {300, 679, 501}) {
    SetPlotSize(form, 600, height);
    ASSERT_EQ(AxisHeight(form), height);
    SetMaxFrameSize(form, 60000);
    const TGraphGeometry g = form.Geometry();
    EXPECT_EQ(g.ViewWidth, 600);
    EXPECT_EQ(g.StripHeight, height);
    EXPECT_EQ(g.MaxFrameSize, form.Model().MaxFrameSize());
    EXPECT_EQ(g.BaselineY(), height - 50);
  }
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(1005, 100));
  form.SetZoom(10);
  form.Model().SetFps(25);
  const TGraphGeometry g = form.Geometry();
  EXPECT_EQ(g.Zoom, 10);
  EXPECT_EQ(g.ScrollRange, 100);
  EXPECT_EQ(g.ScrollRange, g.FramesToPixels(form.Model().FrameCount()));
  EXPECT_EQ(g.MaxScrollPos(), 100 - 600);
  EXPECT_EQ(g.BytesToKbps(1000), 200);
}

struct ZoomKeepsCase {
  int Cursor;
  int Scroll;
  int NewZoom;
  int ExpectedScroll;
};

// 10000 frames in a 600-pixel view, from zoom 1.
TEST(GraphZoom, KeepsTheCursorColumnInPlaceAsFarAsTheRangeAllows) {
  const ZoomKeepsCase cases[] = {
      {2000, 1700, 2, 700},   // cursor at x = 300 stays at x = 300
      {1600, 1700, 2, 900},   // 100 columns off screen to the left stays so
      {100, 0, 2, 0},         // the position cannot go below 0
      {9990, 9400, 4, 1900},  // nor beyond range - view (2500 - 600)
  };
  for (const ZoomKeepsCase& c : cases) {
    TGraphForm form;
    SetPlotSize(form, 600, 300);
    SetFrames(form, UniformFrames(10000, 100));
    form.Model().SetCursor(c.Cursor);
    form.Surface()->SetPosition(c.Scroll);
    ASSERT_EQ(form.Geometry().ScrollPos, c.Scroll);
    form.SetZoom(c.NewZoom);
    EXPECT_EQ(form.Geometry().ScrollPos, c.ExpectedScroll) << c.Cursor;
    EXPECT_EQ(form.Model().Cursor(), c.Cursor);
  }
}

TEST(GraphZoom, AShortFileAfterAHugeZoomHasNoColumns) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(4000, 100));
  form.SetZoom(2048);
  SetFrames(form, UniformFrames(100, 100));
  EXPECT_EQ(form.Geometry().ScrollRange, 0);
  const QImage picture = Picture(form);
  for (int x = 1; x < 600; x += 37)
    EXPECT_EQ(Px(picture, x, form.Geometry().BaselineY() - 1), Rgb(clWhite)) << x;
  form.ZoomInButtonClick(Control<QToolButton>(form, "ZoomInButton"));
  EXPECT_EQ(form.Model().Zoom(), 1024);
}

}  // namespace
