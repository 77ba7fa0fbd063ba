// The one read of a statistics file: a read that fails wherever it falls, and a file that
// grows while it is read, through the reader's replaceable read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "stats/StatsFile.h"
#include "stats/StatsReader.h"
#include "stats/StatsSource.h"
#include "tests/stats/StatsTestFiles.h"

namespace {

// Reads normally up to Offset, then fails with EIO.
TStatsReadFunction FailAt(off_t Offset) {
  return [Offset](int File, void* Buffer, size_t Count) -> ssize_t {
    const off_t at = ::lseek(File, 0, SEEK_CUR);
    if (at >= Offset) {
      errno = EIO;
      return -1;
    }
    return ::read(File, Buffer, std::min(Count, static_cast<size_t>(Offset - at)));
  };
}

std::string Records(int Count) {
  std::string text;
  for (int i = 0; i < Count; ++i) text += "p 2 0 87 213 " + std::to_string(1000 + i) + " 197\n";
  return text;
}

struct TFailureCase {
  const char* Name;
  // Where the read fails, from the text.
  size_t (*Offset)(const std::string& Text);
  size_t RecordsBefore;
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

size_t StartOfRecord(const std::string& text, int record) {
  size_t pos = 0;
  for (int line = 0; line < record + 3; ++line) pos = text.find('\n', pos) + 1;
  return pos;
}

const TFailureCase FailureCases[] = {
    {"AtTheStart", [](const std::string&) { return size_t{0}; }, 0},
    {"InTheHeader", [](const std::string&) { return size_t{20}; }, 0},
    {"AtTheStartOfRecordFive", [](const std::string& t) { return StartOfRecord(t, 5); }, 5},
    {"OneByteIntoRecordFive", [](const std::string& t) { return StartOfRecord(t, 5) + 1; }, 5},
    {"JustBeforeTheLineEndOfRecordFive", [](const std::string& t) { return StartOfRecord(t, 6) - 1; }, 5},
    {"AfterTheLastByte", [](const std::string& t) { return t.size(); }, 8},
};

class ReadFailure : public testing::TestWithParam<TFailureCase> {};

TEST_P(ReadFailure, IsRaisedWhereverItFallsAfterTheRecordsBeforeIt) {
  const TFailureCase& c = GetParam();
  const std::string text = XvidHeader + Records(8);
  TTempFolder folder;
  const std::string path = folder.Write("cut.pass", text);
  TReadSeam seam(FailAt(static_cast<off_t>(c.Offset(text))));
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  try {
    ReadStatsRecords(path, frames, totals);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, EIO);
    EXPECT_EQ(e.Message, "I/O error " + std::to_string(EIO));
  }
  ASSERT_EQ(frames.size(), c.RecordsBefore);
  int64_t total = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].Length, static_cast<int32_t>(1000 + i));
    total += frames[i].Length;
  }
  EXPECT_EQ(totals.TotalSize, total);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ReadFailure, testing::ValuesIn(FailureCases),
                         [](const testing::TestParamInfo<TFailureCase>& info) {
                           return std::string(info.param.Name);
                         });

// Nothing behind a Ctrl+Z is read, so a failure behind it is none.
TEST(ReadFailure, BehindACtrlZIsNoFailure) {
  const std::string text = XvidHeader + Records(3) + "\x1a" + Records(3);
  TTempFolder folder;
  const std::string path = folder.Write("ctrlz.pass", text);
  TReadSeam seam(FailAt(static_cast<off_t>(text.size() - 5)));
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(path, frames, totals);
  EXPECT_EQ(frames.size(), 3u);
}

// Lines added while the file is read are read with it, every byte once, and the bytes that
// the read returns are the ones parsed; a file that grows by more than the read's spare room
// makes the buffer grow with the bytes kept. Both kinds of buffer the reader fills.
template <class TBytes>
class SingleRead : public testing::Test {};
using TBufferKinds = testing::Types<std::string, TStatsBytes>;
TYPED_TEST_SUITE(SingleRead, TBufferKinds);

TYPED_TEST(SingleRead, AFileThatGrowsWhileItIsReadIsReadOnceAsItThenStands) {
  for (const int addedRecords : {50, 20000}) {
    SCOPED_TRACE(addedRecords);
    const std::string first = XvidHeader + Records(4000);
    const std::string added = Records(addedRecords);
    TTempFolder folder;
    const std::string path = folder.Write("growing.pass", first);
    size_t bytesRead = 0;
    bool grown = false;
    TReadSeam seam([&](int File, void* Buffer, size_t Count) -> ssize_t {
      if (!grown && ::lseek(File, 0, SEEK_CUR) == static_cast<off_t>(first.size())) {
        std::ofstream(path, std::ios::binary | std::ios::app) << added;
        grown = true;
      }
      const ssize_t got = ::read(File, Buffer, Count);
      if (got > 0) bytesRead += static_cast<size_t>(got);
      return got;
    });
    TypeParam bytes;
    const TStatsReadError error = ReadStatsFile(path, bytes);
    EXPECT_EQ(error.Code, 0);
    EXPECT_TRUE(grown);
    EXPECT_EQ(std::string(bytes.data(), bytes.size()), first + added);
    EXPECT_EQ(bytes.data()[bytes.size()], 0);
    EXPECT_EQ(bytesRead, bytes.size());
    EXPECT_LE(bytes.capacity(), bytes.size() + bytes.size() / 8 + 65536);

    TStatsReader reader;
    reader.Open(TStatsText{std::string_view(bytes.data(), bytes.size()), error});
    std::vector<TFrameInfo> frames;
    TStatsTotals totals;
    ReadStatsRecords(reader, frames, totals);
    EXPECT_EQ(frames.size(), static_cast<size_t>(4000 + addedRecords));
  }
}

}  // namespace
