// Seeks as the player's worker makes them, on videos whose decoder discards the pictures no
// other picture refers to while it decodes towards a target (H.264 with a B-pyramid, HEVC with
// open GOPs; in Matroska, MP4 cut by an edit list and a raw stream), and on an AVI, which
// decodes every picture: every picture shown, passed on to the cache or kept for a step back
// is the exact one, in three orders of targets, also when requests cancel the work midway.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "media/MediaSource.h"
#include "tests/video/VideoFixtures.h"

namespace {

struct TDiscardCase {
  const char* Golden;  // the name of the golden hashes
  const char* File;
};
void PrintTo(const TDiscardCase& c, std::ostream* os) { *os << c.File; }

enum TOrder { oStrides, oBackward, oShuffled };

class TDiscardingSeekTest : public testing::TestWithParam<std::tuple<TDiscardCase, TOrder>> {
protected:
  void SetUp() override {
    Golden = GoldenHashes(QString::fromLatin1(std::get<0>(GetParam()).Golden));
    ASSERT_FALSE(Golden.empty()) << "fixture missing: " << std::get<0>(GetParam()).File;
    // Room for about a dozen of the fixtures' pictures: steps back find some, not all.
    Source.SetRecentBudget(int64_t(2) << 20);
    Source.Open(FixturePath(QString::fromLatin1(std::get<0>(GetParam()).File)));
    ASSERT_EQ(Source.Info().Length, Count());
  }
  int32_t Count() const { return static_cast<int32_t>(Golden.size()); }
  std::vector<int32_t> Order() const {
    switch (std::get<1>(GetParam())) {
      case oStrides:
        return StrideOrder(Count());
      case oBackward:
        return BackwardOrder(Count());
      case oShuffled:
        break;
    }
    return ShuffledOrder(Count(), 20270102);
  }
  void Expect(int32_t f, const QImage& picture, const char* how) {
    if (picture.isNull() || PictureHash(picture) != Golden[f]) {
      ++Wrong;
      ADD_FAILURE() << "frame " << f << " " << how << " is not its picture";
    }
  }
  // Answers "cancelled" from its Calls-th question on, as a newer request does.
  static TMediaSource::TCancelled CancelledAfter(int Calls) {
    return [Calls]() mutable { return --Calls < 0; };
  }
  std::vector<QString> Golden;
  TMediaSource Source;
  int Wrong = 0;
};

TEST_P(TDiscardingSeekTest, EveryPictureShownPassedOnOrKeptIsExact) {
  const std::vector<int32_t> order = Order();
  const auto sink = [this](int32_t j, const QImage& picture) { Expect(j, picture, "passed on"); };
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t f = order[i];
    // A seek superseded on its way; what it delivers before that must be exact all the same.
    if (i % 3 == 0) {
      const QImage early = Source.Seek(f, f, sink, CancelledAfter(2 + static_cast<int>(i % 7)), f - 2);
      if (!early.isNull()) Expect(f, early, "shown by a cancelled seek");
    }
    Expect(f, Source.Seek(f, f, sink, {}, f - 2), "shown");
    for (int32_t j = f + 1; j <= std::min(f + 3, Count() - 1); ++j)
      Expect(j, Source.Seek(j, j, sink), "ahead");
    if (i % 4 == 0) {
      // The pictures left out are kept later, the work cancelled once and then resumed.
      Source.KeepRecent(f, CancelledAfter(3));
      EXPECT_TRUE(Source.KeepRecent(f));
      for (int32_t j = f - 1; j >= std::max(0, f - 6); --j)
        if (Source.IsRecent(j)) Expect(j, Source.Seek(j, j, sink), "kept");
    }
  }
  EXPECT_EQ(Wrong, 0);
}

// Going on far ahead in the interval in hand discards on the way as a seek from its keyframe
// would, and a target behind the pictures the cancelled decode still discards is decoded again.
TEST_P(TDiscardingSeekTest, JumpsAheadInTheIntervalInHand) {
  // Room for every picture: the ones held before a jump stay beside those held after it.
  Source.SetRecentBudget(int64_t(256) << 20);
  const std::vector<int32_t> order = Order();
  const auto sink = [this](int32_t j, const QImage& picture) { Expect(j, picture, "passed on"); };
  for (size_t i = 0; i < order.size(); i += 5) {
    const int32_t f = order[i];
    const int32_t g = std::min(Count(), Source.Table().KeyAfter(f)) - 1;
    if (g - f < 12) continue;
    Expect(f, Source.Seek(f, f, sink, {}, f - 2), "shown");
    const QImage far = Source.Seek(g, g, sink, CancelledAfter(1 + static_cast<int>(i % 4)), g - 2);
    if (!far.isNull()) Expect(g, far, "shown by a cancelled seek");
    const int32_t between = f + (g - f) * 2 / 3;
    Expect(between, Source.Seek(between, between, sink, {}, between - 2), "shown");
    Expect(g, Source.Seek(g, g, sink, {}, g - 2), "shown");
    // Frames the decode went past: shown from the recent pictures only where they hold them.
    for (int32_t passed = f + 1; passed < g; passed += 3)
      Expect(passed, Source.Seek(passed, passed, sink, {}, passed - 2), "passed by");
  }
  EXPECT_EQ(Wrong, 0);
}

const TDiscardCase DiscardCases[] = {
    {"c_h264.mkv", "c_h264.mkv"}, {"c_hevc.mkv", "c_hevc.mkv"},   {"c_trimmed.mp4", "c_trimmed.mp4"},
    {"c_h264.264", "c_h264.264"}, {"video_bf2", "video_bf2.avi"},
};

std::string CaseName(const testing::TestParamInfo<std::tuple<TDiscardCase, TOrder>>& info) {
  std::string name = std::get<0>(info.param).File;
  std::replace(name.begin(), name.end(), '.', '_');
  const char* orders[] = {"Strides", "Backward", "Shuffled"};
  return name + "_" + orders[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Videos, TDiscardingSeekTest,
                         testing::Combine(testing::ValuesIn(DiscardCases),
                                          testing::Values(oStrides, oBackward, oShuffled)),
                         CaseName);

}  // namespace
