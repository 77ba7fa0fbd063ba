/*
 * Checks that working through a file piece by piece gives the same results as working on all of it
 * at once. Random frames are folded one at a time and compared with an index built over the same
 * vector, and the cap fold is compared with a plain sum of every window. Files streamed in blocks
 * of several sizes are compared with a whole read, both in their records and in their error text.
 * For failing reads one TReadSeam stays installed across both ways of reading, so both meet the
 * same fault.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"
#include "stats/StatsFile.h"
#include "stats/StatsStream.h"
#include "tests/stats/StatsTestFiles.h"

namespace {

struct TFoldCase {
  const char* Name;
  int32_t Frames;
  int32_t Window;
  const char* Types;  // drawn from at random; 'i' makes keyframes
  bool Hundredths;
};

// The seed comes from the case's own numbers, 64 frames with window 10 giving 64 * 31 + 10 = 1994,
// so a failing case meets the same frames on each run.
std::vector<TFrameInfo> RandomFrames(const TFoldCase& Case) {
  std::mt19937 random(static_cast<unsigned>(Case.Frames * 31 + Case.Window));
  const size_t types = std::strlen(Case.Types);
  std::vector<TFrameInfo> frames(static_cast<size_t>(Case.Frames));
  for (TFrameInfo& f : frames) {
    // Repeating a letter weights the draw: "ipbb" gives b about half the time. Types must not be
    // empty when there are frames, or the remainder would be taken by zero.
    f.FrameType = Case.Types[random() % types];
    f.Quant = static_cast<int32_t>(2 + random() % 30);
    if (Case.Hundredths) f.QuantHundredths = static_cast<int16_t>(100 + random() % 5000);
    // Few distinct sizes, so that ties for the largest, smallest and peak are common.
    f.Length = static_cast<int32_t>(100 * (1 + random() % 8));
    f.KBlocks = static_cast<int32_t>(random() % 400);
    f.MBlocks = static_cast<int32_t>(random() % 400);
    f.UBlocks = static_cast<int32_t>(random() % 400);
  }
  return frames;
}

void ExpectSameClass(const TClassStats& A, const TClassStats& B) {
  EXPECT_EQ(A.Count, B.Count);
  EXPECT_EQ(A.Bytes, B.Bytes);
  EXPECT_EQ(A.MinSize, B.MinSize);
  EXPECT_EQ(A.MaxSize, B.MaxSize);
  // To the last bit: the means are printed from it.
  EXPECT_EQ(A.QuantSum, B.QuantSum);
}

class StatsFold : public testing::TestWithParam<TFoldCase> {};

TEST_P(StatsFold, GivesTheFiguresOfTheIndexOverTheWholeFile) {
  const TFoldCase& c = GetParam();
  const std::vector<TFrameInfo> frames = RandomFrames(c);
  TRangeIndex index;
  index.Build(frames, c.Window);
  // The last frame is named inclusively, so the empty case asks for 0 to -1.
  const TRangeStats want = index.Query(0, c.Frames - 1);
  TStatsFold fold(c.Window);
  for (const TFrameInfo& f : frames) fold.Add(f);
  const TRangeStats got = fold.Finish();
  EXPECT_EQ(got.First, want.First);
  EXPECT_EQ(got.Last, want.Last);
  EXPECT_EQ(got.Frames, want.Frames);
  EXPECT_EQ(got.TotalBytes, want.TotalBytes);
  // With only eight possible sizes, ties are frequent, and these frame numbers check that both
  // sides settle a tie on the same frame.
  EXPECT_EQ(got.LargestFrame, want.LargestFrame);
  EXPECT_EQ(got.LargestSize, want.LargestSize);
  EXPECT_EQ(got.SmallestFrame, want.SmallestFrame);
  EXPECT_EQ(got.SmallestSize, want.SmallestSize);
  for (int k = 0; k < FrameClassCount; ++k) ExpectSameClass(got.Classes[k], want.Classes[k]);
  EXPECT_EQ(got.Intervals, want.Intervals);
  EXPECT_EQ(got.IntervalFrames, want.IntervalFrames);
  EXPECT_EQ(got.ShortestInterval, want.ShortestInterval);
  EXPECT_EQ(got.LongestInterval, want.LongestInterval);
  EXPECT_EQ(got.IntraBlocks, want.IntraBlocks);
  EXPECT_EQ(got.InterBlocks, want.InterBlocks);
  EXPECT_EQ(got.SkippedBlocks, want.SkippedBlocks);
  EXPECT_EQ(got.PeakStart, want.PeakStart);
  EXPECT_EQ(got.PeakFrames, want.PeakFrames);
  EXPECT_EQ(got.PeakBytes, want.PeakBytes);
}

// The lengths sit on the edges: 20 and 25 frames against a window of 25, 64 and 65 around a block
// of 64, and 5000, which is 78 such blocks and 8 frames.
const TFoldCase FoldCases[] = {
    {"Empty", 0, 25, "ipb", false},
    {"OneKeyframe", 1, 25, "i", false},
    {"NoKeyframe", 300, 25, "pb", false},
    {"ShorterThanTheWindow", 20, 25, "ipb", false},
    {"AsLongAsTheWindow", 25, 25, "ipb", false},
    {"OneWholeBlock", 64, 10, "ipbb", true},
    {"ABlockAndOneFrame", 65, 10, "ipbb", true},
    {"ManyBlocksAndATail", 5000, 30, "ippbbs", true},
    {"EveryFrameAKeyframe", 700, 1, "I", false},
    {"OtherTypes", 500, 24, "iPBsx", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatsFold, testing::ValuesIn(FoldCases),
                         [](const testing::TestParamInfo<TFoldCase>& info) { return info.param.Name; });

// The cap's verdict from every window summed anew.
TCapFold::TResult NaiveCap(const std::vector<int32_t>& Lengths, int32_t Window, double Fps, double Cap) {
  TCapFold::TResult result;
  const int64_t count = static_cast<int64_t>(Lengths.size());
  // Too few frames for a whole window make one window of them all: {1000, 2000} with window 5 is
  // judged over 2 frames. With no frames this is 0, and the loop's count > 0 test prevents a
  // division by it.
  const int64_t window = std::min<int64_t>(count, Window);
  for (int64_t start = 0; count > 0 && start + window <= count; ++start) {
    int64_t sum = 0;
    for (int64_t i = start; i < start + window; ++i) sum += Lengths[static_cast<size_t>(i)];
    // Bytes become kilobits per second: 3000 bytes in 2 frames at 25 fps are 3000 * 8 * 25 / 2 /
    // 1000 = 300.
    const double kbps = static_cast<double>(sum) * 8 * Fps / static_cast<double>(window) / 1000;
    // The first window above the cap ends the search even when a later one is higher: {10, 10,
    // 500, 10, 10, 5000, 5000, 10} with window 2 and cap 30 stops at start 1 with 51 kbps, though
    // start 5 would give 1000.
    if (kbps > Cap) return {true, static_cast<int32_t>(start), static_cast<int32_t>(window), kbps};
    // A negative Start means no window has been taken yet. The strict comparison keeps the
    // earliest of equal windows: in {5, 9, 1, 9, 5, 1, 9} with window 2, starts 0 and 3 both sum
    // to 14 and 0 stays.
    if (result.Start < 0 || kbps > result.Kbps)
      result = {false, static_cast<int32_t>(start), static_cast<int32_t>(window), kbps};
  }
  return result;
}

struct TCapCase {
  const char* Name;
  std::vector<int32_t> Lengths;
  int32_t Window;
  double Cap;
};

class CapFold : public testing::TestWithParam<TCapCase> {};

TEST_P(CapFold, FindsTheFirstWindowAboveTheCapOrTheFirstHighest) {
  const TCapCase& c = GetParam();
  TCapFold fold(c.Window, 25, c.Cap);
  for (int32_t length : c.Lengths) fold.Add(length);
  const TCapFold::TResult got = fold.Finish();
  const TCapFold::TResult want = NaiveCap(c.Lengths, c.Window, 25, c.Cap);
  EXPECT_EQ(got.Exceeded, want.Exceeded);
  EXPECT_EQ(got.Start, want.Start);
  EXPECT_EQ(got.Frames, want.Frames);
  EXPECT_DOUBLE_EQ(got.Kbps, want.Kbps);
}

const TCapCase CapCases[] = {
    {"NoFrames", {}, 3, 10},
    {"ShorterThanTheWindow", {1000, 2000}, 5, 1e9},
    {"ShorterThanTheWindowAndAbove", {1000, 2000}, 5, 1},
    {"TheHighestIsTheFirstOfATie", {5, 9, 1, 9, 5, 1, 9}, 2, 1e9},
    {"TheFirstAboveWinsOverAHigherLater", {10, 10, 500, 10, 10, 5000, 5000, 10}, 2, 30},
    {"AboveOnlyAtTheEnd", {10, 10, 10, 10, 10, 10, 900}, 3, 50},
};

INSTANTIATE_TEST_SUITE_P(Cases, CapFold, testing::ValuesIn(CapCases),
                         [](const testing::TestParamInfo<TCapCase>& info) { return info.param.Name; });

// The records and the error of a whole read of the file.
struct TReadOutcome {
  std::vector<TFrameInfo> Frames;
  std::string Error;
};

// The vector is filled in place, so records read before an error stay in the outcome beside its
// text.
TReadOutcome ReadWhole(const std::string& Path) {
  TReadOutcome outcome;
  TStatsTotals totals;
  try {
    ReadStatsRecords(Path, outcome.Frames, totals);
  } catch (const std::exception& e) {
    outcome.Error = e.what();
  }
  return outcome;
}

TReadOutcome ReadStreamed(const std::string& Path, size_t BlockBytes) {
  TReadOutcome outcome;
  try {
    const bool streamed = StreamXvidRecords(
        Path,
        [&](std::span<const TFrameInfo> records) {
          outcome.Frames.insert(outcome.Frames.end(), records.begin(), records.end());
        },
        BlockBytes);
    // False would mean that the file was left to the whole read, as happens with an encoder log.
    EXPECT_TRUE(streamed);
  } catch (const std::exception& e) {
    outcome.Error = e.what();
  }
  return outcome;
}

// Covers the type letter and six numbers of an xvid line; QuantHundredths is not compared.
bool SameRecord(const TFrameInfo& A, const TFrameInfo& B) {
  return A.FrameType == B.FrameType && A.Quant == B.Quant && A.KBlocks == B.KBlocks &&
         A.MBlocks == B.MBlocks && A.UBlocks == B.UBlocks && A.Length == B.Length && A.HLength == B.HLength;
}

struct TStreamCase {
  const char* Name;
  std::string Body;  // after the header; repeated to pass the first block
};

class StreamedXvidFile : public testing::TestWithParam<TStreamCase> {};

// Block sizes cut the lines everywhere: inside numbers, between a record's lines, at a CR.
TEST_P(StreamedXvidFile, ReadsTheRecordsAndErrorsOfAWholeRead) {
  const TStreamCase& c = GetParam();
  std::string bytes = XvidHeader;
  while (bytes.size() < StatsFormatProbeBytes + 3000) bytes += "p 4 10 20 30 1500 40\n";
  // The second copy joins straight onto the first: in NoLineEndAtTheEnd the token at the join
  // becomes 31p, and in CtrlZEndsTheData the whole second copy lies behind a Ctrl+Z.
  bytes += c.Body + c.Body;
  TTempFolder folder;
  const std::string path = folder.Write("file.pass", bytes);
  const TReadOutcome whole = ReadWhole(path);
  for (const size_t block : {size_t{1}, size_t{7}, size_t{13}, size_t{64}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    const TReadOutcome streamed = ReadStreamed(path, block);
    EXPECT_EQ(streamed.Error, whole.Error);
    ASSERT_EQ(streamed.Frames.size(), whole.Frames.size());
    for (size_t i = 0; i < whole.Frames.size(); ++i)
      EXPECT_TRUE(SameRecord(streamed.Frames[i], whole.Frames[i])) << i;
  }
}

// No case says what it should give: the whole read of the same bytes decides, for records and
// errors alike.
const TStreamCase StreamCases[] = {
    {"PlainLines", "i 2 300 0 0 9000 50\np 3 10 200 50 1200 30\nb 5 0 20 280 400 20\n"},
    {"CrLfLineEnds", "i 2 300 0 0 9000 50\r\np 3 10 200 50 1200 30\r\n"},
    {"HexAndSignedTokens", "p 0x1F 10 -20 +30 $40 50\n"},
    {"ARecordOverSeveralLines", "p 3\n\n\n10 200\n50\n1200 30 trailing words\n"},
    {"TooFewNumbersAtTheEnd", "p 3 10 200 50 1200 30\np 3 10\n"},
    {"ALongToken", "p 3 10 200 50 123456789012345678901234567890123456789 30\n"},
    {"NotANumber", "p 3 10 2x0 50 1200 30\np 3 10 200 50 1200 30\n"},
    {"CtrlZEndsTheData",
     "p 3 10 200 50 1200 30\n\x1a"
     "p 9 9 9 9 9 9\n"},
    {"NoLineEndAtTheEnd", "p 3 10 200 50 1200 30\np 3 10 200 50 1200 31"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamedXvidFile, testing::ValuesIn(StreamCases),
                         [](const testing::TestParamInfo<TStreamCase>& info) { return info.param.Name; });

class StreamedReadFailure : public testing::TestWithParam<size_t> {};

// A read that fails partway ends the data there: the records before it come, then its error.
TEST_P(StreamedReadFailure, GivesTheRecordsBeforeItAndItsError) {
  // Three probe lengths, so that the farthest offset, 2 * StatsFormatProbeBytes + 3, still lies
  // inside the file.
  std::string bytes = XvidHeader;
  while (bytes.size() < 3 * StatsFormatProbeBytes) bytes += "p 4 10 20 30 1500 40\n";
  TTempFolder folder;
  const std::string path = folder.Write("file.pass", bytes);
  // A padding line is 21 bytes with its line end, so header + 21 * 40 falls right after the
  // fortieth record, and header + 7 falls between the 10 and the 20 of the first.
  const size_t offset = GetParam();
  // The position comes from the descriptor and not from a counter, so one seam serves reads of
  // several openings. A read that would cross the offset is cut short: with offset 10, a first
  // read of 4096 bytes gets at most 10, and the read at position 10 fails.
  TReadSeam seam([offset](int File, void* Buffer, size_t Count) -> ssize_t {
    const off_t at = ::lseek(File, 0, SEEK_CUR);
    if (at >= static_cast<off_t>(offset)) {
      errno = EIO;
      return -1;
    }
    return ::read(File, Buffer, std::min(Count, offset - static_cast<size_t>(at)));
  });
  const TReadOutcome whole = ReadWhole(path);
  // If the whole read met no error, equal outcomes below would say nothing about failures.
  ASSERT_FALSE(whole.Error.empty());
  for (const size_t block : {size_t{5}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    const TReadOutcome streamed = ReadStreamed(path, block);
    EXPECT_EQ(streamed.Error, whole.Error);
    // Counting is enough here, as the padding records are all the same line.
    EXPECT_EQ(streamed.Frames.size(), whole.Frames.size());
  }
}

// In the header, in a line, on a line's end, past the first block.
INSTANTIATE_TEST_SUITE_P(Offsets, StreamedReadFailure,
                         testing::Values(0, 10, XvidHeader.size() + 7, XvidHeader.size() + 21 * 40,
                                         2 * StatsFormatProbeBytes + 3));

TEST(StreamedStatsFile, LeavesAnEncoderLogToTheWholeRead) {
  TTempFolder folder;
  const std::string path =
      folder.Write("x264.log",
                   "#options: fps=25/1 bframes=0\nin:0 out:0 type:I dur:2 cpbdur:2 q:20.00 aq:19.00 tex:100 "
                   "mv:10 misc:10 imb:10 pmb:0 smb:0 d:- ref:;\n");
  // A refusal must come before any record is handed over, or the caller would count those again in
  // its whole read.
  bool called = false;
  EXPECT_FALSE(StreamXvidRecords(path, [&](std::span<const TFrameInfo>) { called = true; }));
  EXPECT_FALSE(called);
}

TEST(StreamedStatsFile, RefusesWhatTheWholeReadRefuses) {
  TTempFolder folder;
  // Does nothing with records; these calls are checked only for throwing, as opposed to returning
  // false as for a log.
  const auto never = [](std::span<const TFrameInfo>) {};
  EXPECT_THROW(StreamXvidRecords(folder.Path() + "/missing.pass", never), EInOutError);
  EXPECT_THROW(StreamXvidRecords(folder.Path(), never), EInOutError);
}

}  // namespace
