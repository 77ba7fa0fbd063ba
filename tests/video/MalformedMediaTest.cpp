// Broken and foreign files named .avi (tests/tools/fixtures.d/30-malformed.sh): each opens with
// FFmpeg's error text, or opens with a clamped length whose seeks and plays end within a
// bounded time. The pictures of files whose frames are intact are the intact file's pictures.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <map>

#include "core/Exceptions.h"
#include "media/MediaPlayer.h"
#include "tests/video/VideoControls.h"
#include "tests/video/VideoFixtures.h"
#include "video/VideoPlayerForm.h"

namespace {

constexpr int Patience = 20000;  // ms; a hang is a failure, a picture normally takes a few

// Which pictures are the intact file's pictures of the same frame.
enum TPictures { AnyPictures, AllButTheCutFrame, IntactPictures };

// Stands for the intact file's frame count in a case's length range.
constexpr int32_t Intact = -1;

struct TMalformedCase {
  const char* Name;   // the file bad_<Name>.avi
  const char* Error;  // the text Open fails with, or null when the file opens
  int32_t MinLength;  // frames, when it opens
  int32_t MaxLength;
  TPictures Pictures;
};
void PrintTo(const TMalformedCase& c, std::ostream* os) { *os << c.Name; }

QString CaseFile(const TMalformedCase& c) {
  return FixturePath(QStringLiteral("bad_%1.avi").arg(QString::fromLatin1(c.Name)));
}

// The frames every file is sought to: before the start, the ends, the middle, past the end.
std::vector<int32_t> Targets(int32_t length) {
  return {-3, 0, length / 2, length - 1, length, length + 5, INT32_MAX};
}

int32_t Clamped(int32_t f, int32_t length) { return std::clamp(f, 0, std::max(0, length - 1)); }

const char* const InvalidData = "Invalid data found when processing input";

const std::vector<TMalformedCase> Cases = {
    {"cut_riff", InvalidData, 0, 0, AnyPictures},
    {"cut_header", InvalidData, 0, 0, AnyPictures},
    // A cut file counts the chunks that are left; the last one may be cut through.
    {"cut_10", nullptr, 1, 15, AllButTheCutFrame},
    {"cut_50", nullptr, 40, 55, AllButTheCutFrame},
    {"cut_90", nullptr, 80, 95, AllButTheCutFrame},
    // Without a usable index the frames are counted by their packets.
    {"index_zeroed", nullptr, Intact, Intact, IntactPictures},
    {"index_gone", nullptr, Intact, Intact, IntactPictures},
    {"header_noise", "Stream not found", 0, 0, AnyPictures},
    {"header_random", "Stream not found", 0, 0, AnyPictures},
    {"data_noise", nullptr, Intact, Intact, AnyPictures},
    {"no_frames", nullptr, 0, 0, AnyPictures},
    // The decoder takes the picture size from the bitstream, not from the headers.
    {"dims_huge", nullptr, Intact, Intact, IntactPictures},
    {"dims_wide", nullptr, Intact, Intact, IntactPictures},
    {"dims_zero", nullptr, Intact, Intact, IntactPictures},
    {"audio_only", "Stream not found", 0, 0, AnyPictures},
    {"text", InvalidData, 0, 0, AnyPictures},
    // Only AVIs are opened, whatever else FFmpeg could read.
    {"png", InvalidData, 0, 0, AnyPictures},
    {"empty", InvalidData, 0, 0, AnyPictures},
};

int32_t Frames(int32_t bound, size_t intact) {
  return bound == Intact ? static_cast<int32_t>(intact) : bound;
}

class TMalformedPlayerTest : public testing::TestWithParam<TMalformedCase> {
protected:
  void SetUp() override {
    Golden = GoldenHashes(QStringLiteral("bad_base"));
    ASSERT_FALSE(Golden.empty());
    Player.SetDisplay(&Panel);
    QObject::connect(&Player, &TMediaPlayer::PictureShown, &Player,
                     [this](int frame) { Shown[frame] = PictureHash(Player.Picture()); });
  }
  // Plays the one frame p and waits for the play to end; true when it ended in time.
  bool PlayOneFrame(int32_t p) {
    QSignalSpy finished(&Player, &TMediaPlayer::PlayFinished);
    Player.SetStartPos(p);
    Player.SetEndPos(p + 1);
    Player.Play();
    if (Player.Mode() != mpPlaying) return true;
    return finished.wait(Patience);
  }
  QWidget Panel;
  TMediaPlayer Player;
  std::vector<QString> Golden;
  std::map<int, QString> Shown;
};

TEST_P(TMalformedPlayerTest, OpensWithAClearErrorOrSeeksAndPlaysWithinItsLength) {
  const TMalformedCase& c = GetParam();
  Player.FileName = CaseFile(c);
  if (c.Error != nullptr) {
    try {
      Player.Open();
      FAIL() << "opened with " << Player.Length() << " frames";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.Message, c.Error);
    }
    EXPECT_FALSE(Player.IsOpen());
    EXPECT_THROW((void)Player.Length(), EMCIDeviceError);
    return;
  }
  ASSERT_NO_THROW(Player.Open());
  const int32_t length = Player.Length();
  std::cout << c.Name << ": " << length << " frames, picture " << Player.DisplayRect().width() << " x "
            << Player.DisplayRect().height() << "\n";
  EXPECT_GE(length, Frames(c.MinLength, Golden.size()));
  EXPECT_LE(length, Frames(c.MaxLength, Golden.size()));
  EXPECT_FALSE(Player.DisplayRect().isEmpty());
  EXPECT_EQ(Player.Mode(), mpStopped);
  for (int32_t f : Targets(length)) {
    Player.SetPosition(f);
    EXPECT_EQ(Player.Position(), Clamped(f, length)) << "seek to " << f;
    EXPECT_EQ(Player.Mode(), mpStopped);
    const int32_t p = Player.Position();
    ASSERT_TRUE(PlayOneFrame(p)) << "play of frame " << p << " did not end";
    EXPECT_EQ(Player.Mode(), mpStopped);
    EXPECT_GE(Player.Position(), length == 0 ? 0 : p);
    EXPECT_LE(Player.Position(), p + 1);
  }
  // The worker still answers: the intact file opens after it.
  Player.FileName = FixturePath(QStringLiteral("bad_base.avi"));
  ASSERT_NO_THROW(Player.Open());
  EXPECT_EQ(Player.Length(), static_cast<int32_t>(Golden.size()));
  if (c.Pictures != AnyPictures) {
    EXPECT_FALSE(Shown.empty());
    for (const auto& [frame, hash] : Shown)
      if (c.Pictures == IntactPictures || frame < length - 1) {
        EXPECT_EQ(hash, Golden[frame]) << "frame " << frame;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TMalformedPlayerTest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

class TMalformedFormTest : public testing::TestWithParam<TMalformedCase> {
protected:
  void SetUp() override {
    QObject::connect(&Form, &TVideoPlayerForm::PositionChange, [this](QObject*) { Reported.push_back(Form.CurrentFrame()); });
  }
  bool WaitForPollToEnd() {
    return QTest::qWaitFor([this] { return !Form.Polling(); }, Patience);
  }
  TVideoPlayerForm Form;
  std::vector<int32_t> Reported;
};

TEST_P(TMalformedFormTest, OpenVideoFailsClearlyOrTheWindowSeeksAndPlaysWithinTheVideo) {
  const TMalformedCase& c = GetParam();
  Form.show();
  const QSize before = Form.size();
  if (c.Error != nullptr) {
    try {
      Form.OpenVideo(CaseFile(c));
      FAIL() << "opened";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.Message, c.Error);
    }
    EXPECT_FALSE(Form.Opened());
    EXPECT_FALSE(Form.Polling());
    EXPECT_EQ(Form.size(), before);
    return;
  }
  ASSERT_NO_THROW(Form.OpenVideo(CaseFile(c)));
  ASSERT_TRUE(Form.Opened());
  QCoreApplication::processEvents();
  // The window takes a size a screen can show, whatever the file claims.
  EXPECT_LE(Form.width(), 20000);
  EXPECT_LE(Form.height(), 20000);
  const int32_t length = Form.Player().Length();
  ASSERT_TRUE(WaitForPollToEnd());
  for (int32_t f : Targets(length)) {
    Form.SeekFrame(f);
    EXPECT_EQ(Form.CurrentFrame(), Clamped(f, length)) << "seek to " << f;
    EXPECT_EQ(Form.Player().Position(), Form.CurrentFrame());
  }
  // A play of the last frames up to the end, and the poll that follows it.
  Form.SetPlayStart(std::max(0, length - 3));
  Form.SetPlayEnd(length);
  Form.PlayButtonClick(TVideoControls(Form).PlayButton);
  ASSERT_TRUE(WaitForPollToEnd());
  EXPECT_NE(Form.Player().Mode(), mpPlaying);
  EXPECT_GE(Form.CurrentFrame(), 0);
  EXPECT_LE(Form.CurrentFrame(), length);
  for (int32_t frame : Reported) {
    EXPECT_GE(frame, 0);
    EXPECT_LE(frame, length);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TMalformedFormTest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
