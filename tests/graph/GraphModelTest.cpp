// The graph model and the geometry value without any window: the worked examples of the pixel
// mapping, the model's signals (one per change, none for the same value), its prefix sums
// against the records, and a headless picture equal to the window's.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <numeric>

#include "core/Busy.h"
#include "core/Exceptions.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphModel.h"
#include "graph/GraphPainter.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/Fixtures.h"

namespace {

// The design size: strip 679 rows high (baseline 629, plot 579), a view of 600 columns.
TGraphGeometry DesignGeometry() {
  TGraphGeometry g;
  g.ViewWidth = 600;
  g.ViewHeight = 679;
  g.StripHeight = 679;
  g.MaxFrameSize = 60000;
  return g;
}

TEST(GraphGeometry, ValuesToPixelsAsInTheWorkedExamples) {
  TGraphGeometry g = DesignGeometry();
  EXPECT_EQ(g.BaselineY(), 629);
  EXPECT_EQ(g.PlotHeight(), 579);
  EXPECT_EQ(g.ValueToY(60000), 50);
  EXPECT_EQ(g.ValueToY(0), 629);
  // The mean 4500 of a zoom-4 column: 4500 x 579 div 60000 = 43 pixels.
  EXPECT_EQ(g.ValueToHeight(4500), 43);
  // Truncation: the maximum less one never reaches the full plot height.
  EXPECT_EQ(g.ValueToHeight(59999), 578);
  // The frame-size labels of the design size.
  const int rows[] = {629, 581, 533, 485, 436, 388, 340, 292, 243, 195, 147, 99};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g.ValueToY(5000 * i), rows[i]) << i;
  // 64 bits: a threshold far above the maximum neither wraps nor overflows.
  g.MaxFrameSize = 1;
  EXPECT_EQ(g.ValueToHeight(2000000000), 2147483647);
  EXPECT_EQ(g.ValueToY(-2000000000), 2147483647);
}

TEST(GraphGeometry, BytesAndBitratesAsInTheWorkedExamples) {
  TGraphGeometry g;
  EXPECT_EQ(g.KbpsToBytes(1000), 5214);  // 23.976 frames per second
  EXPECT_NEAR(static_cast<double>(g.BytesToKbps(60000)), 11508.48, 1e-9);
  g.Fps = 25;
  EXPECT_EQ(g.KbpsToBytes(1000), 5000);
  g.Fps = 16;
  EXPECT_EQ(g.KbpsToBytes(0), 0);
  EXPECT_EQ(g.KbpsToBytes(8), 62);   // 62.5 to even
  EXPECT_EQ(g.KbpsToBytes(24), 188);  // 187.5 to even
  g.Fps = 0;
  EXPECT_EQ(g.KbpsToBytes(0), 0);
  EXPECT_EQ(g.KbpsToBytes(1), 2147483647);
}

TEST(GraphGeometry, FramesToColumnsFollowTheZoomAndTheScrollPosition) {
  TGraphGeometry g = DesignGeometry();
  g.Zoom = 4;
  g.ScrollPos = 10;
  g.ScrollRange = 750;
  // View column 2 is file column 12: frames 48 ... 51.
  EXPECT_EQ(g.ColumnFirstFrame(2), 48);
  EXPECT_EQ(g.ColumnFirstFrame(3), 52);
  EXPECT_EQ(g.FrameX(51), 2);
  EXPECT_EQ(g.FrameX(39), -1);
  EXPECT_EQ(g.MaxScrollPos(), 150);
  // 1005 frames at zoom 10 fill 100 whole columns; the last five form none.
  g.Zoom = 10;
  EXPECT_EQ(g.FramesToPixels(1005), 100);
  EXPECT_EQ(g.UsedWidth(1005), 100);
  EXPECT_EQ(g.UsedWidth(100000), 600);
  EXPECT_EQ(g.PixelsToFrames(3), 30);
}

TEST(GraphModel, SignalsCarryTheNewValueOncePerChangeAndNothingForTheSameValue) {
  TGraphModel model;
  QSignalSpy cursor(&model, &TGraphModel::CursorChanged);
  QSignalSpy selection(&model, &TGraphModel::SelectionChanged);
  QSignalSpy zoom(&model, &TGraphModel::ZoomChanged);
  QSignalSpy threshold(&model, &TGraphModel::ThresholdChanged);
  QSignalSpy fps(&model, &TGraphModel::FpsChanged);
  model.SetCursor(5);
  model.SetCursor(5);
  model.SetCursor(0);
  ASSERT_EQ(cursor.count(), 2);
  EXPECT_EQ(cursor[0][0].toInt(), 5);
  EXPECT_EQ(cursor[1][0].toInt(), 0);
  model.SetSelection(3, 9);
  model.SetSelection(3, 9);
  model.SetSelection(9, 3);
  ASSERT_EQ(selection.count(), 2);
  EXPECT_EQ(selection[1][0].toInt(), 9);
  EXPECT_EQ(selection[1][1].toInt(), 3);
  model.SetZoom(1);
  model.SetZoom(0);  // at least 1: no change
  model.SetZoom(16);
  ASSERT_EQ(zoom.count(), 1);
  EXPECT_EQ(zoom[0][0].toInt(), 16);
  model.SetThreshold(0);
  model.SetThreshold(700);
  ASSERT_EQ(threshold.count(), 1);
  EXPECT_EQ(threshold[0][0].toInt(), 700);
  model.SetFps(23.976L);
  model.SetFps(25);
  model.SetFps(25);
  EXPECT_EQ(fps.count(), 1);
  EXPECT_EQ(model.Fps(), 25);
}

// The rate's source is part of the rate: a video of the stored rate changes no figure, but the
// rate now comes from the video, and whoever says so hears of it.
TEST(GraphModel, TheRateSaysWhereItComesFrom) {
  TGraphModel model;
  model.SetFps(25);
  QSignalSpy fps(&model, &TGraphModel::FpsChanged);
  EXPECT_EQ(model.FpsSource(), TRateSource::Settings);
  model.SetVideoFps(25);
  EXPECT_EQ(model.FpsSource(), TRateSource::Video);
  EXPECT_EQ(fps.count(), 1);
  model.SetVideoFps(25);
  EXPECT_EQ(fps.count(), 1);
  model.OverrideFps(25);
  EXPECT_EQ(model.FpsSource(), TRateSource::Settings);
  EXPECT_EQ(fps.count(), 2);
  model.SetVideoFps(0);
  EXPECT_EQ(fps.count(), 2);
}

// The sums a load takes of each run of frames as it is smoothed are those of the records, at
// every frame (across the runs of the smoothing's chunks and of its progress steps).
TEST(GraphModel, PrefixSumsOfALoadEqualTheRecordsAtEveryFrame) {
  for (const bool withProgress : {false, true}) {
    TGraphModel model;
    std::function<void(int)> progress;
    if (withProgress) progress = [](int) {};
    model.LoadStats(FixturePath(QStringLiteral("graph_long.pass")).toStdString(), progress);
    ASSERT_TRUE(model.HasPrefixSums());
    int64_t length = 0, filtered = 0;
    for (int32_t f = 0; f <= model.FrameCount(); ++f) {
      ASSERT_EQ(model.LengthSum(0, f), length) << f << " " << withProgress;
      ASSERT_EQ(model.FilteredSum(0, f), filtered) << f << " " << withProgress;
      if (f == model.FrameCount()) break;
      length += model.Frame(f).Length;
      filtered += model.Frame(f).FilteredLength;
    }
  }
}

// Real frames: every run of frames sums the same through the prefix sums as over the records,
// also after frames are added and after the list is cut short.
TEST(GraphModel, PrefixSumsEqualTheSumsOfTheRecords) {
  TGraphModel model;
  QSignalSpy frames(&model, &TGraphModel::FramesChanged);
  QSignalSpy totals(&model, &TGraphModel::TotalsChanged);
  model.LoadStats(FixturePath(QStringLiteral("graph_long.pass")).toStdString(), nullptr);
  EXPECT_EQ(frames.count(), 1);
  ASSERT_EQ(totals.count(), 1);
  EXPECT_EQ(totals[0][0].toLongLong(), model.TotalSize());
  ASSERT_TRUE(model.HasPrefixSums());
  ASSERT_GT(model.FrameCount(), 2000);
  auto expect = [&](int64_t lo, int64_t hi) {
    int64_t length = 0, filtered = 0;
    for (int64_t f = lo; f < hi; ++f) {
      length += model.Frame(static_cast<int32_t>(f)).Length;
      filtered += model.Frame(static_cast<int32_t>(f)).FilteredLength;
    }
    EXPECT_EQ(model.LengthSum(lo, hi), length) << lo << " " << hi;
    EXPECT_EQ(model.FilteredSum(lo, hi), filtered) << lo << " " << hi;
  };
  for (int64_t lo : {0, 1, 17, 999})
    for (int64_t hi : {lo, lo + 1, lo + 16, int64_t{model.FrameCount()}}) expect(lo, hi);
  EXPECT_EQ(model.LengthSum(0, model.FrameCount()), model.TotalSize());
  TFrameInfo extra;
  extra.Length = 123456;
  extra.FilteredLength = 654;
  model.AddFrame(extra);
  EXPECT_TRUE(model.HasPrefixSums());
  expect(model.FrameCount() - 3, model.FrameCount());
  model.Truncate(100);
  EXPECT_EQ(model.FrameCount(), 100);
  EXPECT_EQ(frames.count(), 3);
  expect(0, 100);
}

TEST(GraphModel, FrameOutsideTheListFailsAndAnAddDuringALoadIsRefused) {
  TGraphModel model;
  EXPECT_THROW(model.Frame(0), EListError);
  bool refused = false;
  model.LoadStats(FixturePath(QStringLiteral("small.pass")).toStdString(), [&](int) {
    if (refused) return;
    try {
      model.AddFrame(TFrameInfo{});
    } catch (const Exception& e) {
      refused = std::string(e.Message) == "A statistics file is being loaded";
    }
  });
  EXPECT_TRUE(refused);
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
  EXPECT_THROW(model.Frame(model.FrameCount()), EListError);
}

// The painter serves a picture made without a window: strip and plot equal the window's own.
TEST(GraphPainter, AHeadlessPictureEqualsTheWindows) {
  for (bool bitrate : {false, true}) {
    TGraphForm form;
    SetPlotSize(form, 700, 450);
    form.LoadStats(FixturePath(QStringLiteral("graph_large.pass")));
    if (bitrate) form.BitrateModeButtonClick(nullptr);
    form.JumpTo(7);
    QCoreApplication::processEvents();
    const QImage plot = Picture(form);
    const QImage headless = RenderGraph(form.Model(), form.Geometry(), form.Colors(), *form.DisplayMode());
    const int stripWidth = form.AxisPicture().width();
    // Frames of more than 100 kB: six-digit labels in bytes.
    EXPECT_EQ(stripWidth > 50, !bitrate);
    ASSERT_EQ(headless.size(),
              QSize(stripWidth + plot.width(), std::max(plot.height(), form.AxisPicture().height())));
    EXPECT_EQ(headless.copy(0, 0, stripWidth, form.AxisPicture().height()), form.AxisPicture()) << bitrate;
    EXPECT_EQ(headless.copy(stripWidth, 0, plot.width(), plot.height()), plot) << bitrate;
  }
}

}  // namespace
