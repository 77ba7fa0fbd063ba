// The reader's line rules, case by case on small files, and the reader on files larger than
// its buffer.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/Exceptions.h"
#include "stats/StatsFile.h"
#include "stats/StatsReader.h"
#include "tests/stats/StatsTestFiles.h"

namespace {

// Type, Quant, KBlocks, MBlocks, UBlocks, Length, HLength: the file's column order.
struct TRow {
  char Type;
  int32_t Quant, KBlocks, MBlocks, UBlocks, Length, HLength;
};

// Compares the seven columns that come from the file. FilteredLength is not among them and has its
// own check in the line tests.
bool operator==(const TRow& a, const TFrameInfo& b) {
  return a.Type == b.FrameType && a.Quant == b.Quant && a.KBlocks == b.KBlocks && a.MBlocks == b.MBlocks &&
         a.UBlocks == b.UBlocks && a.Length == b.Length && a.HLength == b.HLength;
}

// The type is printed as a number because it can be a control byte such as '\r' or '\n'; 'p'
// prints as 112. The step through unsigned char keeps bytes above 127 from printing as negative.
std::string Describe(const TFrameInfo& f) {
  std::ostringstream out;
  out << "{" << static_cast<int>(static_cast<unsigned char>(f.FrameType)) << " " << f.Quant << " "
      << f.KBlocks << " " << f.MBlocks << " " << f.UBlocks << " " << f.Length << " " << f.HLength << "}";
  return out.str();
}

struct TLineCase {
  const char* Name;
  // Written byte for byte, so the line ends in the text are exactly those in the file.
  std::string Text;           // the whole file
  std::vector<TRow> Records;  // the records read (before the failing line, if one fails)
  int ErrorCode;              // 0: no error
};

void PrintTo(const TLineCase& c, std::ostream* os) { *os << c.Name; }

// Three lines take the place of the header that is skipped before the first record. Their wording
// does not matter.
const std::string H = "h1\nh2\nh3\n";

// The type is whatever byte comes first on the line, while a number skips blanks, control bytes
// and line ends before it. This explains the odd rows. A final empty line becomes a record of type
// '\n' with six zeros, because numbers missing at the end are 0. An empty line in the middle also
// takes '\n' as its type, but then meets the next line's "p" as its first number and fails with
// 106. A line one number short fails the same way.
const TLineCase LineCases[] = {
    {"HeaderOnly", H, {}, 0},
    {"HeaderOnlyWithoutFinalLineEnd", "h1\nh2\nh3", {}, 0},
    {"OneLine", "p 1 2 3 4 5 6\n", {}, 0},
    {"TwoLines", "h1\r\np 1 2 3 4 5 6\r\n", {}, 0},
    {"EmptyFile", "", {}, 0},
    {"BlankSeparated", H + "p 4 10 20 30 1234 56\n", {{'p', 4, 10, 20, 30, 1234, 56}}, 0},
    {"TabSeparated", H + "i\t2\t300\t0\t0\t12736\t1242\n", {{'i', 2, 300, 0, 0, 12736, 1242}}, 0},
    {"RunsOfBlanksAndControlBytes",
     H + "b  3 \t 0\x01 300\x0b 0   4297 199\n",
     {{'b', 3, 0, 300, 0, 4297, 199}},
     0},
    {"LoneCrSeparates", H + "p 1\r2 3 4 5 6\n", {{'p', 1, 2, 3, 4, 5, 6}}, 0},
    {"EightColumnsIgnoreTheEighth",
     H + "p 1 2 3 4 5 6 7\np 8 9 10 11 12 13 14 15\n",
     {{'p', 1, 2, 3, 4, 5, 6}, {'p', 8, 9, 10, 11, 12, 13}},
     0},
    {"PlusSign", H + "p +7 0 0 0 10 1\n", {{'p', 7, 0, 0, 0, 10, 1}}, 0},
    {"MinusSign", H + "p -3 0 0 0 10 1\n", {{'p', -3, 0, 0, 0, 10, 1}}, 0},
    {"DollarHex", H + "p $1F 0 0 0 10 1\n", {{'p', 31, 0, 0, 0, 10, 1}}, 0},
    {"OtherHexPrefixes", H + "p x1f X10 0x10 0X1 $FFFFFFFF 0\n", {{'p', 31, 16, 16, 1, -1, 0}}, 0},
    {"LoneZeroAndLeadingZeros", H + "p 0 007 0 0 10 1\n", {{'p', 0, 7, 0, 0, 10, 1}}, 0},
    {"LowestInteger", H + "p 1 2 3 4 -2147483648 2147483647\n", {{'p', 1, 2, 3, 4, INT32_MIN, INT32_MAX}}, 0},
    {"DecimalOverflow", H + "p 1 2 3 4 5 6\np 1 2 3 4 2147483648 6\n", {{'p', 1, 2, 3, 4, 5, 6}}, 106},
    {"HexOverflow", H + "p 1 2 3 4 $100000000 6\n", {}, 106},
    {"DecimalPoint", H + "p 1 2 3 4 1.5 6\n", {}, 106},
    {"DecimalComma", H + "p 1 2 3 4 1,500 6\n", {}, 106},
    {"EmptySign", H + "p 1 - 3 4 5 6\n", {}, 106},
    {"ErrorInTheEighthColumnIsIgnored", H + "p 1 2 3 4 5 6 junk\n", {{'p', 1, 2, 3, 4, 5, 6}}, 0},
    {"LastLineWithoutLineEnd",
     H + "p 1 2 3 4 5 6\r\nb 7 8 9 10 11 12",
     {{'p', 1, 2, 3, 4, 5, 6}, {'b', 7, 8, 9, 10, 11, 12}},
     0},
    {"CrLfCrLfEndingAddsARecord",
     H + "p 1 2 3 4 5 6\r\n\r\n",
     {{'p', 1, 2, 3, 4, 5, 6}, {'\r', 0, 0, 0, 0, 0, 0}},
     0},
    {"LfLfEndingAddsARecord",
     H + "p 1 2 3 4 5 6\n\n",
     {{'p', 1, 2, 3, 4, 5, 6}, {'\n', 0, 0, 0, 0, 0, 0}},
     0},
    {"LfOnlyReadsAsCrLf",
     "h1\nh2\nh3\np 1 2 3 4 5 6\nb 7 8 9 10 11 12\n",
     {{'p', 1, 2, 3, 4, 5, 6}, {'b', 7, 8, 9, 10, 11, 12}},
     0},
    {"CtrlZAfterFiveRecords",
     H + "p 1 0 0 0 1 0\np 2 0 0 0 2 0\np 3 0 0 0 3 0\np 4 0 0 0 4 0\np 5 0 0 0 5 0\n\x1ap 6 0 0 0 6 0\n",
     {{'p', 1, 0, 0, 0, 1, 0},
      {'p', 2, 0, 0, 0, 2, 0},
      {'p', 3, 0, 0, 0, 3, 0},
      {'p', 4, 0, 0, 0, 4, 0},
      {'p', 5, 0, 0, 0, 5, 0}},
     0},
    {"CtrlZInsideALineEndsIt", H + "p 1 2 3\x1a 4 5 6\n", {{'p', 1, 2, 3, 0, 0, 0}}, 0},
    {"CtrlZInTheHeader",
     "h1\nh\x1a"
     "2\nh3\np 1 2 3 4 5 6\n",
     {},
     0},
    {"LineBeginningWithABlank", H + "p 1 2 3 4 5 6\n i 2 3 4 5 6 7\n", {{'p', 1, 2, 3, 4, 5, 6}}, 106},
    {"EmptyLineInTheMiddle", H + "p 1 2 3 4 5 6\n\np 7 8 9 10 11 12\n", {{'p', 1, 2, 3, 4, 5, 6}}, 106},
    {"TooFewNumbersTakeTheNextLine", H + "p 1 2 3 4 5\np 7 8 9 10 11 12\n", {}, 106},
    {"NumbersMissingAtTheEndAreZero",
     H + "p 1 2 3 4 5 6\nb 9 8",
     {{'p', 1, 2, 3, 4, 5, 6}, {'b', 9, 8, 0, 0, 0, 0}},
     0},
    {"TypeByteOnlyAtTheEnd", H + "p 1 2 3 4 5 6\ns", {{'p', 1, 2, 3, 4, 5, 6}, {'s', 0, 0, 0, 0, 0, 0}}, 0},
    // A run longer than 32 bytes is cut; its rest is the next number.
    {"TokenCutAfter32Bytes", H + "p " + std::string(32, '0') + "7 1 2 3 4 5\n", {{'p', 0, 7, 1, 2, 3, 4}}, 0},
    {"CutTokenRestIsGarbage", H + "p " + std::string(32, '1') + " 1 2 3 4 5\n", {}, 106},
};

class StatsLineRules : public testing::TestWithParam<TLineCase> {};

// Loads the case's text as a file and checks the error, the records and the totals together, since
// after a failing line the records before it and their totals must still be right.
TEST_P(StatsLineRules, ReadsTheRecordsAndTheError) {
  const TLineCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder.Write("case.pass", c.Text);
  std::vector<TFrameInfo> frames(3);  // stale records of an earlier file must go
  // Totals of an earlier load; they must be replaced, not added to.
  TStatsTotals totals{77, 77};
  int code = 0;
  std::string message;
  try {
    ReadStatsRecords(path, frames, totals);
  } catch (const EInOutError& e) {
    code = e.ErrorCode;
    message = e.Message;
  }
  EXPECT_EQ(code, c.ErrorCode);
  if (c.ErrorCode == 106) {
    EXPECT_EQ(message, "Invalid numeric input");
  }
  // Stops on a wrong count, because the loop indexes both lists by the same i.
  ASSERT_EQ(frames.size(), c.Records.size());
  int64_t total = 0;
  // Lengths below 1 do not lower the maximum: in LowestInteger the only length is -2147483648, so
  // the total is negative and the maximum stays 1.
  int32_t max = 1;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(c.Records[i] == frames[i]) << "record " << i << ": " << Describe(frames[i]);
    // No column feeds this field, so it must be 0 even where the list held stale records.
    EXPECT_EQ(frames[i].FilteredLength, 0);
    total += c.Records[i].Length;
    max = std::max(max, c.Records[i].Length);
  }
  EXPECT_EQ(totals.TotalSize, total);
  EXPECT_EQ(totals.MaxFrameSize, max);
}

INSTANTIATE_TEST_SUITE_P(Files, StatsLineRules, testing::ValuesIn(LineCases),
                         [](const testing::TestParamInfo<TLineCase>& info) {
                           return std::string(info.param.Name);
                         });

// The first file's lengths add up to 2000000000 + 2147483647 + 5 = 4147483652, which does not fit
// a signed 32-bit integer, while the largest single length is exactly the highest one that does.
TEST(StatsTotals, SumInSixtyFourBitsAndKeepTheMaximumAtLeastOne) {
  TTempFolder folder;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(
      folder.Write("big.pass", H + "i 1 0 0 0 2000000000 0\np 1 0 0 0 2147483647 0\np 1 0 0 0 5 0\n"), frames,
      totals);
  EXPECT_EQ(totals.TotalSize, int64_t{4147483652});
  EXPECT_EQ(totals.MaxFrameSize, 2147483647);

  // A negative length counts in the sum, 0 + -4 = -4, but cannot pull the maximum below 1.
  ReadStatsRecords(folder.Write("zeros.pass", H + "p 1 0 0 0 0 0\np 1 0 0 0 -4 0\n"), frames, totals);
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(totals.TotalSize, -4);
  EXPECT_EQ(totals.MaxFrameSize, 1);
}

// The reader's own operations at the edges of the data.
TEST(StatsReader, OperationsAtTheEndOfTheFile) {
  TTempFolder folder;
  TStatsReader reader;
  reader.Open(folder.Write("end.pass", "a  "));
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadChar(), 'a');
  EXPECT_EQ(reader.ReadInteger(), 0);  // only blanks left: 0, no error
  EXPECT_TRUE(reader.AtEnd());
  // At the end ReadChar gives 26, the code of Ctrl+Z, so a caller tells the end from data by AtEnd
  // and not by an error.
  EXPECT_EQ(reader.ReadChar(), 26);
  // With no line end left, SkipLine must simply stay at the end and raise no error.
  reader.SkipLine();
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.HasError());
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

TEST(StatsReader, CtrlZIsTheEndAndIsNotConsumed) {
  TTempFolder folder;
  TStatsReader reader;
  // The escape ends before the y, which is no hex digit, so the file holds three bytes and the y
  // lies behind the Ctrl+Z.
  reader.Open(folder.Write("ctrlz.pass", "x\x1ay"));
  EXPECT_EQ(reader.ReadChar(), 'x');
  EXPECT_TRUE(reader.AtEnd());
  // Reading the Ctrl+Z does not step over it: the next ReadInteger still finds the end and gives 0
  // instead of failing on the y.
  EXPECT_EQ(reader.ReadChar(), 26);
  EXPECT_EQ(reader.ReadInteger(), 0);
  EXPECT_FALSE(reader.HasError());
}

TEST(StatsReader, ReadIntegerTakesANumberFromALaterLine) {
  TTempFolder folder;
  TStatsReader reader;
  reader.Open(folder.Write("lines.pass", "\r\n\n  \t42\r\n-5"));
  EXPECT_EQ(reader.ReadInteger(), 42);
  // ReadInteger stops right behind the last digit and leaves the separator, so the next byte is
  // the '\r' and not the start of the next line.
  EXPECT_EQ(reader.ReadChar(), '\r');
  // Skips the '\n' that is left, then takes a number that the end of the file closes instead of a
  // separator.
  EXPECT_EQ(reader.ReadInteger(), -5);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(StatsReader, SkipLineTreatsALoneCrAsAnOrdinaryByte) {
  TTempFolder folder;
  TStatsReader reader;
  // Only the '\n' ends the line. If the lone '\r' did, the next byte would be 'c' and not 'x'.
  reader.Open(folder.Write("cr.pass", "ab\rcd\r\nx"));
  reader.SkipLine();
  EXPECT_EQ(reader.ReadChar(), 'x');
}

// After a failing line the reader stands at the start of the next line and the error is gone;
// of two errors on one line only the last one is kept.
TEST(StatsReader, ReadStatsLineRaisesAfterTheLineAndClearsTheError) {
  TTempFolder folder;
  TStatsReader reader;
  // The first line has bad tokens in Quant and MBlocks and an eighth column that is skipped with
  // the rest of the line.
  reader.Open(folder.Write("two.pass", "p x 1 y 3 4 5 extra\nb 1 2 3 4 5 6\n"));
  TFrameInfo info;
  try {
    ReadStatsLine(info, reader);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 106);
    EXPECT_EQ(e.Message, "Invalid numeric input");
  }
  EXPECT_FALSE(reader.HasError());
  EXPECT_EQ(info.FrameType, 'p');
  // A bad token is used up and the columns after it are still read: KBlocks gets the 1 behind "x"
  // and UBlocks the 3 behind "y". Were reading to stop at the first error, these two would not be
  // filled.
  EXPECT_EQ(info.KBlocks, 1);
  EXPECT_EQ(info.UBlocks, 3);
  ReadStatsLine(info, reader);
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_TRUE((TRow{'b', 1, 2, 3, 4, 5, 6} == info)) << Describe(info);
  EXPECT_TRUE(reader.AtEnd());
}

// Files several times the reader's buffer, with numbers of every width and in every notation,
// so that tokens and line ends fall on every kind of block boundary.
TEST(StatsReader, LargeFilesReadTheSameAsTheirText) {
  std::string text = H;
  std::vector<TRow> expected;
  for (int32_t i = 0; i < 200000; ++i) {
    // The different divisors make widths and notations meet in many combinations. For i = 22 the
    // row is 'b', 22, 1000, 1, 22, 154, 22 and its line reads "b 22 1000 1 $16 154 22" with a
    // plain '\n'.
    const TRow row{"ipbs"[i % 4], i % 31, i % 7 * 1000, i % 3, i % 1201, i * 7 % 100003, i % 257};
    expected.push_back(row);
    std::ostringstream line;
    line << row.Type << ' ' << row.Quant << (i % 5 == 0 ? "\t" : " ") << row.KBlocks << ' ' << row.MBlocks
         << ' ';
    // Every eleventh line writes UBlocks in hex, and every thirteenth of the others with a sign
    // and leading zeros, so 26 becomes "+00000026". The switch back to std::dec matters, since
    // Length and HLength go through the same stream.
    if (i % 11 == 0)
      line << '$' << std::hex << std::uppercase << row.UBlocks << std::dec;
    else if (i % 13 == 0)
      line << "+000000" << row.UBlocks;
    else
      line << row.UBlocks;
    line << ' ' << row.Length << ' ' << row.HLength << (i % 2 ? "\r\n" : "\n");
    text += line.str();
  }
  TTempFolder folder;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(folder.Write("large.pass", text), frames, totals);
  ASSERT_EQ(frames.size(), expected.size());
  // Counts every mismatch but reports only the first four, so a reader that loses its place does
  // not flood the log with up to 200000 messages.
  int mismatches = 0;
  for (size_t i = 0; i < frames.size(); ++i)
    if (!(expected[i] == frames[i]) && ++mismatches < 5) {
      ADD_FAILURE() << "record " << i << ": " << Describe(frames[i]);
    }
  EXPECT_EQ(mismatches, 0);
  // Checks the capacity and not the size, so spare room left in the list counts too.
  EXPECT_LE(frames.capacity() * sizeof(TFrameInfo), frames.size() * 40);
}

// The list is sized from the first lines and the file's length: files whose later lines are
// much shorter or longer than the first ones, or that fail far in, still read every record
// exactly and keep the list within 40 bytes a frame.
struct TSizingCase {
  const char* Name;
  int32_t FirstLines;  // lines of ten-digit numbers, then short lines of one-digit numbers
  int32_t LaterLines;
  bool ShortFirst;     // the short lines come first
  int32_t BadLine;     // -1: none; else the line that holds a bad number
};

// A short line takes 14 bytes and a long one 68. Dividing the file's length by the size of its
// first line would give about 87000 for the 405000 records of LongLinesThenShort, and about 976000
// for the 205000 of ShortLinesThenLong. The rows thus cover a guess that is far too low and one
// that is far too high.
const TSizingCase SizingCases[] = {
    {"LongLinesThenShort", 5000, 400000, false, -1},
    {"ShortLinesThenLong", 5000, 200000, true, -1},
    {"FailsFarIn", 5000, 400000, false, 380000},
};

class StatsListSizing : public testing::TestWithParam<TSizingCase> {};

TEST_P(StatsListSizing, ReadsEveryRecordWithinFortyBytesAFrame) {
  const TSizingCase& c = GetParam();
  std::string text = H;
  std::vector<TRow> expected;
  const int32_t lines = c.FirstLines + c.LaterLines;
  for (int32_t i = 0; i < lines; ++i) {
    // The text ends with the bad line, so the expected rows are exactly those before it, 380000 in
    // FailsFarIn.
    if (i == c.BadLine) {
      text += "p 1 2 3 x 5 6\n";
      break;
    }
    const bool isShort = (i < c.FirstLines) == c.ShortFirst;
    // The largest value, 2000000009, has ten digits and still fits a signed 32-bit integer.
    const int32_t base = isShort ? 0 : 2000000000;
    const TRow row{"ipb"[i % 3], base + i % 10, base + i % 7, base + i % 9, base + i % 5, base + i % 8, base + i % 6};
    expected.push_back(row);
    text += std::string(1, row.Type) + ' ' + std::to_string(row.Quant) + ' ' + std::to_string(row.KBlocks) + ' ' +
            std::to_string(row.MBlocks) + ' ' + std::to_string(row.UBlocks) + ' ' + std::to_string(row.Length) +
            ' ' + std::to_string(row.HLength) + '\n';
  }
  TTempFolder folder;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  const std::string path = folder.Write("sizing.pass", text);
  if (c.BadLine >= 0) {
    try {
      ReadStatsRecords(path, frames, totals);
      // Does not leave the test, unlike FAIL, so the checks on the records below still run.
      ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, 106);
    }
  } else {
    ReadStatsRecords(path, frames, totals);
  }
  // Also holds after an error: the records read before the bad line must all be in the list.
  ASSERT_EQ(frames.size(), expected.size());
  int mismatches = 0;
  for (size_t i = 0; i < frames.size(); ++i)
    if (!(expected[i] == frames[i]) && ++mismatches < 5) ADD_FAILURE() << "record " << i << ": " << Describe(frames[i]);
  EXPECT_EQ(mismatches, 0);
  EXPECT_LE(frames.capacity() * sizeof(TFrameInfo), frames.size() * 40);
}

INSTANTIATE_TEST_SUITE_P(Files, StatsListSizing, testing::ValuesIn(SizingCases),
                         [](const testing::TestParamInfo<TSizingCase>& info) { return info.param.Name; });

}  // namespace
