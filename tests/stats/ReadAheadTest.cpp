#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "stats/EncoderLogs.h"
#include "stats/StatsReadAhead.h"
#include "tests/stats/FrameFields.h"
#include "tests/stats/StatsTestFiles.h"

namespace {

// What a read of a file leaves: the frames, their totals and layout, and the error.
struct TLoaded {
  std::vector<TFrameInfo> Frames;
  TStatsTotals Totals;
  TStatsLayout Layout;
  std::string Error;
};

template <class TSource>
TLoaded Load(const TSource& Source) {
  TLoaded loaded;
  try {
    ReadStatsFrames(Source, loaded.Frames, loaded.Totals, loaded.Layout);
  } catch (const std::exception& e) {
    loaded.Error = e.what();
  }
  return loaded;
}

void ExpectSame(const TLoaded& Got, const TLoaded& Want) {
  EXPECT_EQ(Got.Error, Want.Error);
  EXPECT_TRUE(SameFrames(Got.Frames, Want.Frames));
  EXPECT_EQ(Got.Totals.TotalSize, Want.Totals.TotalSize);
  EXPECT_EQ(Got.Totals.MaxFrameSize, Want.Totals.MaxFrameSize);
  EXPECT_EQ(Got.Layout.Format, Want.Layout.Format);
  EXPECT_EQ(Got.Layout.Lines, Want.Layout.Lines);
  EXPECT_EQ(Got.Layout.FrameRate, Want.Layout.FrameRate);
  EXPECT_EQ(Got.Layout.HasInterBlocks, Want.Layout.HasInterBlocks);
  EXPECT_EQ(Got.Layout.HasSkippedBlocks, Want.Layout.HasSkippedBlocks);
}

// An x264 log in coding order, long enough that the helper hands it on in several blocks.
std::string LongX264Log(int Groups) {
  std::string log = "#options: 64x48 fps=25/1 bframes=3\n";
  int out = 0;
  const auto row = [&](int in, char type, int tex) {
    log += "in:" + std::to_string(in) + " out:" + std::to_string(out++) + " type:" + type +
           " dur:2 cpbdur:2 q:25.50 aq:24.00 tex:" + std::to_string(tex) +
           " mv:80 misc:40 imb:10 pmb:20 smb:30 d:- ref:;\n";
  };
  for (int g = 0; g < Groups; ++g) {
    row(5 * g, 'I', 9000 + g);
    row(5 * g + 4, 'P', 3000 + g % 97);
    row(5 * g + 2, 'B', 1500);
    row(5 * g + 1, 'b', 700 + g % 13);
    row(5 * g + 3, 'b', 900);
  }
  return log;
}

struct TReadCase {
  const char* Name;
  std::string Bytes;
};

class ReadAheadLoad : public testing::TestWithParam<TReadCase> {};

// The load of a file whose parse runs beside its read gives what the load of its bytes gives.
TEST_P(ReadAheadLoad, GivesWhatTheLoadOfTheBytesGives) {
  TTempFolder folder;
  const std::string path = folder.Write("case.log", GetParam().Bytes);
  ExpectSame(Load(path), Load(TStatsText{GetParam().Bytes, {}}));
}

const std::string LongLog = LongX264Log(12000);

const TReadCase ReadCases[] = {
    {"X264InCodingOrder", LongLog},
    {"AByteOrderMark", "\xEF\xBB\xBF" + LongLog},
    {"CtrlZInALaterBlock", LongLog.substr(0, 3000000) + "\x1a" + "in:0 out:0 garbage\n"},
    {"ADamagedRowInALaterBlock", LongLog.substr(0, 2500000) + "in:1 out:x;\n" + LongLog.substr(2500000)},
    {"CutInARow", LongLog.substr(0, LongLog.size() - 20)},
    {"FFmpeg",
     "in:0 out:0 type:1 q:415 itex:80 ptex:0 mv:0 misc:8 fcode:1 bcode:1 mc-var:0 var:0 icount:9 "
     "skipcount:0 hbits:4;\nin:1 out:1 type:2 q:236 itex:0 ptex:8 mv:0 misc:0 fcode:1 bcode:1 mc-var:0 "
     "var:0 icount:2 skipcount:7 hbits:0;\n"},
    {"XviD", XvidHeader + "i 2 300 0 0 9000 50\np 3 10 200 50 1200 30\n"},
    {"UnknownFormat", "#options: 64x48\nsomething else\n"},
    {"Empty", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadLoad, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<TReadCase>& info) { return info.param.Name; });

class ReadAheadFailure : public testing::TestWithParam<size_t> {};

// A read that fails partway: the rows before it and its error, as from the bytes of that read.
TEST_P(ReadAheadFailure, GivesTheRowsBeforeItAndItsError) {
  TTempFolder folder;
  const std::string path = folder.Write("case.log", LongLog);
  const size_t offset = GetParam();
  TReadSeam seam([offset](int File, void* Bytes, size_t Count) -> ssize_t {
    const off_t at = ::lseek(File, 0, SEEK_CUR);
    if (at >= static_cast<off_t>(offset)) {
      errno = EIO;
      return -1;
    }
    // Short reads, so that blocks end anywhere.
    return ::read(File, Bytes, std::min({Count, offset - static_cast<size_t>(at), size_t{300001}}));
  });
  std::string read;
  const TStatsReadError error = ReadStatsFile(path, read);
  ASSERT_NE(error.Code, 0);
  ExpectSame(Load(path), Load(TStatsText{read, error}));
}

INSTANTIATE_TEST_SUITE_P(Offsets, ReadAheadFailure,
                         testing::Values(0, 40, 70000, 1500007, LongLog.size() - 1));

// A file that grows while it is read: the helper reads the size it had, the rest follows.
TEST(ReadAheadGrowth, ReadsWhatTheFileGainedMeanwhile) {
  TTempFolder folder;
  const std::string path = folder.Write("case.log", LongLog);
  const std::string more = LongX264Log(12001).substr(LongLog.size());
  bool grown = false;
  TReadSeam seam([&](int File, void* Bytes, size_t Count) -> ssize_t {
    if (!grown) {
      std::ofstream(path, std::ios::binary | std::ios::app) << more;
      grown = true;
    }
    return ::read(File, Bytes, Count);
  });
  const TLoaded loaded = Load(path);
  EXPECT_EQ(loaded.Error, "");
  EXPECT_EQ(loaded.Frames.size(), size_t{5 * 12001});
  ExpectSame(loaded, Load(TStatsText{LongLog + more, {}}));
}

}  // namespace
