// Exact decoding by frame number, checked picture by picture against golden hashes of a
// sequential decode by ffmpeg.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>
#include <random>

#include "core/Exceptions.h"
#include "media/MediaSource.h"
#include "tests/video/VideoFixtures.h"

namespace {

// Tests TMediaSource directly, where Seek and Next return the picture itself and there is no
// signal to wait for. TExactSeekTest opens one fixture per case, and its tests hand orders of
// frames to ExpectExact, which compares hashes. The other tests open sources of their own for cut
// or damaged files, the recent pictures and their budget, cancelling, the sink and the errors of
// Open. A source carries its decoding place and its recent pictures from call to call, so the
// order of the seeks is part of what is tested.
struct TVideoCase {
  const char* Name;
  // True where the fixture has a statistics file, whose frame lines give a second count of the
  // frames, independent of the hashes.
  bool HasStats;
};
void PrintTo(const TVideoCase& c, std::ostream* os) { *os << c.Name; }

class TExactSeekTest : public testing::TestWithParam<TVideoCase> {
protected:
  void SetUp() override {
    Golden = GoldenHashes(QString::fromLatin1(GetParam().Name));
    // A fatal failure in SetUp keeps the test body from running, so the tests can index Golden
    // without checking it.
    ASSERT_FALSE(Golden.empty()) << "fixture missing: " << GetParam().Name;
    Source.Open(FixturePath(QString::fromLatin1(GetParam().Name) + QStringLiteral(".avi")));
  }
  // Seeks to every frame in order and counts the pictures that differ from the golden ones.
  void ExpectExact(const std::vector<int32_t>& order) {
    int wrong = 0;
    for (int32_t f : order) {
      const QImage picture = Source.Seek(f);
      // A missing picture ends the order at once, while a wrong one is only counted, so one run
      // lists all frames that differ. The frames passed in must lie within Golden.
      ASSERT_FALSE(picture.isNull()) << "frame " << f;
      if (PictureHash(picture) != Golden[f]) {
        ++wrong;
        ADD_FAILURE() << "frame " << f << " shows the wrong picture";
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  std::vector<QString> Golden;
  TMediaSource Source;
};

TEST_P(TExactSeekTest, LengthIsThePictureCountAndTheStatisticsLines) {
  EXPECT_EQ(Source.Info().Length, static_cast<int32_t>(Golden.size()));
  if (GetParam().HasStats) {
    EXPECT_EQ(Source.Info().Length, StatsFrameLines(QString::fromLatin1(GetParam().Name)));
  }
  EXPECT_EQ(Source.Info().FrameSize, QSize(320, 240));
  EXPECT_DOUBLE_EQ(Source.Info().FrameRate, 25.0);
}

TEST_P(TExactSeekTest, SequentialDecodeMatchesEveryFrame) {
  int32_t frame = -1;
  QImage picture;
  int32_t count = 0;
  // No Seek comes first: a newly opened source starts with frame 0, and Next returns false after
  // the last frame.
  while (Source.Next(frame, picture)) {
    // Fatal, because a frame number out of step would also be a wrong index into Golden.
    ASSERT_EQ(frame, count);
    EXPECT_EQ(PictureHash(picture), Golden[frame]) << "frame " << frame;
    ++count;
  }
  EXPECT_EQ(count, static_cast<int32_t>(Golden.size()));
}

TEST_P(TExactSeekTest, SeeksForwardInStrides) { ExpectExact(StrideOrder(static_cast<int32_t>(Golden.size()))); }

TEST_P(TExactSeekTest, SeeksBackwardFrameByFrame) {
  ExpectExact(BackwardOrder(static_cast<int32_t>(Golden.size())));
}

TEST_P(TExactSeekTest, SeeksInShuffledOrder) {
  const unsigned seed = 20261222;
  RecordProperty("seed", static_cast<int>(seed));
  ExpectExact(ShuffledOrder(static_cast<int32_t>(Golden.size()), seed));
}

TEST_P(TExactSeekTest, FramesOutsideTheVideoHaveNoPicture) {
  // The two nearest frames outside the video, one on each side. They give a null picture, not an
  // exception.
  EXPECT_TRUE(Source.Seek(-1).isNull());
  EXPECT_TRUE(Source.Seek(Source.Info().Length).isNull());
}

INSTANTIATE_TEST_SUITE_P(Videos, TExactSeekTest,
                         testing::Values(TVideoCase{"video_bf0", true}, TVideoCase{"video_bf2", true},
                                         TVideoCase{"video_audio", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MediaSourceTest, TruncatedFileIsCountedByItsPacketsAndSeeksExactly) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  TMediaSource source;
  source.Open(FixturePath(QStringLiteral("video_truncated.avi")));
  const int32_t length = source.Info().Length;
  // Only a range is checked, since the length depends on where the cut falls. Staying below the
  // golden count also keeps the indexes into golden valid.
  EXPECT_GT(length, static_cast<int32_t>(golden.size()) / 3);
  EXPECT_LT(length, static_cast<int32_t>(golden.size()));
  // The last chunk may be cut in the middle; every frame before it is whole.
  for (int32_t f = length - 2; f >= 0; f -= 3) {
    EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << "frame " << f;
  }
  // The last frame must still give some picture, but its content is not compared.
  EXPECT_FALSE(source.Seek(length - 1).isNull());
}

TEST(MediaSourceTest, StepsBackAmongTheRecentPicturesAndBeyondThem) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  TMediaSource source;
  // Room for 20 pictures of 320 x 240 at one and a half bytes a pixel: 115200 bytes each, 2304000
  // in all.
  source.SetRecentBudget(20 * 320 * 240 * 3 / 2);
  source.Open(FixturePath(QStringLiteral("video_bf2.avi")));
  ASSERT_FALSE(source.Seek(230).isNull());
  // Fifty steps back with room for twenty pictures: the walk has to leave the recent ones and
  // decode again from further back.
  for (int32_t f = 229; f >= 180; --f) EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << "frame " << f;
  for (int32_t f = 181; f <= 240; f += 2) EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << "frame " << f;
}

TEST(MediaSourceTest, ASeekFromAKeyframeHoldsThePicturesAskedForAndKeepRecentTheRest) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  TMediaSource source;
  // 64 MiB would hold 582 of these pictures, so the budget is not what limits the number held in
  // this test.
  source.SetRecentBudget(int64_t(64) << 20);
  source.Open(FixturePath(QStringLiteral("video_bf2.avi")));
  const int32_t f = 230;
  const int32_t key = source.Table().KeyAtOrBefore(f);
  // Makes sure that f - 3 lies after the keyframe. It is then decoded on the way to f, and its
  // absence below shows that it was not held.
  ASSERT_LT(key, f - 4);
  // The last argument is the first frame whose picture is to be held: 228, 229 and 230 stay, the
  // earlier ones are decoded and let go.
  ASSERT_EQ(PictureHash(source.Seek(f, f, {}, {}, f - 2)), golden[f]);
  EXPECT_TRUE(source.IsRecent(f - 2));
  EXPECT_FALSE(source.IsRecent(f - 3));
  // The callback asks to stop at once. KeepRecent reports false, and the pictures already held
  // must survive.
  EXPECT_FALSE(source.KeepRecent(f, [] { return true; }));
  EXPECT_TRUE(source.IsRecent(f - 1)) << "a cancelled KeepRecent dropped the pictures held";
  int calls = 0;
  // Lets three checks pass and stops at the fourth, so the work may break off partway. The full
  // call after it must still complete from that state.
  EXPECT_FALSE(source.KeepRecent(f, [&] { return ++calls > 3; }));
  ASSERT_TRUE(source.KeepRecent(f));
  // The keyframe's own frame may show a picture of the interval before (B-frames).
  for (int32_t j = f; j > key; --j) {
    EXPECT_TRUE(source.IsRecent(j)) << "frame " << j;
    EXPECT_EQ(PictureHash(source.Seek(j)), golden[j]) << "frame " << j;
  }
  // A decode on from the picture in hand holds every picture, and KeepRecent then has nothing to do.
  ASSERT_EQ(PictureHash(source.Seek(f + 3, INT32_MAX, {}, {}, f + 3)), golden[f + 3]);
  EXPECT_TRUE(source.IsRecent(f + 1));
  // True although the callback always asks to stop: with every picture already held there is no
  // work to cancel.
  EXPECT_TRUE(source.KeepRecent(f + 3, [] { return true; }));
  // Now that the decoder has buffers for that many, a seek from a keyframe holds as many again.
  const int32_t g = key - 1;
  ASSERT_EQ(PictureHash(source.Seek(g, g, {}, {}, g)), golden[g]);
  EXPECT_TRUE(source.IsRecent(g - 20));
  for (int32_t j = g - 1; j >= g - 20; --j) EXPECT_EQ(PictureHash(source.Seek(j)), golden[j]) << "frame " << j;
}

TEST(MediaSourceTest, DamagedPicturesNeitherHangNorSpoilTheFramesBeforeThem) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  TMediaSource source;
  source.Open(FixturePath(QStringLiteral("video_damaged.avi")));
  ASSERT_EQ(source.Info().Length, static_cast<int32_t>(golden.size()));
  // The pictures are ignored here, as damaged ones have no golden hash to match. The seeks only
  // have to return.
  for (int32_t f = source.Info().Length - 1; f >= 0; f -= 5) (void)source.Seek(f);
  for (int32_t f = 0; f < 100; f += 9) EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << "frame " << f;
  int32_t frame = -1;
  QImage picture;
  // Puts the source on frame 0, so Next goes on with frame 1 and the count starts at 1 for the
  // frame already fetched. Damage must not shorten the sequence: the count has to reach Length.
  source.Seek(0);
  int32_t count = 1;
  while (source.Next(frame, picture)) ++count;
  EXPECT_EQ(count, source.Info().Length);
}

TEST(MediaSourceTest, ShortestVideos) {
  TMediaSource zero;
  zero.Open(FixturePath(QStringLiteral("video_zero.avi")));
  // A video without frames opens without an error; even frame 0 is then outside it and has no
  // picture.
  EXPECT_EQ(zero.Info().Length, 0);
  EXPECT_TRUE(zero.Seek(0).isNull());
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_one"));
  ASSERT_EQ(golden.size(), 1u);
  TMediaSource one;
  one.Open(FixturePath(QStringLiteral("video_one.avi")));
  EXPECT_EQ(one.Info().Length, 1);
  EXPECT_EQ(PictureHash(one.Seek(0)), golden[0]);
}

TEST(MediaSourceTest, SkipsWorkOnlyWhenCancelled) {
  TMediaSource source;
  source.Open(FixturePath(QStringLiteral("video_bf2.avi")));
  // A cancelled seek returns a null picture, the same as a frame outside the video, so a caller
  // has to know which of the two it asked for.
  EXPECT_TRUE(source.Seek(120, INT32_MAX, {}, [] { return true; }).isNull());
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  // The same frame sought again without cancelling must be exact: the broken-off decode may leave
  // nothing behind that spoils it.
  EXPECT_EQ(PictureHash(source.Seek(120)), golden[120]);
}

TEST(MediaSourceTest, SinkReceivesThePicturesPassedOnTheWay) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  TMediaSource source;
  source.Open(FixturePath(QStringLiteral("video_bf2.avi")));
  std::vector<int32_t> kept;
  // The second argument is the first frame the sink receives. It gets 130 to 139 in order; the
  // target 140 is only returned, not passed to it.
  const QImage picture = source.Seek(140, 130, [&](int32_t frame, const QImage& image) {
    kept.push_back(frame);
    EXPECT_EQ(PictureHash(image), golden[frame]) << "frame " << frame;
  });
  EXPECT_EQ(PictureHash(picture), golden[140]);
  std::vector<int32_t> expected(10);
  std::iota(expected.begin(), expected.end(), 130);
  EXPECT_EQ(kept, expected);
}

struct TOpenErrorCase {
  const char* Label;
  QString Path;
  const char* Message;
};
void PrintTo(const TOpenErrorCase& c, std::ostream* os) { *os << c.Label; }

class TOpenErrorTest : public testing::TestWithParam<TOpenErrorCase> {};

TEST_P(TOpenErrorTest, FailsWithFFmpegsText) {
  TMediaSource source;
  try {
    source.Open(GetParam().Path);
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message, GetParam().Message);
  }
}

// The cases fail for different reasons: no such path, a folder, content that is not an AVI
// whatever its name, and a file that has sound but no video stream, which gives "Stream not
// found".
INSTANTIATE_TEST_SUITE_P(
    Files, TOpenErrorTest,
    testing::Values(TOpenErrorCase{"Missing", FixturePath(QStringLiteral("no_such_video.avi")),
                                   "No such file or directory"},
                    TOpenErrorCase{"Folder", FixturePath(QString()), "Is a directory"},
                    TOpenErrorCase{"TextNamedAvi", FixturePath(QStringLiteral("video_not_avi.avi")),
                                   "Invalid data found when processing input"},
                    TOpenErrorCase{"SoundOnly", FixturePath(QStringLiteral("video_sound_only.avi")),
                                   "Stream not found"},
                    TOpenErrorCase{"StatisticsFile", FixturePath(QStringLiteral("video_bf0.pass")),
                                   "Invalid data found when processing input"}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(MediaSourceTest, UnreadableFileIsPermissionDenied) {
  // Permission bits do not stop root from reading, so the open would succeed and the test would
  // prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("locked.avi"));
  ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("video_bf0.avi")), path));
  // An empty set of permissions takes away every read and write bit. It follows the copy, and the
  // temporary folder can still delete the file, since that depends on the folder's permissions.
  QFile::setPermissions(path, QFileDevice::Permissions());
  TMediaSource source;
  try {
    source.Open(path);
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message, "Permission denied");
  }
}

TEST(MediaSourceTest, ErrorWithoutTextIsUnknownErrorCode) {
  // A code FFmpeg has no text for gives this fixed text, without the number; a code it knows gives
  // FFmpeg's own words.
  EXPECT_EQ(TMediaSource::ErrorText(-123456789), QStringLiteral("Unknown error code"));
  EXPECT_EQ(TMediaSource::ErrorText(AVERROR_DECODER_NOT_FOUND), QStringLiteral("Decoder not found"));
}

}  // namespace
