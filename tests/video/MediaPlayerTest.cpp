// The media player control: opening, errors, the position, seeks that supersede each other,
// playing a range at the video's rate, pause and resume. Pictures are awaited through the
// player's signal and checked against golden hashes.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <functional>
#include <numeric>
#include <random>

#include "core/Exceptions.h"
#include "media/MediaPlayer.h"
#include "tests/video/VideoFixtures.h"

namespace {

// Applies to each single wait for a signal, not to a whole test, so a healthy run never gets near
// it.
constexpr int Patience = 20000;  // ms; a picture normally takes a few

// Waits until the player shows the picture of Frame.
bool WaitForPicture(const TMediaPlayer& player, int32_t frame) {
  // The frame is compared before the first wait, so a picture that is already up returns at once.
  // Each signal only wakes the loop to compare again, and the timeout starts anew with it. The
  // match is exact: during a play, the caller must name a frame that will really be shown.
  QSignalSpy spy(&player, &TMediaPlayer::PictureShown);
  while (player.PictureFrame() != frame)
    if (!spy.wait(Patience)) return false;
  return true;
}

bool WaitForPlayEnd(TMediaPlayer& player) {
  // The mode is tested first because a play that has already ended may have sent its signal before
  // this spy existed; waiting for it then would run into the timeout.
  QSignalSpy spy(&player, &TMediaPlayer::PlayFinished);
  return player.Mode() != mpPlaying || spy.wait(Patience);
}

// Members are destroyed in reverse order, so Player goes while Panel, which it may be displaying
// on, still exists. Shown and WrongPictures stay empty until a test calls RecordPictures.
class TMediaPlayerTest : public testing::Test {
protected:
  // The hashes and the video share one base name, which makes the index into Golden the frame
  // number.
  void Open(const char* name) {
    Golden = GoldenHashes(QString::fromLatin1(name));
    Player.FileName = FixturePath(QString::fromLatin1(name) + QStringLiteral(".avi"));
    Player.Open();
  }
  // Every picture shown while playing, with its hash at the moment it was shown.
  void RecordPictures() {
    // Call this once per test: a second connection would enter each picture twice. What was shown
    // before the call is not in the lists.
    QObject::connect(&Player, &TMediaPlayer::PictureShown, &Player, [this](int frame) {
      Shown.push_back(frame);
      // Mismatches are collected, not asserted here, and the tests check at their end that the
      // list is empty. Golden is indexed unchecked, so Open must have loaded it first.
      if (PictureHash(Player.Picture()) != Golden[frame]) WrongPictures.push_back(frame);
    });
  }
  QWidget Panel;
  TMediaPlayer Player;
  std::vector<QString> Golden;
  std::vector<int> Shown;
  std::vector<int> WrongPictures;
};

TEST_F(TMediaPlayerTest, OpenShowsTheFirstFrameAtItsOwnSize) {
  Player.SetDisplay(&Panel);
  Open("video_bf2");
  EXPECT_EQ(Player.Mode(), mpStopped);
  EXPECT_EQ(Player.Length(), static_cast<int32_t>(Golden.size()));
  EXPECT_EQ(Player.Position(), 0);
  // Panel is never resized, so the rectangle can only come from the video's own size.
  EXPECT_EQ(Player.DisplayRect(), QRect(0, 0, 320, 240));
  ASSERT_TRUE(WaitForPicture(Player, 0));
  EXPECT_EQ(PictureHash(Player.Picture()), Golden[0]);
}

struct TCommandCase {
  const char* Name;
  std::function<void(TMediaPlayer&)> Command;
};
// GoogleTest finds this overload by argument type and prints the name instead of the bytes of the
// struct.
void PrintTo(const TCommandCase& c, std::ostream* os) { *os << c.Name; }

class TNoDeviceTest : public testing::TestWithParam<TCommandCase> {};

TEST_P(TNoDeviceTest, FailsWithNoDeviceOpen) {
  TMediaPlayer player;
  // The first round runs the command on a player that was never opened, the second on one whose
  // open has just failed. Both must give the same message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      GetParam().Command(player);
      ADD_FAILURE() << "no error";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.Message, "No MCI device open");
    }
    // After a failed open, nothing is open either.
    player.FileName = FixturePath(QStringLiteral("no_such_video.avi"));
    EXPECT_THROW(player.Open(), EMCIDeviceError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TNoDeviceTest,
    testing::Values(TCommandCase{"Play", [](TMediaPlayer& p) { p.Play(); }},
                    TCommandCase{"Pause", [](TMediaPlayer& p) { p.Pause(); }},
                    TCommandCase{"PauseOnly", [](TMediaPlayer& p) { p.PauseOnly(); }},
                    TCommandCase{"Stop", [](TMediaPlayer& p) { p.Stop(); }},
                    TCommandCase{"SetPosition", [](TMediaPlayer& p) { p.SetPosition(3); }},
                    TCommandCase{"Length", [](TMediaPlayer& p) { (void)p.Length(); }},
                    TCommandCase{"DisplayRect", [](TMediaPlayer& p) { (void)p.DisplayRect(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TMediaPlayerTest, FailedOpenClosesTheVideoThatWasOpen) {
  Player.SetDisplay(&Panel);
  Open("video_bf0");
  ASSERT_TRUE(WaitForPicture(Player, 0));
  Player.FileName = FixturePath(QStringLiteral("video_not_avi.avi"));
  try {
    Player.Open();
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    // This is FFmpeg's own text for invalid data, so the cause of the failed open must reach the
    // caller unchanged, not as "No MCI device open".
    EXPECT_EQ(e.Message, "Invalid data found when processing input");
  }
  EXPECT_FALSE(Player.IsOpen());
  EXPECT_EQ(Player.Mode(), mpNotReady);
  EXPECT_TRUE(Player.Picture().isNull());
  EXPECT_THROW((void)Player.Length(), EMCIDeviceError);
}

struct TSeekCase {
  const char* Name;
  const char* Video;
  unsigned Seed;  // 0: forward, then backward, in strides
};
void PrintTo(const TSeekCase& c, std::ostream* os) { *os << c.Name; }

class TPlayerSeekTest : public TMediaPlayerTest, public testing::WithParamInterface<TSeekCase> {};

TEST_P(TPlayerSeekTest, PositionIsTheTargetAtOnceAndItsPictureFollows) {
  Open(GetParam().Video);
  std::vector<int32_t> order;
  const int32_t length = Player.Length();
  if (GetParam().Seed == 0) {
    // With 300 frames this gives 3, 14, 25 up to 289, then 299, 286, 273 down to 0, so both the
    // last and the first frame are sought.
    for (int32_t f = 3; f < length; f += 11) order.push_back(f);
    for (int32_t f = length - 1; f >= 0; f -= 13) order.push_back(f);
  } else {
    std::cout << "seek order seed " << GetParam().Seed << "\n";
    RecordProperty("seed", static_cast<int>(GetParam().Seed));
    order.resize(60);
    std::mt19937 random(GetParam().Seed);
    // Both bounds are inclusive, hence length - 1. A frame may be drawn more than once. The
    // standard leaves the distribution's algorithm open, so a seed repeats its order only with the
    // same standard library.
    std::uniform_int_distribution<int32_t> pick(0, length - 1);
    for (int32_t& f : order) f = pick(random);
  }
  for (int32_t f : order) {
    Player.SetPosition(f);
    // Read before any wait, so the position must be set by the call itself and not by the arrival
    // of the picture.
    EXPECT_EQ(Player.Position(), f);
    EXPECT_EQ(Player.Mode(), mpStopped);
    ASSERT_TRUE(WaitForPicture(Player, f)) << "frame " << f;
    EXPECT_EQ(PictureHash(Player.Picture()), Golden[f]) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeks, TPlayerSeekTest,
                         testing::Values(TSeekCase{"StridesNoBFrames", "video_bf0", 0},
                                         TSeekCase{"StridesBFrames", "video_bf2", 0},
                                         TSeekCase{"RandomNoBFrames", "video_bf0", 4711},
                                         TSeekCase{"RandomBFrames", "video_bf2", 4711},
                                         TSeekCase{"RandomWithSound", "video_audio", 815}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TMediaPlayerTest, NewerSeekSupersedesOlderOnes) {
  Open("video_bf2");
  ASSERT_TRUE(WaitForPicture(Player, 0));
  RecordPictures();
  // As when an arrow key is held: many seeks, none waited for.
  for (int32_t f = 250; f > 150; f -= 7) Player.SetPosition(f);
  // The loop above made 15 seeks, 250, 243 down to 152, without a wait between them. This last one
  // must win.
  Player.SetPosition(77);
  ASSERT_TRUE(WaitForPicture(Player, 77));
  EXPECT_EQ(Player.Position(), 77);
  EXPECT_EQ(PictureHash(Player.Picture()), Golden[77]);
  // Nothing of an older seek arrives after the newest one.
  QSignalSpy later(&Player, &TMediaPlayer::PictureShown);
  Player.SetPosition(78);
  ASSERT_TRUE(WaitForPicture(Player, 78));
  // The spy began after 77 was up, so a leftover such as 152 would be caught here as a signal with
  // the wrong frame.
  for (const QList<QVariant>& args : later) EXPECT_EQ(args.at(0).toInt(), 78);
  EXPECT_TRUE(WrongPictures.empty());
}

TEST_F(TMediaPlayerTest, StepsBackAndForthShowExactPictures) {
  Open("video_bf2");
  Player.SetPosition(180);
  ASSERT_TRUE(WaitForPicture(Player, 180));
  for (int32_t f = 179; f >= 160; --f) {
    Player.SetPosition(f);
    ASSERT_TRUE(WaitForPicture(Player, f));
    EXPECT_EQ(PictureHash(Player.Picture()), Golden[f]) << "frame " << f;
  }
  // The direction turns at 160, so pictures must stay exact when forward steps follow backward
  // ones.
  for (int32_t f = 161; f <= 175; ++f) {
    Player.SetPosition(f);
    ASSERT_TRUE(WaitForPicture(Player, f));
    EXPECT_EQ(PictureHash(Player.Picture()), Golden[f]) << "frame " << f;
  }
}

TEST_F(TMediaPlayerTest, PlaysTheArmedRangeInOrderAndStopsOnItsEnd) {
  Open("video_bf2");
  RecordPictures();
  Player.SetStartPos(100);
  Player.SetEndPos(112);
  Player.Play();
  EXPECT_EQ(Player.Mode(), mpPlaying);
  ASSERT_TRUE(WaitForPlayEnd(Player));
  EXPECT_EQ(Player.Mode(), mpStopped);
  EXPECT_EQ(Player.Position(), 112);
  ASSERT_FALSE(Shown.empty());
  // Nobody waited for the opening picture, so 100 in front also means that frame 0 did not slip in
  // after recording began.
  EXPECT_EQ(Shown.front(), 100);
  EXPECT_TRUE(std::is_sorted(Shown.begin(), Shown.end()));
  // The end of a range is exclusive for playing: 100 to 111. The last entry is left out because it
  // may already be the picture of 112. Sorted order still allows skipped frames.
  EXPECT_TRUE(std::all_of(Shown.begin(), Shown.end() - 1, [](int f) { return f >= 100 && f < 112; }));
  // Standing at the end of the range, the player shows that frame.
  ASSERT_TRUE(WaitForPicture(Player, 112));
  EXPECT_TRUE(WrongPictures.empty());
}

TEST_F(TMediaPlayerTest, RangeIsArmedForOnePlayOnly) {
  Open("video_bf0");
  Player.SetStartPos(290);
  Player.SetEndPos(295);
  Player.Play();
  ASSERT_TRUE(WaitForPlayEnd(Player));
  EXPECT_EQ(Player.Position(), 295);
  // Nothing armed: from the position to the end of the video.
  Player.Play();
  // Had the old range survived, this would be 290 again.
  EXPECT_EQ(Player.Position(), 295);
  ASSERT_TRUE(WaitForPlayEnd(Player));
  // A finished play stands at Length, one past the last frame, whereas a seek reaches Length - 1
  // at most.
  EXPECT_EQ(Player.Position(), Player.Length());
}

TEST_F(TMediaPlayerTest, AutoRewindPlaysFromTheStartAfterTheEnd) {
  Open("video_bf0");
  RecordPictures();
  // With only a start armed, the play runs to the end of the video, the state the rewind needs.
  Player.SetStartPos(296);
  Player.Play();
  ASSERT_TRUE(WaitForPlayEnd(Player));
  ASSERT_EQ(Player.Position(), Player.Length());
  // Drops the pictures of the first play, so the front entry below belongs to the second.
  Shown.clear();
  Player.Play();
  EXPECT_EQ(Player.Mode(), mpPlaying);
  EXPECT_EQ(Player.Position(), 0);
  ASSERT_TRUE(WaitForPicture(Player, 0));
  Player.Stop();
  EXPECT_EQ(Player.Mode(), mpStopped);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.front(), 0);
  EXPECT_TRUE(WrongPictures.empty());
}

TEST_F(TMediaPlayerTest, ReversedRangePlaysTheFramesBetweenItsEnds) {
  Open("video_bf2");
  RecordPictures();
  Player.SetStartPos(130);
  Player.SetEndPos(120);
  Player.Play();
  ASSERT_TRUE(WaitForPlayEnd(Player));
  // The ends are swapped, not played backwards: the play runs from 120 up and stops on the larger
  // one, 130.
  EXPECT_EQ(Player.Position(), 130);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.front(), 120);
  EXPECT_TRUE(WrongPictures.empty());
}

TEST_F(TMediaPlayerTest, PauseKeepsThePositionAndPauseAgainPlaysOn) {
  Open("video_bf2");
  RecordPictures();
  Player.SetStartPos(40);
  Player.Play();
  ASSERT_TRUE(WaitForPicture(Player, 44));
  Player.Pause();
  EXPECT_EQ(Player.Mode(), mpPaused);
  const int32_t paused = Player.Position();
  // Playing may have moved past 44 before the pause took hold, so later checks are relative to the
  // position read here.
  EXPECT_GE(paused, 44);
  EXPECT_EQ(Player.PictureFrame(), paused);
  // PauseOnly and Stop from paused: PauseOnly keeps the pause, Pause plays on.
  Player.PauseOnly();
  EXPECT_EQ(Player.Mode(), mpPaused);
  Shown.clear();
  Player.Pause();
  EXPECT_EQ(Player.Mode(), mpPlaying);
  ASSERT_TRUE(WaitForPicture(Player, paused + 3));
  // Resuming may show the paused frame again but must not go back before it.
  EXPECT_GE(Shown.front(), paused);
  Player.Stop();
  EXPECT_EQ(Player.Mode(), mpStopped);
  const int32_t stopped = Player.Position();
  EXPECT_GE(stopped, paused + 3);
  // Pause does nothing while stopped.
  Player.Pause();
  EXPECT_EQ(Player.Mode(), mpStopped);
  EXPECT_EQ(Player.Position(), stopped);
  EXPECT_TRUE(WrongPictures.empty());
}

TEST_F(TMediaPlayerTest, VideoWithSoundPlaysWithOrWithoutADevice) {
  Open("video_audio");
  RecordPictures();
  Player.SetStartPos(60);
  Player.SetEndPos(72);
  Player.Play();
  ASSERT_TRUE(WaitForPlayEnd(Player));
  // The checks touch only position and pictures, the same as for a silent video.
  EXPECT_EQ(Player.Position(), 72);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.front(), 60);
  EXPECT_TRUE(WrongPictures.empty());
}

TEST_F(TMediaPlayerTest, SeekWhilePlayingStopsThePlay) {
  Open("video_bf0");
  Player.Play();
  ASSERT_TRUE(WaitForPicture(Player, 3));
  Player.SetPosition(200);
  EXPECT_EQ(Player.Mode(), mpStopped);
  EXPECT_EQ(Player.Position(), 200);
  ASSERT_TRUE(WaitForPicture(Player, 200));
  EXPECT_EQ(PictureHash(Player.Picture()), Golden[200]);
  // Checked again once the picture is up, so a late step of the abandoned play cannot have moved
  // the position.
  EXPECT_EQ(Player.Position(), 200);
}

TEST_F(TMediaPlayerTest, PositionsOutsideTheVideoAreClamped) {
  Open("video_bf0");
  Player.SetPosition(-5);
  EXPECT_EQ(Player.Position(), 0);
  Player.SetPosition(Player.Length() + 3);
  // Length + 3 lands on the last frame, just as -5 lands on the first.
  EXPECT_EQ(Player.Position(), Player.Length() - 1);
  ASSERT_TRUE(WaitForPicture(Player, Player.Length() - 1));
  EXPECT_EQ(PictureHash(Player.Picture()), Golden.back());
}

}  // namespace
