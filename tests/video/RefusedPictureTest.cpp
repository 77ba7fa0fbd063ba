// Frames whose picture the decoder refuses fail with a message naming the frame, in every seek
// order, and never show another frame's picture; and a seek's picture does not depend on what
// was decoded before it.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include "core/Exceptions.h"
#include "media/MediaPlayer.h"
#include "media/MediaSource.h"
#include "tests/video/VideoFixtures.h"

namespace {

// 640 x 360 pictures for frames 0 to 3, 8176 x 8176 ones (over the bound) from frame 4 on.
const char* const Blowup = "recent_blowup.avi";
constexpr int32_t LastShown = 3;

std::string TooLarge(int32_t f) {
  return "Frame " + std::to_string(f) + ": the picture is too large to show (8176\u00d78176)";
}

// The outcome of a seek: the picture's hash, or the message it failed with.
std::string SeekOutcome(TMediaSource& source, int32_t f) {
  try {
    const QImage picture = source.Seek(f);
    return picture.isNull() ? std::string("null") : PictureHash(picture).toStdString();
  } catch (const EMCIDeviceError& e) {
    return e.Message;
  }
}

struct TOrderCase {
  const char* Name;
  std::vector<int32_t> (*Order)(int32_t Count);
};
void PrintTo(const TOrderCase& c, std::ostream* os) { *os << c.Name; }

std::vector<int32_t> Shuffled(int32_t Count) { return ShuffledOrder(Count, 23); }

class TRefusedPictureTest : public testing::TestWithParam<TOrderCase> {};

TEST_P(TRefusedPictureTest, RefusedFramesFailAndTheOthersShowTheirOwnPictures) {
  TMediaSource first;
  first.Open(TestDataPath(QString::fromLatin1(Blowup)));
  const int32_t length = first.Info().Length;
  ASSERT_GT(length, 100);
  // The pictures that can be shown, each decoded by a source of its own.
  std::vector<std::string> own;
  for (int32_t f = 0; f <= LastShown; ++f) {
    TMediaSource alone;
    alone.Open(TestDataPath(QString::fromLatin1(Blowup)));
    const QImage picture = alone.Seek(f);
    ASSERT_EQ(picture.size(), QSize(640, 360)) << f;
    own.push_back(PictureHash(picture).toStdString());
  }
  for (int32_t f : GetParam().Order(length)) {
    const std::string outcome = SeekOutcome(first, f);
    EXPECT_EQ(outcome, f <= LastShown ? own[f] : TooLarge(f)) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, TRefusedPictureTest,
                         testing::Values(TOrderCase{"Strides", StrideOrder},
                                         TOrderCase{"Backward", BackwardOrder},
                                         TOrderCase{"Shuffled", Shuffled}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Stepping on from the last picture that can be shown into the refused ones.
TEST(RefusedPictureTest, StepsOnFromTheLastPictureFail) {
  TMediaSource source;
  source.Open(TestDataPath(QString::fromLatin1(Blowup)));
  ASSERT_FALSE(source.Seek(LastShown).isNull());
  int32_t frame = -1;
  QImage picture;
  try {
    source.Next(frame, picture);
    FAIL() << "frame " << frame << " showed a picture";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message, TooLarge(LastShown + 1));
  }
}

// The video window shows the panel's background, not the picture before, and says why.
TEST(RefusedPictureTest, ThePlayerShowsNoPictureAndTellsWhy) {
  QWidget panel;
  TMediaPlayer player;
  player.SetDisplay(&panel);
  player.FileName = TestDataPath(QString::fromLatin1(Blowup));
  player.Open();
  QSignalSpy failed(&player, &TMediaPlayer::PictureFailed);
  player.SetPosition(LastShown);
  QSignalSpy shown(&player, &TMediaPlayer::PictureShown);
  while (player.PictureFrame() != LastShown) ASSERT_TRUE(shown.wait(20000));
  ASSERT_FALSE(player.Picture().isNull());
  for (int32_t f : {100, LastShown + 1}) {
    player.SetPosition(f);
    ASSERT_TRUE(failed.wait(20000)) << f;
    const QList<QVariant> args = failed.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), f);
    EXPECT_EQ(args.at(1).toString().toStdString(), TooLarge(f));
    EXPECT_TRUE(player.Picture().isNull()) << f;
    EXPECT_EQ(player.Position(), f);
  }
  // A frame that can be shown after one that cannot shows again.
  player.SetPosition(0);
  while (player.PictureFrame() != 0) ASSERT_TRUE(shown.wait(20000));
  EXPECT_EQ(player.Picture().size(), QSize(640, 360));
}

// Damaged H.264 whose frame 5 came out differently from the first seek after the packet scan
// than from later ones: every seek to a frame gives the same picture, scanned or cached, first
// or after seeks elsewhere.
class TSeekRepeatTest : public testing::TestWithParam<const char*> {};

TEST_P(TSeekRepeatTest, EverySeekToAFrameGivesTheSamePicture) {
  const QString path = TestDataPath(QString::fromLatin1(GetParam()));
  TMediaSource scanned;
  scanned.Open(path);  // the test's cache folder starts empty: the packets are scanned
  const int32_t length = scanned.Info().Length;
  ASSERT_GT(length, 5);
  std::vector<std::string> first;
  for (int32_t f = 0; f < length; ++f) {
    TMediaSource fresh;
    fresh.Open(path);
    first.push_back(SeekOutcome(fresh, f));
  }
  EXPECT_EQ(SeekOutcome(scanned, 5), first[5]);
  for (int round = 0; round < 3; ++round)
    for (int32_t f : ShuffledOrder(length, 100 + round))
      EXPECT_EQ(SeekOutcome(scanned, f), first[f]) << "frame " << f;
  for (int32_t f : BackwardOrder(length)) EXPECT_EQ(SeekOutcome(scanned, f), first[f]) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Files, TSeekRepeatTest,
                         testing::Values("first_seek_after_scan.ts", "first_seek_after_scan.h264"),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param).replace('.', '_').toStdString();
                         });

// Damaged streams whose pictures once depended on the order of the seeks: a picture failed in a
// decoder thread ended the decode there (HEVC), a decoder drained by a seek that found no packet
// was kept for the next seek (MPEG-4 in TS), a demuxer's seek found no packet of the keyframe's
// before the end (VP9 in WebM, MPEG-4 in TS), another packet with the keyframe's timestamp was
// taken for it (MPEG-4 in TS). Each frame's picture, or refusal, is that of the first seek after
// a scan of its own, in every order, scanned or cached.
class TSeekOrderTest : public testing::TestWithParam<const char*> {};

std::vector<std::string> Outcomes(TMediaSource& Source, const std::vector<int32_t>& Order) {
  std::vector<std::string> outcomes(Order.size());
  for (int32_t f : Order) outcomes[static_cast<size_t>(f)] = SeekOutcome(Source, f);
  return outcomes;
}

TEST_P(TSeekOrderTest, EveryOrderScannedOrCachedGivesEachFrameOnePicture) {
  QTemporaryDir dir;
  const QString original = TestDataPath(QString::fromLatin1(GetParam()));
  // A copy that no cache entry knows: opening it scans its packets.
  auto unscanned = [&](const QString& Name) {
    const QString path = dir.filePath(Name + QString::fromLatin1(GetParam()));
    EXPECT_TRUE(QFile::copy(original, path));
    return path;
  };
  const QString path = unscanned(QStringLiteral("scanned-"));
  TMediaSource scanned;
  scanned.Open(path);
  const int32_t length = scanned.Info().Length;
  ASSERT_GT(length, 1);
  std::vector<std::string> first;
  for (int32_t f = 0; f < length; ++f) {
    TMediaSource fresh;
    fresh.Open(unscanned(QString::number(f) + QStringLiteral("-")));
    ASSERT_EQ(fresh.Info().Length, length);
    first.push_back(SeekOutcome(fresh, f));
  }
  std::vector<int32_t> forward(static_cast<size_t>(length));
  std::iota(forward.begin(), forward.end(), 0);
  EXPECT_EQ(Outcomes(scanned, forward), first) << "forward after the scan";
  TMediaSource cached;
  cached.Open(path);
  EXPECT_EQ(Outcomes(cached, BackwardOrder(length)), first) << "backward from the cache";
  TMediaSource shuffled;
  shuffled.Open(path);
  EXPECT_EQ(Outcomes(shuffled, ShuffledOrder(length, 7)), first) << "shuffled from the cache";
}

INSTANTIATE_TEST_SUITE_P(Files, TSeekOrderTest,
                         testing::Values("order_thread_error.265", "order_drained_decoder.ts",
                                         "order_seek_finds_nothing.webm", "order_seek_finds_nothing.ts",
                                         "order_same_timestamp.ts", "first_seek_after_scan.ts",
                                         "first_seek_after_scan.h264"),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param).replace('.', '_').toStdString();
                         });

}  // namespace
