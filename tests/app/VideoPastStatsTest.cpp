// A video longer than its statistics: a play that passes the statistics' last frame stops
// there, and so does a step that takes the graph's cursor there; a step past the end while
// the cursor already stands on the last frame leaves the video where the user put it.

#include <QTest>
#include <QTimer>

#include "media/MediaPlayer.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/video/VideoControls.h"
#include "ui_BrevantisForm.h"

namespace {

constexpr int32_t StatsFrames = 60;  // of the video's 298
constexpr int Patience = 20000;

struct TPastCase {
  const char* Name;
  int32_t From;   // the frame the video stands on first
  bool Play;      // play on from there; else step ten frames on
  int32_t Stops;  // where the video ends up
};

void PrintTo(const TPastCase& c, std::ostream* os) { *os << c.Name; }

const TPastCase PastCases[] = {
    {"PlayFromBeforeTheLastFrame", StatsFrames - 12, true, StatsFrames - 1},
    {"PlayFromTheLastFrame", StatsFrames - 1, true, StatsFrames - 1},
    {"StepThatTakesTheCursorThere", StatsFrames - 4, false, StatsFrames - 1},
    {"StepWhileTheCursorIsThere", StatsFrames - 1, false, StatsFrames + 9},
};

class VideoPastStats : public MainWindowTest, public testing::WithParamInterface<TPastCase> {};

TEST_P(VideoPastStats, StopsAtTheLastFrameOfTheStatistics) {
  const TPastCase& c = GetParam();
  const QByteArray all = Bytes(FixturePath(QStringLiteral("video_bf2.pass")));
  QByteArray cut;
  for (const QByteArray& line : all.split('\n').mid(0, 3 + StatsFrames)) cut += line + '\n';
  const QString stats = Put(QStringLiteral("short.pass"), cut);
  Start({FixturePath(QStringLiteral("video_bf2.avi")), stats});
  TVideoPlayerForm& video = *Form->Video();
  ASSERT_TRUE(video.Opened());
  ASSERT_EQ(Form->Graph()->Model().FrameCount(), StatsFrames);
  ASSERT_GT(video.VideoLength(), StatsFrames + 20);

  video.SeekFrame(c.From);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), c.From);
  if (c.Play) {
    video.PlayButtonClick(TVideoControls(video).PlayButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !video.Polling(); }, Patience)) << "the play did not stop";
    EXPECT_FALSE(video.Playing());
  } else {
    video.Next10ButtonClick(TVideoControls(video).Next10Button);
  }
  EXPECT_EQ(video.CurrentFrame(), c.Stops);
  EXPECT_EQ(video.Player().Position(), c.Stops);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), StatsFrames - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoPastStats, testing::ValuesIn(PastCases),
                         [](const testing::TestParamInfo<TPastCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
