/*
 * Holds the streamed reading of statistics files to the results of the whole read. WholeRead and
 * Streamed each turn one file into a TFigureText with the same rate, cap and buffer, and
 * ExpectSame compares the two field by field. An exception becomes the Error text, so failures are
 * compared like figures. The figure tests run this at several block sizes over fixtures,
 * hand-built x264 and FFmpeg logs and reads that fail partway; the CSV tests compare
 * StreamXvidCsv's output with WholeCsv's. Files that the stream declines have tests of their own,
 * where an empty optional or false is the right answer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "stats/BufferModel.h"
#include "stats/EncodeSettings.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameExport.h"
#include "stats/RangeReport.h"
#include "stats/StatsFile.h"
#include "stats/StatsStream.h"
#include "tests/stats/StatsTestFiles.h"

namespace {

constexpr double Fps = 25;
const TVbvSettings Buffer{300, 250, 200};
constexpr double CapKbps = 150;

// Everything the command line prints from a file's figures, as text: two outputs are the same
// exactly when these are.
struct TFigureText {
  std::string Error;
  std::string Report, Json, Settings, Cap, Vbv;
};

// Leaves the figures empty, so a run that fails matches only another run that fails with the same
// message.
TFigureText Failed(const std::exception& Error) {
  TFigureText text;
  text.Error = Error.what();
  return text;
}

std::string CapText(const TCapFold::TResult& Cap) {
  return std::to_string(Cap.Exceeded) + " " + std::to_string(Cap.Start) + " " + std::to_string(Cap.Frames) +
         " " + Fixed(Cap.Kbps, 6);
}

std::string VbvFigures(const TVbvTrace& Trace) {
  return std::to_string(Trace.Underflows) + " " + std::to_string(Trace.FirstUnderflow) + " " +
         Fixed(Trace.FirstDeficitBytes, 6) + " " + Fixed(Trace.LowestKbits, 6) + " " +
         std::to_string(Trace.LowestFrame);
}

TFigureText Texts(const std::string& Format, const TRangeStats& Stats, bool BlockMixKnown,
                  const std::vector<TEncodeSetting>& Settings, const TCapFold::TResult& Cap,
                  const TVbvTrace& Vbv) {
  // The name, rate and rate source are the same constants for both sides, so a difference in the
  // reports comes from the figures, the format or BlockMixKnown.
  const TReportSource source{"file", Format, Fps, TRateSource::Option, BlockMixKnown};
  // The values follow the order of TFigureText's members. All are strings, so a swapped pair would
  // still compile and report a difference under the wrong field.
  return {"",
          RangeReportText(source, Stats),
          RangeReportJson(source, Stats),
          EncodeSettingsText(Settings),
          CapText(Cap),
          VbvFigures(Vbv)};
}

// The whole read's figures, as the command line makes them from the frames.
TFigureText WholeRead(const std::string& Path) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  try {
    ReadStatsFrames(Path, frames, totals, layout);
  } catch (const std::exception& e) {
    return Failed(e);
  }
  TRangeIndex index;
  index.Build(frames, TRangeIndex::WindowForRate(Fps));
  // Query takes its last frame inclusively, while CodingOrder takes a count, hence last + 1 below:
  // 100 frames give 99 here and 100 there.
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;
  TCapFold cap(TRangeIndex::WindowForRate(Fps), Fps, CapKbps);
  // The cap is folded over the frames in the order of the table; the buffer trace below gets the
  // coding order instead.
  for (const TFrameInfo& f : frames) cap.Add(f.Length);
  const TVbvTrace vbv = TraceVbv(frames, CodingOrder(layout, last + 1), Buffer, Fps);
  return Texts(StatsFormatName(layout.Format), index.Query(0, last),
               layout.HasInterBlocks && layout.HasSkippedBlocks, EncodeSettings(ReadBytes(Path)),
               cap.Finish(), vbv);
}

// Nothing when the stream leaves the file to the whole read.
std::optional<TFigureText> Streamed(const std::string& Path, size_t BlockBytes) {
  TStreamRequest request;
  // Ignores its argument and returns Fps, because WholeRead uses Fps for its window, cap and
  // buffer too. A different rate on one side would make the texts differ.
  request.Rate = [](std::optional<double>) { return Fps; };
  // The cap and the buffer are both requested because the return below dereferences Cap and Vbv
  // without testing them.
  request.MaxKbps = CapKbps;
  request.Vbv = Buffer;
  std::optional<TStreamedFigures> f;
  try {
    f = StreamFigures(Path, request, BlockBytes);
  } catch (const std::exception& e) {
    return Failed(e);
  }
  // Kept apart from a failure: a declined file gives no value, a file that raises an error gives a
  // value with Error set.
  if (!f) return std::nullopt;
  return Texts(StatsFormatName(f->Format), f->Stats, f->BlockMixKnown, f->Settings, *f->Cap, *f->Vbv);
}

void ExpectSame(const TFigureText& Streamed, const TFigureText& Whole) {
  EXPECT_EQ(Streamed.Error, Whole.Error);
  EXPECT_EQ(Streamed.Report, Whole.Report);
  EXPECT_EQ(Streamed.Json, Whole.Json);
  EXPECT_EQ(Streamed.Settings, Whole.Settings);
  EXPECT_EQ(Streamed.Cap, Whole.Cap);
  EXPECT_EQ(Streamed.Vbv, Whole.Vbv);
}

// Block sizes that cut lines everywhere, one that holds the file whole.
const size_t BlockSizes[] = {1, 7, 64, 1000, size_t{1} << 20};

class StreamedFixture : public testing::TestWithParam<const char*> {};

TEST_P(StreamedFixture, GivesTheFiguresOfTheWholeRead) {
  const std::string path = std::string(BREVANTIS_FIXTURE_DIR "/") + GetParam();
  const TFigureText whole = WholeRead(path);
  // Two reads that fail alike would compare equal, so a fixture has to be readable before the
  // comparison means anything.
  ASSERT_EQ(whole.Error, "");
  for (const size_t block : BlockSizes) {
    SCOPED_TRACE(block);
    const std::optional<TFigureText> streamed = Streamed(path, block);
    ASSERT_TRUE(streamed.has_value());
    ExpectSame(*streamed, whole);
  }
}

// XviD files; x264 and x265 logs in coding order; FFmpeg logs with and without B-frames and
// skipped blocks.
INSTANTIATE_TEST_SUITE_P(Fixtures, StreamedFixture,
                         testing::Values("small.pass", "bframes.pass", "log_x264-0.log", "log_x265.log",
                                         "vbv_x264-0.log", "vbv_x265.log", "plan_x265-0.log",
                                         "log_mpeg4-0.log", "log_mpeg4_bf-0.log", "log_mpeg4-current.log",
                                         "log_mpeg4_bf-current.log"));

// Imb has a default, so a row names it only where it matters. X264Row(13, 14, 'b', 902) starts
// "in:13 out:14 type:b" and has tex:902 and imb:10.
std::string X264Row(int In, int Out, char Type, int Tex, int Imb = 10) {
  return "in:" + std::to_string(In) + " out:" + std::to_string(Out) + " type:" + Type +
         " dur:2 cpbdur:2 q:25.50 aq:24.00 tex:" + std::to_string(Tex) +
         " mv:80 misc:40 imb:" + std::to_string(Imb) + " pmb:20 smb:30 d:- ref:;\n";
}

// An x264 log of Groups keyframe groups in coding order: I, then P B b b.
std::string X264Log(int Groups) {
  std::string log = "#options: 64x48 fps=25/1 bframes=3 b_pyramid=2 vbv_maxrate=300 vbv_bufsize=250\n";
  // Runs on through the groups, so coding numbers have no gap. Group 2 has display numbers 10, 14,
  // 12, 11, 13 with coding numbers 10 to 14.
  int out = 0;
  for (int g = 0; g < Groups; ++g) {
    const int i = 5 * g;
    log += X264Row(i, out++, 'I', 9000 + g, 60);
    log += X264Row(i + 4, out++, 'P', 3000 + 7 * g);
    log += X264Row(i + 2, out++, 'B', 1500 + g);
    log += X264Row(i + 1, out++, 'b', 700);
    log += X264Row(i + 3, out++, 'b', 900 + g % 5);
  }
  return log;
}

// Writes In as both the display and the coding number, so these logs have no reordering, even with
// a row of type 3.
std::string FFmpegRow(int In, int Type, int Itex, int Icount, int Skip) {
  return "in:" + std::to_string(In) + " out:" + std::to_string(In) + " type:" + std::to_string(Type) +
         " q:400 itex:" + std::to_string(Itex) +
         " ptex:900 mv:30 misc:20 fcode:1 bcode:1 mc-var:0 var:0 icount:" + std::to_string(Icount) +
         " skipcount:" + std::to_string(Skip) + " hbits:40;\n";
}

// Name becomes part of the test's name, so it must be unique in its table and made of letters and
// digits. Bytes is the file's entire content.
struct TLogCase {
  const char* Name;
  std::string Bytes;
};

class StreamedLog : public testing::TestWithParam<TLogCase> {};

// Cases that read well and cases that fail share this body: whatever the whole read gives, figures
// or a message, is what the stream must give. Declining the file is not accepted here.
TEST_P(StreamedLog, GivesTheFiguresAndTheErrorOfTheWholeRead) {
  TTempFolder folder;
  const std::string path = folder.Write("case.log", GetParam().Bytes);
  const TFigureText whole = WholeRead(path);
  for (const size_t block : BlockSizes) {
    SCOPED_TRACE(block);
    const std::optional<TFigureText> streamed = Streamed(path, block);
    ASSERT_TRUE(streamed.has_value());
    ExpectSame(*streamed, whole);
  }
}

// Changes the first match only, so removing " mv:80" from a whole log damages just its first row.
// If From is absent, find gives npos and replace throws std::out_of_range, so a case can't quietly
// lose its damage.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  Text.replace(Text.find(From), From.size(), To);
  return Text;
}

std::string CrLf(const std::string& Text) {
  std::string out;
  for (const char c : Text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// X264Log(n) uses the numbers 0 to 5n - 1, and the added rows are chosen to fit: after X264Log(5),
// which ends at 24, a row with display number 29 leaves 25 to 28 missing. AFrameMissing has to
// repeat its row exactly: display 13 is i + 3 in group 2, with coding number 14 and tex 900 + 2. A
// change to the numbers in X264Log must be carried over here.
const TLogCase LogCases[] = {
    {"CodingOrder", X264Log(40)},
    {"CrLfAndAByteOrderMark", "\xEF\xBB\xBF" + CrLf(X264Log(3))},
    {"CtrlZEndsTheData", X264Log(4) + "\x1a" + X264Row(20, 20, 'P', 5)},
    {"NoLineEndAtTheEnd", X264Log(4).substr(0, X264Log(4).size() - 1)},
    {"ARowCutShort", X264Log(4) + "in:20 out:20 type:P q:2"},
    {"AKeyMissing", Replaced(X264Log(6), " mv:80", "")},
    {"NotANumber", X264Log(5) + Replaced(X264Row(25, 25, 'I', 7), "tex:7", "tex:7x")},
    {"ADisplayNumberRepeatedInTheWindow", X264Log(3) + X264Row(16, 15, 'P', 50) + X264Row(16, 16, 'B', 50)},
    {"AFrameMissing", Replaced(X264Log(8), X264Row(13, 14, 'b', 902), "")},
    {"TheLogEndsBeforeAFrame", X264Log(5) + X264Row(29, 25, 'P', 50)},
    {"NoRows", "#options: 64x48 fps=25/1\n\n"},
    {"FFmpegTheLargestKeyframeLate", FFmpegRow(0, 1, 5000, 90, 0) + FFmpegRow(1, 2, 10, 20, 95) +
                                         FFmpegRow(2, 2, 10, 5, 30) + FFmpegRow(3, 1, 5000, 120, 0) +
                                         FFmpegRow(4, 2, 10, 8, 200) + FFmpegRow(5, 3, 10, 1, 60)},
    {"FFmpegNoKeyframe", FFmpegRow(0, 2, 10, 20, 95) + FFmpegRow(1, 2, 10, 5, 30)},
    {"FFmpegWithoutSkippedBlocks", Replaced(FFmpegRow(0, 1, 5000, 90, 0), " skipcount:0", "") +
                                       Replaced(FFmpegRow(1, 2, 10, 20, 95), " skipcount:95", "")},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamedLog, testing::ValuesIn(LogCases),
                         [](const testing::TestParamInfo<TLogCase>& info) { return info.param.Name; });

class StreamedLogReadFailure : public testing::TestWithParam<size_t> {};

// A read that fails partway: the whole read's error, after the rows before it.
TEST_P(StreamedLogReadFailure, GivesTheErrorOfTheWholeRead) {
  TTempFolder folder;
  const std::string path = folder.Write("case.log", X264Log(2000));
  const size_t offset = GetParam();
  // Fails by position in the file, not by number of calls, so both readers meet the error at the
  // same byte whatever their block size. With offset 500, a read of 4096 bytes from the start gets
  // 500, and the next one gets EIO.
  TReadSeam seam([offset](int File, void* Bytes, size_t Count) -> ssize_t {
    const off_t at = ::lseek(File, 0, SEEK_CUR);
    if (at >= static_cast<off_t>(offset)) {
      errno = EIO;
      return -1;
    }
    // Here at is below offset, so the difference is at least 1. A request cut to zero bytes would
    // return 0, which a reader takes for the end of the file.
    return ::read(File, Bytes, std::min(Count, offset - static_cast<size_t>(at)));
  });
  const TFigureText whole = WholeRead(path);
  // Shows that the injected failure was reached; without it, an offset past the log's end would
  // compare two good reads.
  ASSERT_NE(whole.Error, "");
  for (const size_t block : {size_t{5}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    const std::optional<TFigureText> streamed = Streamed(path, block);
    ASSERT_TRUE(streamed.has_value());
    ExpectSame(*streamed, whole);
  }
}

// At the start, in the options line, in a row, past the first block.
INSTANTIATE_TEST_SUITE_P(Offsets, StreamedLogReadFailure,
                         testing::Values(0, 30, 500, 2 * StatsFormatProbeBytes + 3));

// Rows that wait far beyond any encoder's reordering, or a display number that repeats one
// handed on long before: the figures or the message need rows no longer held, so the file is
// left to the whole read.
TEST(StreamedLogBeyondTheWindow, IsLeftToTheWholeRead) {
  TTempFolder folder;
  std::string gap = "#options: fps=25/1\n";
  // Display number 0 never comes, so the 69999 rows from 1 on all wait for it.
  for (int i = 1; i < 70000; ++i) gap += X264Row(i, i - 1, 'P', 100);
  std::string repeated = X264Log(2);
  for (int i = 10; i < 70000; ++i) repeated += X264Row(i, i, 'P', 100);
  // Display number 3 was already in the first group of X264Log(2), about 70000 rows earlier.
  repeated += X264Row(3, 70000, 'P', 100);
  for (const std::string& bytes : {gap, repeated}) {
    const std::string path = folder.Write("far.log", bytes);
    ASSERT_NE(WholeRead(path).Error, "");
    // Streamed turns an exception into a value, so this also fails if the stream raises an error
    // instead of declining.
    EXPECT_FALSE(Streamed(path, size_t{1} << 16).has_value());
  }
}

struct TCsvCase {
  const char* Name;
  int Frames;
  double Fps;
};

// Sizes that vary over few values and keyframes every 250 frames, as an encode's.
std::string XvidFile(int Frames) {
  std::string bytes = XvidHeader;
  for (int i = 0; i < Frames; ++i) {
    // The test for 250 comes first, so frame 750, which 3 divides too, is a keyframe. Frame 6
    // gives "p 8 10 20 30 7614 40": 2 + 6, and 100 + 47514 % 40000.
    const char type = i % 250 == 0 ? 'i' : i % 3 == 0 ? 'p' : 'b';
    bytes += std::string(1, type) + " " + std::to_string(2 + i % 29) + " 10 20 30 " +
             std::to_string(100 + (i * 7919) % 40000) + " 40\n";
  }
  return bytes;
}

std::string WholeCsv(const std::string& Path, double Rate) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(Path, frames, totals, layout);
  // Changes the lengths in place, so it has to stand between the read and the export for the CSV
  // to show smoothed values.
  SmoothFrameLengths(frames, nullptr);
  std::string csv;
  WriteFramesCsv(frames, layout, 0, static_cast<int32_t>(frames.size()) - 1, Rate,
                 [&](std::string_view text) { csv += text; });
  return csv;
}

class StreamedCsv : public testing::TestWithParam<TCsvCase> {};

// Files shorter than a second, shorter than the smoothing's reach, and over several chunks of
// rows; rates with a second of one frame, of a thousand, and none.
TEST_P(StreamedCsv, WritesTheRowsOfTheWholeRead) {
  const TCsvCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder.Write("file.pass", XvidFile(c.Frames));
  const std::string whole = WholeCsv(path, c.Fps);
  for (const size_t block : {size_t{7}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    // Declared inside the loop, so every block size starts from empty text; the sink appends
    // because the rows may come in several pieces.
    std::string streamed;
    ASSERT_TRUE(StreamXvidCsv(
        path, c.Fps, [&](std::string_view text) { streamed += text; }, block));
    EXPECT_EQ(streamed, whole);
  }
}

const TCsvCase CsvCases[] = {
    {"NoFrames", 0, 25},
    {"ShorterThanTheSmoothing", 9, 25},
    {"ShorterThanASecond", 20, 25},
    {"SeveralChunks", 200003, 25},
    {"NtscRate", 3001, 29.97},
    {"ALongSecond", 5000, 1000},
    {"OneFrameASecond", 300, 1},
    {"NoRate", 500, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamedCsv, testing::ValuesIn(CsvCases),
                         [](const testing::TestParamInfo<TCsvCase>& info) { return info.param.Name; });

// A damaged line: the whole read's error; what was written is the start of the rows before it.
TEST(StreamedCsvOfADamagedFile, RaisesTheWholeReadsError) {
  TTempFolder folder;
  const std::string good = XvidFile(150000);
  // A complete row follows the damaged one, so the damage is not at the end of the file, where it
  // could pass for a row cut short.
  const std::string path = folder.Write("file.pass", good + "p 3 x\n" + "p 3 10 20 30 40 50\n");
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  std::string wholeError;
  try {
    ReadStatsFrames(path, frames, totals, layout);
  } catch (const std::exception& e) {
    wholeError = e.what();
  }
  ASSERT_NE(wholeError, "");
  std::string streamed;
  try {
    StreamXvidCsv(path, 25, [&](std::string_view text) { streamed += text; });
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(e.what(), wholeError);
  }
  const std::string rows = WholeCsv(folder.Write("good.pass", good), 25);
  // Compares only as much as was written, since the error may stop the output at any row. Text
  // longer than the good rows still fails, because substr stops at their end.
  EXPECT_EQ(rows.substr(0, streamed.size()), streamed);
}

TEST(StreamedCsvOfALog, IsLeftToTheWholeRead) {
  TTempFolder folder;
  bool written = false;
  EXPECT_FALSE(
      StreamXvidCsv(folder.Write("x264.log", X264Log(3)), 25, [&](std::string_view) { written = true; }));
  // The sink must not be called before the file is declined, or a caller that falls back to the
  // whole read would have stray text in its output.
  EXPECT_FALSE(written);
}

}  // namespace
