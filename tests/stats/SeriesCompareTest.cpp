// Series and their comparison: the alignment by display frame number with an offset, the
// aggregation ranges, the figures of a difference, and real encodes compared with their
// second pass and with another setting.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"
#include "stats/SeriesCompare.h"

namespace {

TFrameSeries MakeSeries(const std::string& Types, const std::vector<int32_t>& Sizes,
                        const std::vector<int16_t>& Quants = {}) {
  std::vector<TSeriesFrame> frames;
  for (size_t i = 0; i < Types.size(); ++i)
    frames.push_back(
        TSeriesFrame{Sizes[i], Quants.empty() ? int16_t{0} : Quants[i], Types[i], IsKeyframe(Types[i])});
  return TFrameSeries::FromFrames("made", TSeriesSource::Statistics, std::move(frames), !Quants.empty());
}

struct TAlignmentCase {
  int32_t Offset, CountA, CountB;
  int32_t First, End;
  int32_t AFrame, BFrame;  // one frame of A and B's frame there (-1 for none)
};

class AlignmentTest : public testing::TestWithParam<TAlignmentCase> {};

TEST_P(AlignmentTest, OverlapAndFrameOfB) {
  const TAlignmentCase& c = GetParam();
  const TSeriesAlignment alignment{c.Offset, c.CountA, c.CountB};
  EXPECT_EQ(alignment.First(), c.First);
  EXPECT_EQ(alignment.End(), c.End);
  EXPECT_EQ(alignment.Overlap(), c.End - c.First);
  EXPECT_EQ(alignment.FrameOfB(c.AFrame), c.BFrame);
}

INSTANTIATE_TEST_SUITE_P(Series, AlignmentTest,
                         testing::ValuesIn(std::vector<TAlignmentCase>{
                             {0, 10, 10, 0, 10, 9, 9},   // same length
                             {0, 10, 6, 0, 6, 6, -1},    // B shorter: the overlap is its frames
                             {0, 6, 10, 0, 6, 5, 5},     // B longer: A's frames
                             {3, 10, 10, 3, 10, 2, -1},  // B later: A's first three have none
                             {3, 10, 10, 3, 10, 3, 0},
                             {-4, 10, 10, 0, 6, 0, 4},     // B earlier: its first four are off the axis
                             {-4, 10, 10, 0, 6, 6, -1},    // A frame past the end of B
                             {12, 10, 10, 10, 10, 0, -1},  // no overlap at all
                             {-20, 10, 10, 0, 0, 0, -1},
                             {INT32_MAX, 10, 10, 10, 10, 9, -1},  // extreme offsets do not wrap
                             {INT32_MIN, 10, INT32_MAX, 0, 0, 0, -1},
                             {0, 0, 5, 0, 0, 0, -1},    // an empty first series
                             {0, 5, 10, 0, 5, -1, -1},  // a frame before the axis
                         }));

struct TAggregateCase {
  TAggregation Aggregation;
  int64_t Lo, Hi, WantLo, WantHi;
};

class AggregateTest : public testing::TestWithParam<TAggregateCase> {};

TEST_P(AggregateTest, WidensToWholeSecondsOrIntervals) {
  const TAggregateCase& c = GetParam();
  const std::vector<int32_t> keys{3, 10, 20};
  int64_t lo = c.Lo, hi = c.Hi;
  AggregateRange(c.Aggregation, 5, keys, 28, lo, hi);
  EXPECT_EQ(lo, c.WantLo);
  EXPECT_EQ(hi, c.WantHi);
}

INSTANTIATE_TEST_SUITE_P(Series, AggregateTest,
                         testing::ValuesIn(std::vector<TAggregateCase>{
                             {TAggregation::Frame, 4, 7, 4, 7},
                             {TAggregation::Second, 4, 7, 0, 10},
                             {TAggregation::Second, 5, 6, 5, 10},
                             {TAggregation::Second, 26, 27, 25, 28},  // the last second is cut at the end
                             {TAggregation::Interval, 4, 7, 3, 10},
                             {TAggregation::Interval, 0, 2, 0, 3},      // before the first keyframe
                             {TAggregation::Interval, 9, 11, 3, 20},    // across a keyframe: both intervals
                             {TAggregation::Interval, 22, 23, 20, 28},  // the last runs to the end
                             {TAggregation::Interval, 10, 11, 10, 20},
                             {TAggregation::Interval, 6, 6, 6, 6},  // an empty range stays empty
                         }));

TEST(SeriesCompare, FiguresOfTheOverlap) {
  // B stands one frame later: A's frames 1 ... 5 meet B's 0 ... 4.
  const TFrameSeries a =
      MakeSeries("IPBPBI", {100, 50, 20, 50, 20, 100}, {2000, 2200, 2500, 2200, 2500, 2000});
  const TFrameSeries b = MakeSeries("IPPBBP", {90, 60, 30, 40, 40, 55}, {2100, 2300, 2400, 2200, 2500, 2000});
  const TSeriesAlignment alignment{1, a.FrameCount(), b.FrameCount()};
  // Seconds of two frames from A's frame 1: (1,2), (3,4), (5).
  const TSeriesComparison c = CompareSeries(a, b, alignment, 2.0, 0, 5);
  EXPECT_EQ(c.First, 1);
  EXPECT_EQ(c.Last, 5);
  EXPECT_EQ(c.Frames, 5);
  EXPECT_EQ(c.BytesA, 240);
  EXPECT_EQ(c.BytesB, 90 + 60 + 30 + 40 + 40);
  EXPECT_EQ(c.Seconds, 3);
  EXPECT_DOUBLE_EQ(*c.MinSecondRatio, 40.0 / 100);  // frame 5: B's 40 over A's 100
  EXPECT_DOUBLE_EQ(*c.MaxSecondRatio, 150.0 / 70);  // frames 1, 2: 90 + 60 over 50 + 20
  EXPECT_DOUBLE_EQ(*c.MedianSecondRatio, 70.0 / 70);
  // A: P B P B I against B: I P P B B.
  EXPECT_EQ(c.ClassesDiffer, 3);
  EXPECT_EQ(c.KeyframesMoved, 2);
  EXPECT_EQ(c.QuantFrames, 5);
  // B − A in hundredths: 2100-2200, 2300-2500, 2400-2200, 2200-2500, 2500-2000.
  EXPECT_DOUBLE_EQ(*c.MeanQuantDiff, (-100 - 200 + 200 - 300 + 500) / 500.0);
  EXPECT_DOUBLE_EQ(*c.MinQuantDiff, -3.0);
  EXPECT_DOUBLE_EQ(*c.MaxQuantDiff, 5.0);
}

TEST(SeriesCompare, RangeEvenMedianAndMissingColumns) {
  const TFrameSeries a = MakeSeries("IPPPPP", {10, 10, 10, 10, 10, 10}, {100, 100, 100, 100, 100, 100});
  const TFrameSeries b = MakeSeries("IPPPPP", {10, 20, 30, 40, 50, 60});  // no quantizer
  const TSeriesAlignment alignment{0, 6, 6};
  const TSeriesComparison c = CompareSeries(a, b, alignment, 1.0, 1, 4);
  EXPECT_EQ(c.Frames, 4);
  EXPECT_EQ(c.Seconds, 4);
  EXPECT_DOUBLE_EQ(*c.MedianSecondRatio, 3.5);  // of 2, 3, 4, 5
  EXPECT_EQ(c.QuantFrames, 0);
  EXPECT_FALSE(c.MeanQuantDiff);
  EXPECT_FALSE(c.MinQuantDiff);
  // A rate that gives no number leaves the seconds out, nothing else.
  const TSeriesComparison none = CompareSeries(a, b, alignment, 0.0, 0, 5);
  EXPECT_EQ(none.Frames, 6);
  EXPECT_EQ(none.Seconds, 0);
  EXPECT_FALSE(none.MedianSecondRatio);
  // Series that do not meet compare nothing.
  const TSeriesComparison apart = CompareSeries(a, b, TSeriesAlignment{6, 6, 6}, 1.0, 0, 5);
  EXPECT_EQ(apart.Frames, 0);
  EXPECT_EQ(apart.BytesB, 0);
  EXPECT_FALSE(apart.MinSecondRatio);
}

TEST(FrameSeries, FromStatsKeepsTheColumnsTheFileHas) {
  std::vector<TFrameInfo> frames(3);
  frames[0] = TFrameInfo{'i', 0, 4, 300, 5000, 0, 40, 0, 0};
  frames[1] = TFrameInfo{'p', 0, 6, 20, 900, 200, 40, 80, 0};
  frames[2] = TFrameInfo{'b', 0, 400, 0, 300, 100, 40, 200, 0};  // a quantizer of 400 saturates
  TStatsLayout xvid;
  const TFrameSeries series = TFrameSeries::FromStats("a.pass", frames, xvid);
  EXPECT_EQ(series.Name(), "a.pass");
  ASSERT_EQ(series.FrameCount(), 3);
  EXPECT_TRUE(series.Frame(0).Key);
  EXPECT_FALSE(series.Frame(1).Key);
  EXPECT_EQ(series.Class(2), TFrameClass::B);
  EXPECT_DOUBLE_EQ(series.Quant(1), 6.0);
  EXPECT_DOUBLE_EQ(series.Quant(2), 327.67);
  EXPECT_EQ(series.SizeSum(1, 3), 1200);
  EXPECT_EQ(series.TotalSize(), 6200);
  EXPECT_EQ(series.MaxSize(), 5000);
  ASSERT_TRUE(series.HasBlocks());
  EXPECT_EQ(series.Blocks(1), (std::array<int32_t, 3>{20, 200, 80}));
  // 8 bytes a frame, 6 for 16-bit block counts, 8 for the prefix sum.
  EXPECT_LE(series.MemoryBytes(), 22 * 3 + 8 + 64);

  // Counts beyond 16 bits are kept whole; a log that does not tell inter blocks has none.
  frames[1].UBlocks = 70000;
  EXPECT_EQ(TFrameSeries::FromStats("b", frames, xvid).Blocks(1), (std::array<int32_t, 3>{20, 200, 70000}));
  TStatsLayout log;
  log.HasInterBlocks = false;
  const TFrameSeries noBlocks = TFrameSeries::FromStats("c", frames, log);
  EXPECT_FALSE(noBlocks.HasBlocks());
  EXPECT_EQ(noBlocks.Blocks(1), (std::array<int32_t, 3>{0, 0, 0}));
}

// Real encodes made in set-up.
std::string Fixture(const std::string& Name) { return std::string(BREVANTIS_FIXTURE_DIR "/") + Name; }

TFrameSeries ReadSeries(const std::string& Name) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(Fixture(Name), frames, totals, layout);
  return TFrameSeries::FromStats(Name, frames, layout);
}

// "size,type,key" lines in display order, as ffprobe lists a video's frames.
TFrameSeries ReadProbedFrames(const std::string& Name, int64_t& Total) {
  std::ifstream in(Fixture(Name));
  std::vector<TSeriesFrame> frames;
  std::string line;
  Total = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string size, type, key;
    std::getline(row, size, ',');
    std::getline(row, type, ',');
    std::getline(row, key, ',');
    frames.push_back(TSeriesFrame{std::stoi(size), 0, type.empty() ? '?' : type[0], key == "1"});
    Total += frames.back().Size;
  }
  return TFrameSeries::FromFrames(Name, TSeriesSource::VideoFrames, std::move(frames), false);
}

TEST(SeriesTruth, FirstPassAgainstItsSecondPassLogAndPackets) {
  const TFrameSeries first = ReadSeries("series_p1-0.log");
  const TFrameSeries second = ReadSeries("series_p3-0.log");
  ASSERT_EQ(first.FrameCount(), 150);
  ASSERT_EQ(second.FrameCount(), 150);
  // x264's second pass keeps the frame types the first pass chose.
  const TSeriesComparison logs = CompareSeries(first, second, {0, 150, 150}, 25.0, 0, 149);
  EXPECT_EQ(logs.Frames, 150);
  EXPECT_EQ(logs.ClassesDiffer, 0);
  EXPECT_EQ(logs.KeyframesMoved, 0);
  EXPECT_EQ(logs.BytesB, second.TotalSize());
  EXPECT_EQ(logs.Seconds, 6);
  EXPECT_TRUE(logs.MeanQuantDiff);

  int64_t total = 0;
  const TFrameSeries packets = ReadProbedFrames("series_p3.frames", total);
  ASSERT_EQ(packets.FrameCount(), 150);
  const TSeriesComparison video = CompareSeries(first, packets, {0, 150, 150}, 25.0, 0, 149);
  EXPECT_EQ(video.ClassesDiffer, 0);
  EXPECT_EQ(video.KeyframesMoved, 0);
  EXPECT_EQ(video.BytesB, total);
  EXPECT_FALSE(video.MeanQuantDiff);  // the packets carry no quantizer
  // The encode spent the budget the plan spread: the second pass lands near 300 kbps.
  const double kbps = static_cast<double>(total) * 8 / 6.0 / 1000;
  EXPECT_GT(kbps, 200);
  EXPECT_LT(kbps, 400);
}

TEST(SeriesTruth, TwoSettingsOfOneSource) {
  const TFrameSeries withB = ReadSeries("series_p1-0.log");
  const TFrameSeries withoutB = ReadSeries("series_bf0-0.log");
  std::ifstream expected(Fixture("series.expected"));
  std::string text;
  std::getline(expected, text);
  int classes = -1, keys = -1;
  ASSERT_EQ(std::sscanf(text.c_str(), "classes=%d keys=%d", &classes, &keys), 2);
  const TSeriesComparison c = CompareSeries(withB, withoutB, {0, 150, 150}, 25.0, 0, 149);
  EXPECT_EQ(c.ClassesDiffer, classes);
  EXPECT_EQ(c.KeyframesMoved, keys);
  EXPECT_GT(c.ClassesDiffer, 0);
  // Shifted by two frames, the overlap is 148 frames.
  const TSeriesComparison shifted = CompareSeries(withB, withoutB, {2, 150, 150}, 25.0, 0, 149);
  EXPECT_EQ(shifted.Frames, 148);
  EXPECT_EQ(shifted.BytesB, withoutB.SizeSum(0, 148));
}

}  // namespace
