// Further series in the model and on the plot: added, replaced, moved and removed without
// touching the first; drawn as outlines on the bars' scale, as difference and ratio bars, with
// marks where the classes and keyframes differ, a legend, and the bars aggregated.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "graph/GraphForm.h"
#include "graph/SeriesPainter.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

TFrameSeries Uniform(const std::string& Name, int Count, int32_t Size, char Type = 'p') {
  return TFrameSeries::FromFrames(
      Name, TSeriesSource::Statistics,
      std::vector<TSeriesFrame>(static_cast<size_t>(Count), TSeriesFrame{Size, 0, Type, Type == 'i'}), false);
}

// A 600 x 300 plot (baseline 250, plot top 50, a byte value v is v / 5 pixels high) of 200
// frames at zoom 1: frame 0 1000 bytes, 3 and 4 500 and 800, the rest empty; every tenth an
// intra frame.
class SeriesPlot : public testing::Test {
protected:
  void SetUp() override {
    SetPlotSize(Form, 600, 300);
    TGraphColors colors = Form.Colors();
    colors.Axes = clMaroon;
    colors.Data = clGreen;
    Form.SetColors(colors);
    std::vector<TFrameSpec> frames(200, TFrameSpec{0, 0});
    frames[0] = {1000, 0};
    frames[3] = {500, 0};
    frames[4] = {800, 0};
    SetFrames(Form, frames);
    Form.Model().SetThreshold(900);
    Form.Model().SetAverageSize(600);
    Form.Model().SetCursor(199);
    Form.Model().SetFirstSeries("first.log", TSeriesSource::Statistics);
  }

  static constexpr int B = 250;
  TGraphForm Form;
};

TEST_F(SeriesPlot, TheModelAddsReplacesMovesAndRemovesSeries) {
  TGraphModel& model = Form.Model();
  QSignalSpy changes(&model, &TGraphModel::SeriesChanged);
  const int64_t total = model.TotalSize();
  EXPECT_EQ(model.SeriesCount(), 1);
  EXPECT_EQ(model.Series(0).Name(), "first.log");
  EXPECT_EQ(model.Series(0).TotalSize(), 2300);
  EXPECT_EQ(model.AddSeries(Uniform("b.log", 150, 10), 4), 1);
  EXPECT_EQ(model.AddSeries(Uniform("c.log", 300, 20)), 2);
  // The same file again replaces its series in its place.
  EXPECT_EQ(model.AddSeries(Uniform("b.log", 120, 30), 2), 1);
  EXPECT_EQ(model.SeriesCount(), 3);
  EXPECT_EQ(model.Series(1).TotalSize(), 120 * 30);
  EXPECT_EQ(model.Alignment(1).First(), 2);
  EXPECT_EQ(model.Alignment(1).End(), 122);
  EXPECT_EQ(model.Alignment(2).Overlap(), 200);
  model.SetSeriesOffset(1, 2);  // unchanged: no signal
  model.SetSeriesOffset(1, -5);
  EXPECT_EQ(model.Alignment(1).Overlap(), 115);
  EXPECT_EQ(changes.count(), 4);
  model.RemoveSeries(1);
  EXPECT_EQ(model.SeriesCount(), 2);
  EXPECT_EQ(model.Series(1).Name(), "c.log");
  EXPECT_EQ(model.FindSeries(TSeriesSource::VideoFrames), -1);
  EXPECT_EQ(model.FindSeries(TSeriesSource::Statistics), 1);
  EXPECT_THROW(model.Series(2), EListError);
  // The first series follows its frames; the further ones stay.
  model.Truncate(50);
  EXPECT_EQ(model.Series(0).FrameCount(), 50);
  EXPECT_EQ(model.Alignment(1).Overlap(), 50);
  EXPECT_EQ(model.TotalSize(), total);
}

TEST_F(SeriesPlot, AFurtherSeriesIsAnOutlineOnTheBarsScale) {
  const QImage before = Picture(Form);
  Form.Model().AddSeries(Uniform("b.log", 200, 500, 'p'), 5);
  const QImage p = Picture(Form);
  const uint32_t outline = Rgb(SeriesColor(1));
  // 500 bytes stand 100 pixels high; B's first frame stands at frame 5.
  EXPECT_EQ(Px(p, 5, B - 100), outline);
  EXPECT_EQ(Px(p, 150, B - 100), outline);
  EXPECT_NE(Px(p, 150, B - 101), outline);
  EXPECT_EQ(Px(p, 4, B - 100), Px(before, 4, B - 100));
  // Its first column joins from its own row: nothing is drawn below it.
  EXPECT_NE(Px(p, 5, B - 99), outline);
  // The legend names both series: a swatch of each colour in its first rows.
  EXPECT_EQ(Px(p, 4, 9), Rgb(clGreen));
  bool found = false;
  for (int x = 20; x < 600 && !found; ++x) found = Px(p, x, 9) == outline;
  EXPECT_TRUE(found);
  // Marks: A's intra frames 10, 20, ... differ in class and keyframe from B's P frames.
  const int marks = B - 200 - MarkRows - 1;
  EXPECT_EQ(Px(p, 10, marks), Rgb(ClassMarkColor));
  EXPECT_EQ(Px(p, 10, marks + MarkRows - 1), Rgb(KeyMarkColor));
  EXPECT_EQ(Px(p, 11, marks), Rgb(clWhite));
  EXPECT_EQ(Px(p, 0, marks), Rgb(clWhite));  // frame 0 has no frame of B
  // Removed, the plot is as before.
  Form.Model().RemoveSeries(1);
  EXPECT_EQ(Picture(Form), before);
}

struct TViewCase {
  const char* Name;
  TGraphModel::TSeriesView View;
  int32_t BSize;  // every frame of B; A's frame 3 has 500 bytes
  int32_t Top;    // the top row of the bar over frame 3, the zero or one line at row 150
};

class SeriesViewTest : public SeriesPlot, public testing::WithParamInterface<TViewCase> {};

TEST_P(SeriesViewTest, BarsFromTheMiddleLine) {
  Form.Model().AddSeries(Uniform("b.log", 200, GetParam().BSize));
  Form.Model().SetSeriesView(GetParam().View, TAggregation::Frame, 1);
  const QImage p = Picture(Form);
  const uint32_t bar = Rgb(SeriesColor(1));
  const int zero = B - 100;
  EXPECT_EQ(Px(p, 20, zero), Rgb(clMaroon));
  const int top = GetParam().Top;
  if (top < zero) {
    EXPECT_EQ(Px(p, 3, top), bar);
    EXPECT_EQ(Px(p, 3, top - 1), Rgb(clWhite));
  } else {
    EXPECT_EQ(Px(p, 3, top), bar);
    EXPECT_EQ(Px(p, 3, top + 1), Rgb(clWhite));
  }
  // No threshold or average lines on a scale they do not belong to.
  for (int x = 0; x < 200; ++x) {
    EXPECT_NE(Px(p, x, B - 180), Rgb(clRed)) << x;
    EXPECT_NE(Px(p, x, B - 120), Rgb(clYellow)) << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Series, SeriesViewTest,
    testing::ValuesIn(std::vector<TViewCase>{
        {"DifferenceAbove", TGraphModel::TSeriesView::Difference, 750, 100},  // +250 bytes: 50 rows up
        {"DifferenceBelow", TGraphModel::TSeriesView::Difference, 250, 200},  // -250 bytes: 50 rows down
        {"DifferenceClipped", TGraphModel::TSeriesView::Difference, 1500, 50},
        {"RatioDouble", TGraphModel::TSeriesView::Ratio, 1000, 100},  // 2: half of the upper half
        {"RatioHalf", TGraphModel::TSeriesView::Ratio, 250, 200},
        {"RatioQuadrupleFillsTheHalf", TGraphModel::TSeriesView::Ratio, 2000, 50},
    }),
    [](const testing::TestParamInfo<TViewCase>& Info) { return std::string(Info.param.Name); });

TEST_F(SeriesPlot, TheQuantizerChangeWhereBothHaveQuantizers) {
  // A's quantizer is 2 + frame % 5; B's 7.00 everywhere.
  std::vector<TSeriesFrame> frames(200, TSeriesFrame{100, 700, 'p', false});
  Form.Model().AddSeries(TFrameSeries::FromFrames("b.log", TSeriesSource::Statistics, frames, true));
  Form.Model().SetSeriesView(TGraphModel::TSeriesView::QuantDifference, TAggregation::Frame, 1);
  QImage p = Picture(Form);
  const uint32_t bar = Rgb(SeriesColor(1));
  const int zero = B - 100;
  // Ten steps are 100 rows: frame 0 rises 5 steps (50 rows), frame 3 two (20).
  EXPECT_EQ(Px(p, 0, zero - 50), bar);
  EXPECT_NE(Px(p, 0, zero - 51), bar);
  EXPECT_EQ(Px(p, 3, zero - 20), bar);
  EXPECT_NE(Px(p, 3, zero - 21), bar);
  // A series without a quantizer has no change to show.
  for (TSeriesFrame& frame : frames) frame.QuantHundredths = 0;
  Form.Model().AddSeries(TFrameSeries::FromFrames("b.log", TSeriesSource::Statistics, frames, false));
  p = Picture(Form);
  for (int x = 0; x < 200; ++x) EXPECT_NE(Px(p, x, zero - 1), bar) << x;
}

TEST_F(SeriesPlot, BarsAggregatedBySecondAndInterval) {
  Form.Model().SetFps(10);  // seconds of ten frames, as the intervals
  Form.Model().AddSeries(Uniform("b.log", 200, 0));
  Form.Model().SetSeriesView(TGraphModel::TSeriesView::Overlay, TAggregation::Second, 1);
  QImage p = Picture(Form);
  // Frames 0 ... 9 hold 2300 bytes: every column of the first second a bar of 230 (46 rows).
  EXPECT_EQ(Px(p, 7, B - 45), Rgb(clGreen));
  EXPECT_EQ(Px(p, 7, B - 46), Rgb(clWhite));
  EXPECT_EQ(Px(p, 12, B - 1), Rgb(clWhite));
  Form.Model().SetSeriesView(TGraphModel::TSeriesView::Overlay, TAggregation::Interval, 1);
  p = Picture(Form);
  EXPECT_EQ(Px(p, 9, B - 45), Rgb(clGreen));
  Form.Model().SetSeriesView(TGraphModel::TSeriesView::Overlay, TAggregation::Frame, 1);
  p = Picture(Form);
  EXPECT_EQ(Px(p, 7, B - 1), Rgb(clWhite));
}

}  // namespace

namespace {

// A video's own frames as the first series: loaded as a file's frames are.
TEST(VideoFramesFirst, LoadAsAFileLoads) {
  TGraphForm form;
  std::vector<TFrameInfo> frames(30);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].FrameType = i % 10 == 0 ? 'I' : 'P';
    frames[i].Length = i % 10 == 0 ? 3000 : 600;
  }
  form.LoadFrames(frames);
  form.Model().SetFirstSeries("clip.mkv", TSeriesSource::VideoFrames);
  const TGraphModel& model = form.Model();
  EXPECT_EQ(model.FrameCount(), 30);
  EXPECT_EQ(model.TotalSize(), 3 * 3000 + 27 * 600);
  EXPECT_EQ(model.MaxFrameSize(), 3000);
  EXPECT_EQ(model.AverageSize(), (3 * 3000 + 27 * 600) / 30);
  EXPECT_EQ(model.Threshold(), 1260);  // 1.5 times the mean of 840
  EXPECT_TRUE(model.HasPrefixSums());
  EXPECT_GT(model.Frame(1).FilteredLength, 600);  // smoothed towards the keyframe beside it
  EXPECT_EQ(model.Layout().HeaderLines, 0);
  EXPECT_FALSE(model.Layout().HasInterBlocks);
  EXPECT_EQ(model.Series(0).Source(), TSeriesSource::VideoFrames);
  EXPECT_TRUE(model.Series(0).Frame(10).Key);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Graph"));
  EXPECT_EQ(form.StatusPanelText(6), QStringLiteral("3000"));
}

}  // namespace
