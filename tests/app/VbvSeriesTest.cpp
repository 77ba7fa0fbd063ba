// The buffer view over the series the main window adds: the video's frames (alone, and beside
// the first pass whose second pass the video is) leave the buffer in the order of their
// packets, which is the order the first pass coded them in; the predicted pass leaves it in
// the log's coding order, and a new target keeps the view on the prediction. Each trace is the
// buffer computed here over that series' own sizes.

#include <QLineEdit>
#include <algorithm>
#include <numeric>

#include "graph/GraphModel.h"
#include "stats/BufferModel.h"
#include "stats/SecondPass.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

constexpr double R = 300, B = 600, F0 = 400;

// The buffer's fill before each frame, frames leaving in Order.
std::vector<float> Fill(const std::vector<int32_t>& Bytes, const std::vector<int32_t>& Order, double Fps) {
  std::vector<float> before(Bytes.size());
  double f = F0;
  for (const int32_t frame : Order) {
    before[static_cast<size_t>(frame)] = static_cast<float>(f);
    f = std::min(B, f - Bytes[static_cast<size_t>(frame)] * 8 / 1000.0 + R / Fps);
  }
  return before;
}

// The order of the rows of an x264 log.
std::vector<int32_t> RowOrder(const QString& Log) {
  TGraphModel model;
  model.LoadStats(Log.toStdString(), {});
  std::vector<int32_t> order(static_cast<size_t>(model.FrameCount()));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return model.Layout().Lines[static_cast<size_t>(a)] < model.Layout().Lines[static_cast<size_t>(b)];
  });
  return order;
}

std::vector<int32_t> Sizes(const TFrameSeries& Series) {
  std::vector<int32_t> sizes;
  for (const TSeriesFrame& frame : Series.Frames()) sizes.push_back(frame.Size);
  return sizes;
}

class VbvSeriesTest : public MainWindowTest {
protected:
  TGraphModel& Model() { return Form->Graph()->Model(); }
  const QString FLog = FixturePath(QStringLiteral("series_p3-0.log"));
};

TEST_F(VbvSeriesTest, TheVideosFramesLeaveInTheOrderOfTheirPackets) {
  Start();
  Model().SetVbvFallback(TVbvSettings{R, B, F0});
  Form->OpenVideoFile(FixturePath(QStringLiteral("series_p3.mkv")));
  Ui().ViewVideoFramesCommand->trigger();
  ASSERT_EQ(Model().Series(0).Source(), TSeriesSource::VideoFrames);
  const std::vector<int32_t> order = RowOrder(FLog);
  ASSERT_FALSE(std::is_sorted(order.begin(), order.end()));
  const double fps = static_cast<double>(Model().Fps());
  ASSERT_NE(Model().VbvTrace(), nullptr);
  EXPECT_EQ(Model().VbvTrace()->FillKbits, Fill(Sizes(Model().Series(0)), order, fps));
  Ui().ViewVideoFramesCommand->trigger();

  // Beside the first pass, followed by the buffer view.
  Form->LoadStatsFile(FLog);
  Ui().ViewVideoFramesCommand->trigger();
  ASSERT_EQ(Model().SeriesCount(), 2);
  const std::vector<float> firstPass = Model().VbvTrace()->FillKbits;
  Model().SetVbvSeries(1);
  EXPECT_EQ(Model().VbvTrace()->FillKbits, Fill(Sizes(Model().Series(1)), order, fps));
  EXPECT_NE(Model().VbvTrace()->FillKbits, firstPass);
  // Hidden, the buffer is the first pass's again.
  Ui().ViewVideoFramesCommand->trigger();
  EXPECT_EQ(Model().VbvSeries(), 0);
  EXPECT_EQ(Model().VbvTrace()->FillKbits, firstPass);
}

TEST_F(VbvSeriesTest, ThePredictedPassLeavesInTheLogsCodingOrder) {
  Start({FLog});
  Model().SetVbvFallback(TVbvSettings{R, B, F0});
  const auto plan = [&](const char* Target) {
    Scripted().ModalAnswers.push_back([=](QDialog* dialog) {
      dialog->findChild<QLineEdit*>(QStringLiteral("TargetEdit"))->setText(QString::fromLatin1(Target));
      return static_cast<int>(QDialog::Accepted);
    });
    Ui().ToolsSecondPassCommand->trigger();
  };
  plan("250");
  const int32_t index = Model().FindSeries(TSeriesSource::Plan);
  ASSERT_GT(index, 0);
  Model().SetVbvSeries(index);
  const double fps = static_cast<double>(Model().Fps());
  const std::vector<int32_t> order = RowOrder(FLog);
  EXPECT_EQ(Model().VbvTrace()->FillKbits, Fill(Sizes(Model().Series(index)), order, fps));
  // Another target replaces the prediction; the view stays on it.
  plan("150");
  EXPECT_EQ(Model().Series(Model().VbvSeries()).Source(), TSeriesSource::Plan);
  EXPECT_EQ(Model().Series(Model().VbvSeries()).Name(), "series_p3-0.log at 150 kbps");
  EXPECT_EQ(Model().VbvTrace()->FillKbits, Fill(Sizes(Model().Series(Model().VbvSeries())), order, fps));
}

}  // namespace
