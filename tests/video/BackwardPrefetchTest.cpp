// The worker's backward prefetch: near the start of a keyframe interval it decodes the interval
// before into the cache, so that stepping back over the keyframe shows exact pictures with no
// decode, and any seek supersedes that work at once. The fixture's intervals are 300 frames.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "media/FrameCache.h"
#include "media/MediaSource.h"
#include "media/MediaWorker.h"
#include "tests/video/VideoFixtures.h"

namespace {

constexpr int Patience = 20000;  // ms; a picture normally takes a few

class TBackwardPrefetchTest : public testing::Test {
protected:
  void SetUp() override {
    Golden = GoldenHashes(QStringLiteral("video_gop300"));
    ASSERT_GT(Golden.size(), 560u);
    // The second keyframe, by the frame table's numbering (display order).
    TMediaSource source;
    source.Open(FixturePath(QStringLiteral("video_gop300.avi")));
    Key = source.Table().KeyAtOrBefore(400);
    ASSERT_GT(Key, 250);
    const TOpenResult opened = Worker.Open(FixturePath(QStringLiteral("video_gop300.avi")));
    ASSERT_TRUE(opened.Error.isEmpty()) << opened.Error.toStdString();
    QObject::connect(&Worker, &TMediaWorker::SeekPicture, &Context,
                     [this](quint64 serial, int frame, const QImage& picture) {
                       if (serial == Serial) Answer = {frame, PictureHash(picture)};
                     });
  }
  // Seeks to f through the worker and returns the hash of the picture it sends.
  QString SeekAndWait(int32_t f) {
    Answer = {-1, {}};
    Serial = Worker.Seek(f);
    if (!QTest::qWaitFor([&] { return Answer.first == f; }, Patience)) return QStringLiteral("no picture");
    return Answer.second;
  }
  bool CacheHoldsAnyOf(int32_t from, int32_t to) const {
    for (int32_t f = from; f < to; ++f)
      if (Cache->Contains(f)) return true;
    return false;
  }
  std::shared_ptr<TFrameCache> Cache = std::make_shared<TFrameCache>(int64_t(256) << 20);
  TMediaWorker Worker{Cache};
  QObject Context;
  std::vector<QString> Golden;
  int32_t Key = 0;
  quint64 Serial = 0;
  std::pair<int, QString> Answer{-1, {}};
};

TEST_F(TBackwardPrefetchTest, SteppingBackOverTheKeyframeShowsExactPicturesFromTheCache) {
  ASSERT_EQ(SeekAndWait(Key + 6), Golden[Key + 6]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Cache->Contains(Key - 1); }, Patience));
  for (int32_t f = Key + 5; f >= Key - 30; --f) {
    EXPECT_TRUE(Cache->Contains(f)) << "frame " << f << " would be decoded";
    EXPECT_EQ(SeekAndWait(f), Golden[f]) << "frame " << f;
  }
}

TEST_F(TBackwardPrefetchTest, SeekDuringThePrefetchIsServedAtOnce) {
  ASSERT_EQ(SeekAndWait(Key + 2), Golden[Key + 2]);
  // The prefetch has put its first pictures of the interval before; 300 remain to decode.
  ASSERT_TRUE(QTest::qWaitFor([&] { return CacheHoldsAnyOf(0, Key); }, Patience));
  EXPECT_EQ(SeekAndWait(550), Golden[550]);
  EXPECT_FALSE(Cache->Contains(Key - 1)) << "the prefetch ran on to its end before the seek";
  // The source is left in a state any seek starts from.
  EXPECT_EQ(SeekAndWait(Key - 1), Golden[Key - 1]);
  EXPECT_EQ(SeekAndWait(120), Golden[120]);
}

}  // namespace
