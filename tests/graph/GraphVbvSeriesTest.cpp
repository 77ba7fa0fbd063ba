// The buffer view beyond the log's own cap: the options' cap for a log that states none (the
// log's wins where it states one), and the buffer of a further series (the video's frames, the
// predicted pass) that the view follows, placed by its offset; each trace is checked against
// the buffer computed here, apart from the model, frame by frame.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>

#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "graph/StatisticsForm.h"
#include "graph/VbvOptions.h"
#include "settings/SettingsStore.h"
#include "stats/BufferModel.h"
#include "stats/LogOptions.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/Fixtures.h"

namespace {

struct TFill {
  std::vector<double> Before;  // by display number
  int64_t Underflows = 0;
};

// The buffer by its rule, frames leaving in Order: Fn before the frame, Fn - bits after it,
// an underflow below 0, F(n+1) = min(B, Fn - bits + R / fps).
TFill Buffer(const std::vector<int32_t>& Bytes, const std::vector<int32_t>& Order, double R, double B,
             double F0, double Fps) {
  TFill fill;
  fill.Before.assign(Bytes.size(), 0);
  double f = F0;
  for (const int32_t frame : Order) {
    fill.Before[static_cast<size_t>(frame)] = f;
    const double after = f - Bytes[static_cast<size_t>(frame)] * 8 / 1000.0;
    fill.Underflows += after < 0;
    f = std::min(B, after + R / Fps);
  }
  return fill;
}

std::vector<int32_t> Display(size_t Count) {
  std::vector<int32_t> order(Count);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

// The frames by the order of their rows in the file.
std::vector<int32_t> RowOrder(const TGraphModel& Model) {
  std::vector<int32_t> order = Display(static_cast<size_t>(Model.FrameCount()));
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return Model.Layout().Lines[static_cast<size_t>(a)] < Model.Layout().Lines[static_cast<size_t>(b)];
  });
  return order;
}

std::vector<int32_t> Lengths(const TGraphModel& Model) {
  std::vector<int32_t> bytes;
  for (const TFrameInfo& info : Model.Frames()) bytes.push_back(info.Length);
  return bytes;
}

void ExpectTrace(const TVbvTrace* Trace, const TFill& Wanted) {
  ASSERT_NE(Trace, nullptr);
  ASSERT_EQ(Trace->FillKbits.size(), Wanted.Before.size());
  for (size_t f = 0; f < Wanted.Before.size(); ++f)
    EXPECT_EQ(Trace->FillKbits[f], static_cast<float>(Wanted.Before[f])) << f;
  EXPECT_EQ(Trace->Underflows, Wanted.Underflows);
}

TEST(VbvFallback, ATinyBufferByHand) {
  // 100 kbps at 10 fps adds 10 kbits a frame to a buffer of 100 kbits that starts at 50.
  TGraphModel model;
  model.LoadFrames(FrameRecords({{5000, 0}, {10000, 0}, {1250, 0}, {0, 0}}), {});
  model.OverrideFps(10);
  EXPECT_EQ(model.VbvTrace(), nullptr);
  model.SetVbvFallback(TVbvSettings{100, 100, 50});
  const TVbvTrace* trace = model.VbvTrace();
  ASSERT_NE(trace, nullptr);
  // 50 - 40 + 10 = 20; 20 - 80 = -60 underflows, + 10 = -50; -50 - 10 = -60 underflows, + 10.
  EXPECT_EQ(trace->FillKbits, (std::vector<float>{50, 20, -50, -50}));
  EXPECT_EQ(trace->Underflows, 3);
  EXPECT_EQ(trace->FirstUnderflow, 1);
  EXPECT_EQ(model.VbvFill(1), 20.0f);
  EXPECT_EQ(model.VbvFill(4), std::nullopt);
  const std::optional<TLowestFill> lowest = model.VbvLowest(0, 3);
  ASSERT_TRUE(lowest);
  EXPECT_EQ(lowest->Kbits, -60);
  EXPECT_EQ(lowest->Frame, 1);  // the first of the two at -60
  model.SetVbvFallback(std::nullopt);
  EXPECT_EQ(model.VbvTrace(), nullptr);
}

struct TFallbackCase {
  const char* Fixture;
  bool RowsInCodingOrder;
};

class VbvFallbackLogs : public testing::TestWithParam<TFallbackCase> {};

TEST_P(VbvFallbackLogs, TheOptionsCapIsUsedWhereTheLogStatesNone) {
  TGraphModel model;
  model.LoadStats(FixturePath(GetParam().Fixture).toStdString(), {});
  ASSERT_FALSE(model.LogVbv());
  EXPECT_EQ(model.VbvTrace(), nullptr);
  model.SetVbvFallback(TVbvSettings{300, 600, 250});
  ASSERT_TRUE(model.Vbv());
  const double fps = static_cast<double>(model.Fps());
  const std::vector<int32_t> order =
      GetParam().RowsInCodingOrder ? RowOrder(model) : Display(static_cast<size_t>(model.FrameCount()));
  if (GetParam().RowsInCodingOrder) {
    EXPECT_NE(order, Display(order.size()));
  }
  const TFill wanted = Buffer(Lengths(model), order, 300, 600, 250, fps);
  ExpectTrace(model.VbvTrace(), wanted);
  EXPECT_GT(wanted.Underflows, 0);
  // The options' cap without a fill starts at 90 % of the buffer.
  TGraphColors colors;
  colors.VbvMaxKbps = 300;
  colors.VbvBufferKbits = 600;
  model.SetVbvFallback(VbvOfOptions(colors));
  ExpectTrace(model.VbvTrace(), Buffer(Lengths(model), order, 300, 600, 540, fps));
}

INSTANTIATE_TEST_SUITE_P(Logs, VbvFallbackLogs,
                         testing::Values(TFallbackCase{"log_x264-0.log", true},
                                         TFallbackCase{"log_x265.log", true},
                                         TFallbackCase{"log_mpeg4-0.log", false}));

TEST(VbvFallback, TheLogsOwnCapWins) {
  TGraphModel model;
  model.LoadStats(FixturePath("vbv_x264-0.log").toStdString(), {});
  ASSERT_TRUE(model.LogVbv());
  const std::vector<float> own = model.VbvTrace()->FillKbits;
  model.SetVbvFallback(TVbvSettings{10, 20, 5});
  EXPECT_EQ(model.Vbv()->MaxKbps, 400);
  EXPECT_EQ(model.Vbv()->BufferKbits, 800);
  ExpectTrace(model.VbvTrace(),
              Buffer(Lengths(model), RowOrder(model), 400, 800, 720, static_cast<double>(model.Fps())));
  EXPECT_EQ(model.VbvTrace()->FillKbits, own);
}

TEST(VbvOptions, TheFieldsGiveACapOnlyWithARateAndASize) {
  TGraphColors colors;
  EXPECT_FALSE(VbvOfOptions(colors));
  colors.VbvMaxKbps = 400;
  EXPECT_FALSE(VbvOfOptions(colors));
  colors.VbvBufferKbits = 800;
  EXPECT_EQ(VbvOfOptions(colors)->InitialKbits, 720);
  colors.VbvInitialKbits = 100;
  EXPECT_EQ(VbvOfOptions(colors)->InitialKbits, 100);
  // A fill above the size, from a store edited by hand, is not taken.
  colors.VbvInitialKbits = 900;
  EXPECT_EQ(VbvOfOptions(colors)->InitialKbits, 720);
  colors.VbvMaxKbps = 0;
  EXPECT_FALSE(VbvOfOptions(colors));
}

// A log and a further series of other sizes in display order, placed at an offset.
class VbvFurtherSeries : public testing::Test {
protected:
  void SetUp() override {
    Model.LoadStats(FixturePath("vbv_x264-0.log").toStdString(), {});
    ASSERT_TRUE(Model.Vbv());
    for (int32_t f = 0; f < Model.FrameCount(); ++f) {
      const TFrameInfo& info = Model.Frames()[static_cast<size_t>(f)];
      Sizes.push_back(info.Length * 3 / 2 + 100 * (f % 7));
      Frames.push_back(TSeriesFrame{Sizes.back(), 0, info.FrameType, info.FrameType == 'I'});
    }
  }
  TFill Wanted(const std::vector<int32_t>& Order) const {
    return Buffer(Sizes, Order, 400, 800, 720, static_cast<double>(Model.Fps()));
  }

  TGraphModel Model;
  std::vector<int32_t> Sizes;
  std::vector<TSeriesFrame> Frames;
};

TEST_F(VbvFurtherSeries, TheVideosFramesLeaveInDisplayOrder) {
  const int32_t index =
      Model.AddSeries(TFrameSeries::FromFrames("video.mkv", TSeriesSource::VideoFrames, Frames, false), 5);
  const std::vector<float> first = Model.VbvTrace()->FillKbits;
  EXPECT_EQ(Model.VbvSeries(), 0);
  Model.SetVbvSeries(index);
  EXPECT_EQ(Model.VbvSeries(), index);
  const TFill wanted = Wanted(Display(Sizes.size()));
  ExpectTrace(Model.VbvTrace(), wanted);
  // Frame k of the series stands at frame k + 5 of the axis.
  EXPECT_EQ(Model.VbvFill(4), std::nullopt);
  EXPECT_EQ(Model.VbvFill(5), static_cast<float>(wanted.Before[0]));
  EXPECT_EQ(Model.VbvFill(25), static_cast<float>(wanted.Before[20]));
  int32_t lowestFrame = 10;
  for (int32_t k = 10; k <= 30; ++k)
    if (wanted.Before[static_cast<size_t>(k)] - Sizes[static_cast<size_t>(k)] * 0.008 <
        wanted.Before[static_cast<size_t>(lowestFrame)] - Sizes[static_cast<size_t>(lowestFrame)] * 0.008)
      lowestFrame = k;
  const std::optional<TLowestFill> lowest = Model.VbvLowest(15, 35);
  ASSERT_TRUE(lowest);
  EXPECT_EQ(lowest->Frame, lowestFrame + 5);
  // A new offset moves the fill along the axis, not the trace.
  Model.SetSeriesOffset(index, -3);
  ExpectTrace(Model.VbvTrace(), wanted);
  EXPECT_EQ(Model.VbvFill(0), static_cast<float>(wanted.Before[3]));
  // Removed, the buffer goes back to the first series.
  Model.RemoveSeries(index);
  EXPECT_EQ(Model.VbvSeries(), 0);
  EXPECT_EQ(Model.VbvTrace()->FillKbits, first);
}

TEST_F(VbvFurtherSeries, ThePredictedPassLeavesInTheLogsCodingOrder) {
  TFrameSeries plan = TFrameSeries::FromFrames("log at 300 kbps", TSeriesSource::Plan, Frames, true);
  plan.SetCodingOrder(CodingOrder(Model.Layout(), plan.FrameCount()));
  ASSERT_EQ(plan.CodingOrder(), RowOrder(Model));
  Model.AddSeries(TFrameSeries::FromFrames("video.mkv", TSeriesSource::VideoFrames, Frames, false));
  const int32_t index = Model.AddSeries(std::move(plan));
  Model.SetVbvSeries(index);
  ExpectTrace(Model.VbvTrace(), Wanted(RowOrder(Model)));
  // The series before it goes: the buffer stays with the plan, now one place up.
  Model.RemoveSeries(1);
  EXPECT_EQ(Model.VbvSeries(), 1);
  EXPECT_EQ(Model.Series(1).Source(), TSeriesSource::Plan);
  ExpectTrace(Model.VbvTrace(), Wanted(RowOrder(Model)));
}

TEST(VbvSeriesOrder, ASeriesKeepsOnlyAFullOrderThatIsNotDisplayOrder) {
  TFrameSeries series =
      TFrameSeries::FromFrames("s", TSeriesSource::VideoFrames, std::vector<TSeriesFrame>(4), false);
  series.SetCodingOrder({0, 2, 1, 3});
  EXPECT_EQ(series.CodingOrder(), (std::vector<int32_t>{0, 2, 1, 3}));
  for (const std::vector<int32_t>& refused :
       {std::vector<int32_t>{0, 1, 2, 3}, {0, 2, 1}, {0, 2, 2, 3}, {0, 2, 1, 4}, {-1, 2, 1, 3}}) {
    series.SetCodingOrder(refused);
    EXPECT_TRUE(series.CodingOrder().empty());
  }
}

class VbvWindow : public testing::Test {
protected:
  static constexpr int B = 250, T = 50;
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    SetPlotSize(Form, 600, 300);
  }
  QImage Load(const char* Fixture) {
    Form.LoadStats(FixturePath(Fixture));
    Form.Model().SetCursor(Form.Model().LastFrame());
    return Picture(Form);
  }
  QLabel* Panel() { return Control<QLabel>(Form, "StatusPanelVbv"); }
  TGraphForm Form;
};

TEST_F(VbvWindow, FieldsOffPaintAsBeforeAndFieldsOnAddOnlyTheLine) {
  const QImage before = Load("log_x264-0.log");
  EXPECT_TRUE(Panel()->isHidden());
  Form.Model().SetVbvFallback(TVbvSettings{300, 600, 250});
  const QImage on = Picture(Form);
  EXPECT_FALSE(Panel()->isHidden());
  ASSERT_EQ(on.size(), before.size());
  int64_t changed = 0;
  const uint32_t line = Rgb(VbvLineColor), mark = Rgb(VbvUnderflowColor);
  for (int y = 0; y < on.height(); ++y)
    for (int x = 0; x < on.width(); ++x)
      if (Px(on, x, y) != Px(before, x, y)) {
        // The cursor's column shows them inverted where the cursor covers the row.
        const uint32_t p = Px(on, x, y);
        const bool cursor = x == Form.Model().Cursor();
        EXPECT_TRUE(p == line || p == mark ||
                    (cursor && (p == (line ^ 0xFFFFFFu) || p == (mark ^ 0xFFFFFFu))))
            << x << "," << y;
        ++changed;
      }
  EXPECT_GT(changed, 0);
  const TVbvTrace& trace = *Form.Model().VbvTrace();
  for (const int f : {0, 10, 50})
    EXPECT_EQ(
        Px(on, f, B - static_cast<int>(std::lround(trace.FillKbits[static_cast<size_t>(f)] / 600 * (B - T)))),
        line)
        << f;
  // Off again: the picture of before, pixel for pixel, and no panel.
  Form.Model().SetVbvFallback(std::nullopt);
  EXPECT_EQ(Picture(Form), before);
  EXPECT_TRUE(Panel()->isHidden());
}

TEST_F(VbvWindow, TheFieldsChangeNothingOnALogWithItsOwnCap) {
  const QImage own = Load("vbv_x264-0.log");
  Form.Model().SetVbvFallback(TVbvSettings{40, 100, 50});
  EXPECT_EQ(Picture(Form), own);
}

TEST_F(VbvWindow, StoredFieldsTurnTheViewOnAtTheNextStart) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("store.reg"));
  {
    TSettingsStore store(TSettingsStore::TAccess::Write, file);
    store.Write(Settings::VbvMaxRate, 300);
    store.Write(Settings::VbvBufferSize, 600);
    store.Save();
  }
  TSettingsStore store(TSettingsStore::TAccess::Read, file);
  Form.LoadSettings(store);
  Load("log_x265.log");
  ASSERT_TRUE(Form.Model().Vbv());
  EXPECT_EQ(Form.Model().Vbv()->InitialKbits, 540);
  Form.ShowFrameInfo(3);
  EXPECT_EQ(Panel()->text(),
            QStringLiteral("VBV %1 kbits").arg(static_cast<double>(*Form.Model().VbvFill(3)), 0, 'f', 1));
}

TEST_F(VbvWindow, TheStatusBarAndTheStatisticsFollowTheChosenSeries) {
  Load("vbv_x265.log");
  std::vector<TSeriesFrame> frames;
  for (const TFrameInfo& info : Form.Model().Frames())
    frames.push_back(TSeriesFrame{info.Length * 2, 0, 'P', false});
  Form.Model().AddSeries(TFrameSeries::FromFrames("video.mkv", TSeriesSource::VideoFrames, frames, false), 2);
  auto* box = Control<QComboBox>(Form, "BufferBox");
  ASSERT_FALSE(box->isHidden());
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->currentIndex(), 0);
  TStatisticsForm statistics;
  statistics.SetModel(&Form.Model());
  statistics.show();
  const QString before = statistics.ValueText(QStringLiteral("Lowest buffer fill"));

  box->setCurrentIndex(1);
  EXPECT_EQ(Form.Model().VbvSeries(), 1);
  Form.ShowFrameInfo(7);
  EXPECT_EQ(Panel()->text(),
            QStringLiteral("VBV %1 kbits").arg(static_cast<double>(*Form.Model().VbvFill(7)), 0, 'f', 1));
  // Its tip names the series and the cap.
  EXPECT_TRUE(Panel()->toolTip().endsWith(
      QStringLiteral("Cap 400 kbps, 800 kbits, starting at 720 kbits, from the log's options line. Of video.mkv.")))
      << Panel()->toolTip().toStdString();
  EXPECT_EQ(*Form.Model().VbvFill(7), Form.Model().VbvTrace()->FillKbits[5]);
  // Where the series has no frame the panel stays, without a figure.
  Form.ShowFrameInfo(1);
  EXPECT_EQ(Panel()->text(), QStringLiteral("VBV \u2014"));
  const std::optional<TLowestFill> lowest = Form.Model().VbvLowest(0, Form.Model().LastFrame());
  ASSERT_TRUE(lowest);
  EXPECT_EQ(
      statistics.ValueText(QStringLiteral("Lowest buffer fill")),
      QStringLiteral("%1 kbits after frame %2 (video.mkv)").arg(lowest->Kbits, 0, 'f', 1).arg(lowest->Frame));
  EXPECT_NE(statistics.ValueText(QStringLiteral("Lowest buffer fill")), before);

  // Without a cap the choice is not offered.
  Form.LoadStats(FixturePath("log_x264-0.log"));
  Form.Model().AddSeries(TFrameSeries::FromFrames("video.mkv", TSeriesSource::VideoFrames, frames, false));
  EXPECT_TRUE(box->isHidden());
}

}  // namespace
