// Range statistics against a plain frame-by-frame computation and against hand-made files whose
// answers are known.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "stats/RangeReport.h"
#include "stats/RangeStats.h"
#include "stats/StatsFile.h"

namespace {

// The same figures, frame by frame, with nothing shared with the index.
TRangeStats Naive(const std::vector<TFrameInfo>& frames, int32_t first, int32_t last, int32_t window) {
  TRangeStats s;
  // The clamp moves only the ends that stick out, so a range past the end comes out reversed. With
  // 3 frames, 5..9 becomes First 5 and Last 2. ExpectEqual compares both ends, so the index has to
  // report these same clamped values for empty ranges too.
  first = std::max(first, 0);
  last = std::min<int32_t>(last, static_cast<int32_t>(frames.size()) - 1);
  s.First = first;
  s.Last = last;
  // Everything but First and Last keeps its default here, which is how empty ranges come to have
  // -1 for LargestFrame and PeakStart.
  if (last < first) return s;
  s.Frames = last - first + 1;
  for (int32_t i = first; i <= last; ++i) {
    const TFrameInfo& f = frames[i];
    TClassStats& c = s.Classes[static_cast<int>(FrameClassOf(f.FrameType))];
    // Count still excludes this frame, so zero means the first of its class. That frame sets both
    // bounds outright, because a starting value of 0 would beat every positive minimum and every
    // negative maximum.
    c.MinSize = c.Count ? std::min(c.MinSize, f.Length) : f.Length;
    c.MaxSize = c.Count ? std::max(c.MaxSize, f.Length) : f.Length;
    ++c.Count;
    c.Bytes += f.Length;
    c.QuantSum += f.Quant;
    s.TotalBytes += f.Length;
    // A negative index marks "none yet", since damaged files can hold negative sizes and no size
    // could serve as the marker. The strict comparison keeps the earliest frame on a tie, and the
    // comma puts both assignments under the one condition.
    if (s.LargestFrame < 0 || f.Length > s.LargestSize) s.LargestFrame = i, s.LargestSize = f.Length;
    if (s.SmallestFrame < 0 || f.Length < s.SmallestSize) s.SmallestFrame = i, s.SmallestSize = f.Length;
    s.IntraBlocks += f.KBlocks;
    s.InterBlocks += f.MBlocks;
    s.SkippedBlocks += f.UBlocks;
    // An interval belongs to the range that holds its keyframe and is measured whole. The search
    // therefore runs to the end of the file and not to last: in "ippppipp" the range 0..0 still
    // gives a length of 5.
    if (IsKeyframe(f.FrameType)) {
      int32_t next = i + 1;
      while (next < static_cast<int32_t>(frames.size()) && !IsKeyframe(frames[next].FrameType)) ++next;
      const int32_t length = next - i;
      s.ShortestInterval = s.Intervals ? std::min(s.ShortestInterval, length) : length;
      s.LongestInterval = std::max(s.LongestInterval, length);
      ++s.Intervals;
      s.IntervalFrames += length;
    }
  }
  // A range shorter than the window is its own single window, so a window of 25 over one frame
  // gives a span of 1.
  const int32_t span = std::min<int32_t>(window, last - first + 1);
  s.PeakFrames = span;
  // Only windows lying wholly inside the range compete. In PeakSecond, 12 frames and a span of 3
  // give starts 0 to 9; start 6 wins with 1200 bytes against 700 at start 2, where the largest
  // frame is.
  for (int32_t start = first; start + span - 1 <= last; ++start) {
    int64_t sum = 0;
    for (int32_t i = start; i < start + span; ++i) sum += frames[i].Length;
    if (s.PeakStart < 0 || sum > s.PeakBytes) s.PeakStart = start, s.PeakBytes = sum;
  }
  return s;
}

// Uses EXPECT throughout so that one failure still shows every other differing field, with the
// trace naming the range it came from.
void ExpectEqual(const TRangeStats& want, const TRangeStats& got, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(want.First, got.First);
  EXPECT_EQ(want.Last, got.Last);
  EXPECT_EQ(want.Frames, got.Frames);
  EXPECT_EQ(want.TotalBytes, got.TotalBytes);
  EXPECT_EQ(want.LargestFrame, got.LargestFrame);
  EXPECT_EQ(want.LargestSize, got.LargestSize);
  EXPECT_EQ(want.SmallestFrame, got.SmallestFrame);
  EXPECT_EQ(want.SmallestSize, got.SmallestSize);
  for (int c = 0; c < FrameClassCount; ++c) {
    EXPECT_EQ(want.Classes[c].Count, got.Classes[c].Count) << "class " << c;
    EXPECT_EQ(want.Classes[c].Bytes, got.Classes[c].Bytes) << "class " << c;
    EXPECT_EQ(want.Classes[c].MinSize, got.Classes[c].MinSize) << "class " << c;
    EXPECT_EQ(want.Classes[c].MaxSize, got.Classes[c].MaxSize) << "class " << c;
    EXPECT_DOUBLE_EQ(want.Classes[c].QuantSum, got.Classes[c].QuantSum) << "class " << c;
  }
  EXPECT_EQ(want.Intervals, got.Intervals);
  EXPECT_EQ(want.IntervalFrames, got.IntervalFrames);
  EXPECT_EQ(want.ShortestInterval, got.ShortestInterval);
  EXPECT_EQ(want.LongestInterval, got.LongestInterval);
  EXPECT_EQ(want.IntraBlocks, got.IntraBlocks);
  EXPECT_EQ(want.InterBlocks, got.InterBlocks);
  EXPECT_EQ(want.SkippedBlocks, got.SkippedBlocks);
  EXPECT_EQ(want.PeakStart, got.PeakStart);
  EXPECT_EQ(want.PeakFrames, got.PeakFrames);
  EXPECT_EQ(want.PeakBytes, got.PeakBytes);
}

// Intra blocks depend on the type, so a frame put in or left out of a sum by mistake can show in
// the block totals as well as in the sizes.
TFrameInfo Frame(char type, int32_t length, int32_t quant = 2) {
  TFrameInfo f;
  f.FrameType = type;
  f.Length = length;
  f.Quant = quant;
  f.KBlocks = type == 'i' ? 300 : 10;
  f.MBlocks = 200;
  f.UBlocks = 90;
  return f;
}

// Frames from a string of type letters, every frame 100 bytes but where Sizes says otherwise.
std::vector<TFrameInfo> Frames(const std::string& types, std::vector<std::pair<int, int32_t>> sizes = {}) {
  std::vector<TFrameInfo> frames;
  for (char t : types) frames.push_back(Frame(t, 100));
  // Overrides the length alone, by zero-based position. The index is not checked and must lie
  // within the type string.
  for (auto [index, size] : sizes) frames[index].Length = size;
  return frames;
}

// Rows are filled by position, so a field added in the middle shifts every value after it. The
// range and window come first, then the expected answers.
struct TKnownCase {
  const char* Name;
  std::vector<TFrameInfo> Data;
  int32_t First, Last, Window;
  int64_t Frames, Intervals, IntervalFrames;
  int32_t Shortest, Longest, PeakStart;
  int64_t PeakBytes;
  int32_t Largest;
};

class KnownRanges : public testing::TestWithParam<TKnownCase> {};

TEST_P(KnownRanges, GiveTheirAnswers) {
  const TKnownCase& c = GetParam();
  TRangeIndex index;
  index.Build(c.Data, c.Window);
  const TRangeStats s = index.Query(c.First, c.Last);
  EXPECT_EQ(s.Frames, c.Frames);
  EXPECT_EQ(s.Intervals, c.Intervals);
  EXPECT_EQ(s.IntervalFrames, c.IntervalFrames);
  EXPECT_EQ(s.ShortestInterval, c.Shortest);
  EXPECT_EQ(s.LongestInterval, c.Longest);
  EXPECT_EQ(s.PeakStart, c.PeakStart);
  EXPECT_EQ(s.PeakBytes, c.PeakBytes);
  EXPECT_EQ(s.LargestFrame, c.Largest);
  // The literals above pin both computations to known answers; this comparison also covers the
  // fields the table lacks, such as class figures and block counts.
  ExpectEqual(Naive(c.Data, c.First, c.Last, c.Window), s, c.Name);
}

// The last argument turns Name into part of the test name, so each Name must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownRanges,
    testing::Values(
        // One I-frame selected: its interval runs to the next keyframe of the file.
        TKnownCase{"OneIFrame", Frames("ippppipp", {{0, 900}}), 0, 0, 25, 1, 1, 5, 5, 5, 0, 900, 0},
        // Two intervals of 5 and 3 frames; the file's last interval ends at its last frame.
        TKnownCase{"TwoIntervals", Frames("ippppipp"), 0, 7, 25, 8, 2, 8, 3, 5, 0, 800, 0},
        // A range that starts inside an interval counts only the intervals that start in it.
        TKnownCase{"StartsInside", Frames("ippppippip"), 2, 9, 25, 8, 2, 5, 2, 3, 2, 800, 2},
        // The peak window of 3 frames holds the three large frames, not the single largest.
        TKnownCase{"PeakSecond", Frames("ipbbpbbpbbpb", {{2, 500}, {6, 400}, {7, 400}, {8, 400}}), 0, 11, 3, 12, 1,
                   12, 12, 12, 6, 1200, 2},
        // No keyframe at all: no interval.
        TKnownCase{"NoKeyframe", Frames("pbbpbb"), 0, 5, 2, 6, 0, 0, 0, 0, 0, 200, 0},
        // An empty range (reversed) and a range outside the file are empty.
        TKnownCase{"Reversed", Frames("ipp"), 2, 1, 2, 0, 0, 0, 0, 0, -1, 0, -1},
        TKnownCase{"PastTheEnd", Frames("ipp"), 5, 9, 2, 0, 0, 0, 0, 0, -1, 0, -1}),
    [](const testing::TestParamInfo<TKnownCase>& info) { return std::string(info.param.Name); });

TEST(RangeStats, UnknownLettersAndDamagedSizesAreCountedAsRead) {
  // Lengths are 100, -40, -7, 100 and 100, which add up to 253: negative sizes are subtracted, not
  // dropped or clamped to zero.
  std::vector<TFrameInfo> frames = Frames("ix?sp", {{1, -40}, {2, -7}});
  TRangeIndex index;
  index.Build(frames, 2);
  const TRangeStats s = index.Query(0, 4);
  EXPECT_EQ(s.Classes[static_cast<int>(TFrameClass::Other)].Count, 3);  // x, ? and s
  EXPECT_EQ(s.SmallestSize, -40);
  EXPECT_EQ(s.SmallestFrame, 1);
  EXPECT_EQ(s.TotalBytes, 253);
  ExpectEqual(Naive(frames, 0, 4, 2), s, "damaged");
}

// The window is a whole number of frames, at least 1 even for zero, negative or NaN rates, and
// capped at the largest int32_t, as converting a larger double would be undefined.
TEST(RangeStats, WindowOfARate) {
  EXPECT_EQ(TRangeIndex::WindowForRate(25), 25);
  EXPECT_EQ(TRangeIndex::WindowForRate(23.976), 24);
  EXPECT_EQ(TRangeIndex::WindowForRate(0.2), 1);
  EXPECT_EQ(TRangeIndex::WindowForRate(0), 1);
  EXPECT_EQ(TRangeIndex::WindowForRate(-5), 1);
  EXPECT_EQ(TRangeIndex::WindowForRate(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(TRangeIndex::WindowForRate(1e300), std::numeric_limits<int32_t>::max());
}

// Random ranges of random files, crossing block edges in every way, and a new window length.
TEST(RangeStats, RandomRangesMatchTheFrameByFrameFigures) {
  // The fixed seed brings a failing file and range back on the next run.
  std::mt19937 random(20261224);
  const char types[] = "ipbbs";
  for (int file = 0; file < 6; ++file) {
    std::vector<TFrameInfo> frames;
    const int count = 1 + static_cast<int>(random() % 700);
    for (int i = 0; i < count; ++i) {
      // About one frame in 40 is a keyframe; the others come from positions 1 to 4, which leave
      // out 'i' and make 'b' twice as likely as 'p' or 's'.
      const char type = random() % 40 == 0 ? 'i' : types[1 + random() % 4];
      frames.push_back(Frame(type, static_cast<int32_t>(random() % 5000), static_cast<int32_t>(random() % 31)));
    }
    TRangeIndex index;
    index.Build(frames, 1 + static_cast<int32_t>(random() % 80));
    for (int q = 0; q < 150; ++q) {
      // Halfway through, the window changes on an index already built. Naive is given
      // WindowFrames() and so follows the change.
      if (q == 75) index.SetWindow(1 + static_cast<int32_t>(random() % 130));
      // Starts run from -2 to count + 1, so some ranges begin before the file and some lie past
      // its end. The cast comes before the subtraction to keep the result signed.
      const int32_t a = static_cast<int32_t>(random() % (count + 4)) - 2;
      const int32_t b = a + static_cast<int32_t>(random() % (count + 2));
      ExpectEqual(Naive(frames, a, b, index.WindowFrames()), index.Query(a, b),
                  "file " + std::to_string(file) + " range " + std::to_string(a) + ".." + std::to_string(b));
    }
  }
}

// The index sums each block's frames in its own way (four class lanes at once); every figure
// must still be the very one of adding the block's frames one by one in order, and of merging
// the blocks in order, down to the last bit of the quantizer sums: quantizers in hundredths
// (negative too) and whole, every class, damaged sizes.
TEST(RangeStats, BlocksHoldTheFiguresOfAddingTheirFramesInOrder) {
  std::mt19937 random(20270102);
  const char types[] = "iIpPbBsSx?";
  std::vector<TFrameInfo> frames;
  for (int i = 0; i < 64 * 40 + 17; ++i) {
    TFrameInfo f = Frame(types[random() % 10], static_cast<int32_t>(random() % 90000) - 500,
                         static_cast<int32_t>(random() % 52));
    if (random() % 3 != 0)
      f.QuantHundredths = static_cast<int16_t>(static_cast<int32_t>(random() % 6000) - 1000);
    frames.push_back(f);
  }
  TRangeIndex index;
  index.Build(frames, 25);
  std::array<TClassStats, FrameClassCount> all{};
  for (int32_t block = 0; block * 64 + 63 < static_cast<int32_t>(frames.size()); ++block) {
    std::array<TClassStats, FrameClassCount> own{};
    for (int32_t i = block * 64; i < block * 64 + 64; ++i)
      own[static_cast<int>(FrameClassOf(frames[i].FrameType))].Add(frames[i].Length, QuantValue(frames[i]));
    for (int c = 0; c < FrameClassCount; ++c) all[c].Merge(own[c]);
    const TRangeStats one = index.Query(block * 64, block * 64 + 63);
    const TRangeStats upTo = index.Query(0, block * 64 + 63);
    for (int c = 0; c < FrameClassCount; ++c) {
      for (const auto& [want, got] :
           {std::pair{own[c], one.Classes[c]}, std::pair{all[c], upTo.Classes[c]}}) {
        EXPECT_EQ(want.Count, got.Count) << block << " " << c;
        EXPECT_EQ(want.Bytes, got.Bytes) << block << " " << c;
        EXPECT_EQ(want.MinSize, got.MinSize) << block << " " << c;
        EXPECT_EQ(want.MaxSize, got.MaxSize) << block << " " << c;
        EXPECT_EQ(std::bit_cast<uint64_t>(want.QuantSum), std::bit_cast<uint64_t>(got.QuantSum))
            << block << " " << c;
      }
    }
  }
}

class RealFiles : public testing::TestWithParam<const char*> {};

TEST_P(RealFiles, MatchTheFrameByFrameFigures) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(std::string(BREVANTIS_FIXTURE_DIR "/") + GetParam(), frames, totals);
  // Stops the test here, because with no frames last would be -1 and the comparisons would run on
  // empty ranges.
  ASSERT_FALSE(frames.empty());
  TRangeIndex index;
  index.Build(frames, 25);
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;
  const std::pair<int32_t, int32_t> ranges[] = {{0, last}, {0, 0}, {1, 63}, {63, 64}, {17, last - 3}, {last, last}};
  for (auto [a, b] : ranges) ExpectEqual(Naive(frames, a, b, 25), index.Query(a, b), std::to_string(a) + ".." + std::to_string(b));
  const TRangeStats all = index.Query(0, last);
  // These totals come from reading the file, so they check the index against a figure that Naive
  // had no part in.
  EXPECT_EQ(all.TotalBytes, totals.TotalSize);
  EXPECT_EQ(all.LargestSize, totals.MaxFrameSize);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealFiles, testing::Values("small.pass", "bframes.pass"));

// JSON has no infinity: at a rate where the bitrates overflow, they are null, and the object
// stays JSON.
TEST(RangeReport, JsonWritesNullForFiguresThatAreNotFinite) {
  const std::vector<TFrameInfo> frames = Frames("ipppippp", {{0, 50000}});
  TRangeIndex index;
  index.Build(frames, 2);
  const TRangeStats stats = index.Query(0, 7);
  const std::string json = RangeReportJson({"f.pass", "XviD", 1.7e308}, stats);
  EXPECT_EQ(json.find("inf"), std::string::npos) << json;
  EXPECT_EQ(json.find("nan"), std::string::npos) << json;
  EXPECT_NE(json.find("\"average_kbps\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"peak_kbps\":null"), std::string::npos) << json;
  // The figures that are finite are written as numbers still.
  EXPECT_NE(json.find("\"total_bytes\":50700"), std::string::npos) << json;
  const std::string plain = RangeReportJson({"f.pass", "XviD", 25}, stats);
  EXPECT_EQ(plain.find("\"average_kbps\":null"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("\"peak_kbps\":null"), std::string::npos) << plain;
}

}  // namespace
