// The first-pass logs of x264, x265 and FFmpeg's mpeg4 encoder, made by ffmpeg in the test
// set-up, checked against the packets of the first pass's own output: every frame's size and
// its display number (the rank of its packet's timestamp). Then one hand-made log per way in
// which a log is broken, and the rules that tell a format from the content.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"
#include "stats/RangeStats.h"
#include "tests/stats/FrameFields.h"
#include "tests/stats/StatsTestFiles.h"
#include "tests/tools/FixtureFiles.h"

namespace {

struct TPacket {
  int64_t Pts = 0;
  int64_t Size = 0;
  int32_t Display = 0;  // the rank of the timestamp: the frame's number in display order
};

// NAME.packets: "pts,size" per packet in coding order.
std::vector<TPacket> ReadPackets(const std::string& path) {
  // Stays in coding order, the order of the log's rows; only Display tells where a frame is shown.
  std::vector<TPacket> packets;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    TPacket p;
    // A line that does not hold two numbers is skipped. The packet count then no longer matches
    // the log's rows, which the test checks before it pairs them.
    if (std::sscanf(line.c_str(), "%jd,%jd", reinterpret_cast<intmax_t*>(&p.Pts),
                    reinterpret_cast<intmax_t*>(&p.Size)) == 2)
      packets.push_back(p);
  }
  // Sorts indexes rather than packets. Timestamps 0, 1536, 512, 1024 give the order 0, 2, 3, 1,
  // and so the display numbers 0, 3, 1, 2. The ranks are only well defined while the timestamps
  // differ.
  std::vector<size_t> order(packets.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return packets[a].Pts < packets[b].Pts; });
  for (size_t rank = 0; rank < order.size(); ++rank) packets[order[rank]].Display = static_cast<int32_t>(rank);
  return packets;
}

std::vector<std::string> Lines(const std::string& bytes) {
  // A last line without a line end still counts, and a final line end adds no empty line: "a\nb"
  // and "a\nb\n" both give two.
  std::vector<std::string> lines;
  std::istringstream text(bytes);
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// The text after "key:" in a row, up to the next blank or ";".
std::string Value(const std::string& row, const std::string& key) {
  const size_t at = row.find(" " + key + ":") != std::string::npos ? row.find(" " + key + ":") + key.size() + 2
                    : row.rfind(key + ":", 0) == 0                    ? key.size() + 1
                                                                      : std::string::npos;
  // A missing key gives an empty string, which fails a text comparison and makes std::stoi throw.
  if (at == std::string::npos) return {};
  // With no separator after the value the length becomes huge, and substr cuts it at the end of
  // the row.
  return row.substr(at, row.find_first_of(" ;", at) - at);
}

struct TRealLog {
  const char* Name;  // fixture base name
  const char* Log;   // the log ffmpeg wrote
  TStatsFormat Format;
  int32_t HeaderLines;
  // 0 stands for a log that tells no frame rate, as the FFmpeg ones here.
  Extended FrameRate;
  bool Reordered;      // B-frames: rows not in display order
  double SizeTolerance;  // of a frame's size against its packet; 0 for exact
  int32_t Blocks;      // 16x16 blocks of a picture
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as TRealLog.
// It prints the name in place of the raw bytes of the struct.
void PrintTo(const TRealLog& c, std::ostream* os) { *os << c.Name; }

const TRealLog RealLogs[] = {
    {"log_x264", "log_x264-0.log", TStatsFormat::X264, 1, 25, true, 0, 300},
    {"log_x265", "log_x265.log", TStatsFormat::X265, 1, 25, true, 0.05, 920},
    {"log_mpeg4_bf", "log_mpeg4_bf-0.log", TStatsFormat::FFmpeg, 0, 0, true, 0, 300},
    {"log_mpeg4", "log_mpeg4-0.log", TStatsFormat::FFmpeg, 0, 0, false, 0, 300},
};

class RealEncoderLogs : public testing::TestWithParam<TRealLog> {};

// Sizes against the packets (x264's first also carries the stream headers; x265's packets add
// the NAL framing), display numbers against their timestamps, blocks against the picture.
TEST_P(RealEncoderLogs, PutEveryRowAtItsDisplayNumberWithItsPacketsSize) {
  const TRealLog& c = GetParam();
  const std::string path = FixtureFile(c.Log);
  const std::string bytes = ReadBytes(path);
  ASSERT_FALSE(bytes.empty()) << "fixture missing: " << path;
  const std::vector<TPacket> packets = ReadPackets(FixtureFile(c.Name) + ".packets");
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(packets.size() + static_cast<size_t>(c.HeaderLines), lines.size());

  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(path, frames, totals, layout);
  EXPECT_EQ(layout.Format, c.Format);
  EXPECT_EQ(layout.HeaderLines, c.HeaderLines);
  EXPECT_EQ(layout.FrameRate, c.FrameRate);
  EXPECT_TRUE(layout.FractionalQuant);
  EXPECT_TRUE(layout.HasInterBlocks);
  EXPECT_EQ(!layout.Lines.empty(), c.Reordered);
  ASSERT_EQ(frames.size(), packets.size());

  int64_t total = 0, logTotal = 0, packetTotal = 0;
  for (size_t row = 0; row < packets.size(); ++row) {
    const TPacket& packet = packets[row];
    const std::string& text = lines[row + static_cast<size_t>(c.HeaderLines)];
    const TFrameInfo& f = frames[static_cast<size_t>(packet.Display)];
    EXPECT_EQ(layout.LineOfFrame(packet.Display), c.HeaderLines + static_cast<int32_t>(row)) << text;
    EXPECT_EQ(Value(text, "in"), std::to_string(packet.Display)) << text;
    if (c.SizeTolerance > 0) {
      EXPECT_NEAR(f.Length, packet.Size, std::max(c.SizeTolerance * packet.Size, 128.0)) << text;
    } else if (row > 0 || c.Format != TStatsFormat::X264) {
      EXPECT_EQ(f.Length, packet.Size) << text;
    } else {
      EXPECT_GT(packet.Size, f.Length) << text;
    }
    logTotal += f.Length;
    packetTotal += packet.Size;
    total += f.Length;

    if (c.Format == TStatsFormat::FFmpeg) {
      const int lambda = std::stoi(Value(text, "q"));
      EXPECT_EQ(f.QuantHundredths, std::lround(lambda * 100.0 / 118)) << text;
      EXPECT_EQ(std::string(1, f.FrameType), std::string(1, "IPBS"[std::stoi(Value(text, "type")) - 1])) << text;
      EXPECT_EQ(f.KBlocks + f.MBlocks + f.UBlocks, c.Blocks) << text;
    } else {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%.2f", f.QuantHundredths / 100.0);
      EXPECT_EQ(shown, Value(text, "q")) << text;
      EXPECT_EQ(std::string(1, f.FrameType), Value(text, "type")) << text;
      EXPECT_NEAR(f.KBlocks + f.MBlocks + f.UBlocks, c.Blocks, c.Format == TStatsFormat::X265 ? 2 : 0) << text;
    }
    EXPECT_EQ(f.Quant, std::lround(f.QuantHundredths / 100.0)) << text;
    EXPECT_EQ(f.FilteredLength, 0);
  }
  EXPECT_EQ(totals.TotalSize, total);
  EXPECT_EQ(totals.MaxFrameSize,
            std::max_element(frames.begin(), frames.end(), [](auto& a, auto& b) { return a.Length < b.Length; })
                ->Length);
  if (c.SizeTolerance > 0) {
    EXPECT_NEAR(static_cast<double>(logTotal) / packetTotal, 1.0, 0.02);
  }
  // Intra frames first; the B-frame encodes really hold B-frames.
  EXPECT_EQ(FrameClassOf(frames.front().FrameType), TFrameClass::I);
  EXPECT_EQ(std::any_of(frames.begin(), frames.end(),
                        [](const TFrameInfo& f) { return FrameClassOf(f.FrameType) == TFrameClass::B; }),
            c.Reordered);
  if (c.Format == TStatsFormat::X264) {
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const TFrameInfo& f) { return f.FrameType == 'B'; }))
        << "no reference B-frame: the pyramid is missing";
  }
  EXPECT_EQ(ReadBytes(path), bytes);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Encodes, RealEncoderLogs, testing::ValuesIn(RealLogs),
                         [](const testing::TestParamInfo<TRealLog>& info) { return std::string(info.param.Name); });

// The same content is read the same whatever the file is called.
TEST(StatsFormats, AreToldByTheContentNotTheName) {
  TTempFolder folder;
  const std::string x264 = ReadBytes(FixtureFile("log_x264-0.log"));
  const std::string xvid = ReadBytes(FixtureFile("small.pass"));
  for (const char* name : {"a.pass", "a.stats", "a.log", "x265_2pass.log", "noext"}) {
    std::vector<TFrameInfo> frames;
    TStatsTotals totals;
    TStatsLayout layout;
    ReadStatsFrames(folder.Write(name, x264), frames, totals, layout);
    EXPECT_EQ(layout.Format, TStatsFormat::X264) << name;
    ReadStatsFrames(folder.Write(name, xvid), frames, totals, layout);
    EXPECT_EQ(layout.Format, TStatsFormat::XviD) << name;
  }
}

struct TDetectCase {
  const char* Name;
  std::string Head;
  TStatsFormat Format;
  // When set, an exception is expected and Format is not looked at.
  bool Unknown = false;
};

void PrintTo(const TDetectCase& c, std::ostream* os) { *os << c.Name; }

const TDetectCase DetectCases[] = {
    {"X264ByItsRowKeys", "#options: 64x48 fps=25/1\nin:0 out:0 type:I q:20.00 tex:1 mv:1 misc:1 imb:12 ;\n",
     TStatsFormat::X264},
    {"X265ByItsRowKeys", "#options: fps=25/1 input-res=64x48\nin:0 out:0 type:I q:20.00 icu:12.00 ;\n",
     TStatsFormat::X265},
    {"X264OptionsAlone", "#options: 64x48 fps=25/1 bframes=3\n", TStatsFormat::X264},
    {"X265OptionsAlone", "#options: fps=25/1 input-res=64x48\n", TStatsFormat::X265},
    {"FFmpegByItsFirstRow", "in:0 out:0 type:1 q:236 itex:1 ptex:0 mv:0 misc:1 hbits:8;\n", TStatsFormat::FFmpeg},
    {"XvidHeader", XvidHeader + "i 2 300 0 0 12736 1242\n", TStatsFormat::XviD},
    {"AnyTextIsXvidAsToday", "only one line", TStatsFormat::XviD},
    {"OptionsWithForeignRows", "#options: 64x48\nframe 0 size 1234\n", TStatsFormat::XviD, true},
    // No log's signature: the XviD reader has the last word, as it always had.
    {"EmptyFile", "", TStatsFormat::XviD},
    {"BinaryFile", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), TStatsFormat::XviD},
    {"ZeroByteInAnXvidHeader", std::string("# xvid") + '\0' + "\n\n\ni 2 300 0 0 12736 1242\n", TStatsFormat::XviD},
    // A byte-order mark in front of any format is skipped.
    {"X264AfterAByteOrderMark", "\xEF\xBB\xBF#options: 64x48 fps=25/1\nin:0 out:0 type:I q:20.00 tex:1 imb:12 ;\n",
     TStatsFormat::X264},
    {"X265AfterAByteOrderMark", "\xEF\xBB\xBF#options: fps=25/1 input-res=64x48\n", TStatsFormat::X265},
    {"FFmpegAfterAByteOrderMark", "\xEF\xBB\xBFin:0 out:0 type:1 q:236 itex:1 ptex:0 mv:0 misc:1 hbits:8;\n",
     TStatsFormat::FFmpeg},
    {"ForeignRowsAfterAByteOrderMark", "\xEF\xBB\xBF#options: 64x48\nframe 0 size 1234\n", TStatsFormat::XviD, true},
};

class StatsFormatDetection : public testing::TestWithParam<TDetectCase> {};

TEST_P(StatsFormatDetection, TellsTheFormatOrNamesTheFormatsUnderstood) {
  const TDetectCase& c = GetParam();
  if (c.Unknown) {
    try {
      DetectStatsFormat(c.Head);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      FAIL() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message, UnknownStatsFormatMessage);
    }
  } else {
    EXPECT_EQ(DetectStatsFormat(c.Head), c.Format);
  }
}

INSTANTIATE_TEST_SUITE_P(Heads, StatsFormatDetection, testing::ValuesIn(DetectCases),
                         [](const testing::TestParamInfo<TDetectCase>& info) { return std::string(info.param.Name); });

// An XviD file read through the format rule is read exactly as the XviD reader reads it.
TEST(StatsFormats, XvidFilesReadAsBefore) {
  for (const char* name : {"small.pass", "bframes.pass"}) {
    const std::string path = FixtureFile(name);
    std::vector<TFrameInfo> expected, frames;
    TStatsTotals expectedTotals, totals;
    ReadStatsRecords(path, expected, expectedTotals);
    TStatsLayout layout;
    layout.Lines = {7};
    ReadStatsFrames(path, frames, totals, layout);
    EXPECT_EQ(layout.Format, TStatsFormat::XviD);
    EXPECT_EQ(layout.HeaderLines, 3);
    EXPECT_EQ(layout.FrameRate, 0);
    EXPECT_FALSE(layout.FractionalQuant);
    EXPECT_TRUE(layout.Lines.empty());
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(FrameFields(frames[i]), FrameFields(expected[i])) << name << " frame " << i;
    EXPECT_EQ(totals.TotalSize, expectedTotals.TotalSize);
    EXPECT_EQ(totals.MaxFrameSize, expectedTotals.MaxFrameSize);
  }
}

// Columns into the record: sizes and header bytes from the bit counts, rounded to nearest with
// ties to even; quantizers and x265's fractional block counts likewise.
TEST(EncoderLogColumns, MapToTheRecordRounded) {
  TTempFolder folder;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(folder.Write("x264.log", "#options: 64x48 fps=30000/1001 timebase=1/30000\n"
                                         "in:0 out:0 type:I q:27.855 tex:100 mv:0 misc:12 imb:12 pmb:0 smb:0 d:- ref:;\n"
                                         "in:1 out:1 type:P q:-1.005 tex:7 mv:2 misc:3 imb:1 pmb:5 smb:6 d:- ref:0 ;\n"),
                frames, totals, layout);
  ASSERT_EQ(frames.size(), 2u);
  // The rate is the quotient of the fraction, about 29.97, and not a rounded decimal.
  EXPECT_EQ(layout.FrameRate, 30000.0L / 1001);
  EXPECT_TRUE(layout.Lines.empty());
  EXPECT_EQ(frames[0].FrameType, 'I');
  EXPECT_EQ(frames[0].QuantHundredths, 2786);  // 27.855: the tie goes to the even 27.86
  EXPECT_EQ(frames[0].Quant, 28);
  // The length is tex, mv and misc together, 100 + 0 + 12 bits; the header bytes below leave tex
  // out.
  EXPECT_EQ(frames[0].Length, 14);  // 112 bits
  EXPECT_EQ(frames[0].HLength, 2);  // 12 bits: 1.5 bytes, to the even 2
  // -100.5 hundredths is a tie as well and goes to the even -100, not away from zero to -101.
  EXPECT_EQ(frames[1].QuantHundredths, -100);
  EXPECT_EQ(frames[1].Quant, -1);
  // 7 + 2 + 3 bits are 1.5 bytes, which go to the even 2. The total below is then 14 + 2.
  EXPECT_EQ(frames[1].Length, 2);  // 12 bits
  EXPECT_EQ((std::vector<int32_t>{frames[1].KBlocks, frames[1].MBlocks, frames[1].UBlocks}),
            (std::vector<int32_t>{1, 5, 6}));
  EXPECT_EQ(totals.TotalSize, 16);

  ReadStatsFrames(folder.Write("x265.log", "#options: fps=25/1 input-res=64x48\n"
                                         "in:0 out:0 type:I q:30.00 q-aq:27.00 tex:4 mv:0 misc:0 icu:10.50 pcu:1.50 scu:0.00 sc:0 ;\n"),
                frames, totals, layout);
  // The two records of the log before are gone, although the same vector is passed.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(layout.Format, TStatsFormat::X265);
  EXPECT_EQ(frames[0].QuantHundredths, 3000);  // q, not q-aq
  EXPECT_EQ(frames[0].Length, 0);              // 4 bits: half a byte, to the even 0
  // Both counts are ties: 10.50 goes down to the even 10 and 1.50 up to the even 2.
  EXPECT_EQ(frames[0].KBlocks, 10);
  EXPECT_EQ(frames[0].MBlocks, 2);

  ReadStatsFrames(folder.Write("ff.log", "in:0 out:0 type:1 q:415 itex:80 ptex:0 mv:0 misc:8 fcode:1 bcode:1 "
                                       "mc-var:0 var:9 icount:12 skipcount:0 hbits:16;\n"
                                       "in:1 out:1 type:4 q:236 itex:0 ptex:8 mv:8 misc:0 fcode:1 bcode:1 "
                                       "mc-var:0 var:9 icount:2 skipcount:7 hbits:8;\n"),
                frames, totals, layout);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(layout.Format, TStatsFormat::FFmpeg);
  EXPECT_EQ(layout.HeaderLines, 0);
  EXPECT_EQ(layout.FrameRate, 0);
  EXPECT_EQ(frames[0].QuantHundredths, 352);  // 415 / 118 = 3.517
  EXPECT_EQ(frames[0].Quant, 4);
  EXPECT_EQ(frames[0].Length, 13);  // 104 bits with the header bits
  // Only hbits counts here: 16 bits are 2 bytes, while adding the 8 bits of misc would give 3.
  EXPECT_EQ(frames[0].HLength, 2);
  EXPECT_EQ(frames[1].FrameType, 'S');
  EXPECT_EQ(frames[1].QuantHundredths, 200);
  // The inter blocks are the picture's blocks (an intra frame's count) less intra and skipped.
  EXPECT_EQ((std::vector<int32_t>{frames[1].KBlocks, frames[1].MBlocks, frames[1].UBlocks}),
            (std::vector<int32_t>{2, 3, 7}));
  EXPECT_TRUE(layout.HasInterBlocks);
}

// Message is compared in full. Its line numbers count from 1 and include the options line.
struct TBadLogCase {
  const char* Name;
  std::string Text;
  const char* Message;
  std::vector<int32_t> KeptLengths;  // the frames kept, in display order
};

void PrintTo(const TBadLogCase& c, std::ostream* os) { *os << c.Name; }

const std::string O = "#options: 64x48 fps=25/1\n";
std::string Row(int in, int out, char type, int bytes) {
  return "in:" + std::to_string(in) + " out:" + std::to_string(out) + " type:" + type +
         " dur:2 cpbdur:2 q:20.00 aq:18.00 tex:" + std::to_string(bytes * 8) +
         " mv:0 misc:0 imb:1 pmb:2 smb:3 d:- ref:0 ;\n";
}
// A row of FFmpeg's current form (no skipcount).
std::string FFmpegRow(int in, int out, int type, int bytes) {
  return "in:" + std::to_string(in) + " out:" + std::to_string(out) + " type:" + std::to_string(type) +
         " q:236 itex:" + std::to_string(bytes * 8) +
         " ptex:0 mv:0 misc:0 fcode:1 bcode:1 mc-var:0 var:0 icount:300 hbits:0;\n";
}
// Coding order I0 P3 B1 b2: the first two display frames are whole after the third row.
const std::string Gop = Row(0, 0, 'I', 10) + Row(3, 1, 'P', 13) + Row(1, 2, 'B', 11) + Row(2, 3, 'b', 12);

const TBadLogCase BadLogCases[] = {
    {"CutInTheMiddleOfARow", O + Row(0, 0, 'I', 10) + Row(2, 1, 'P', 12) + "in:1 out:2 type:b q:2",
     "Line 4 of the x264 log: the row is cut short", {10}},
    {"RowWithoutItsEnd", O + Row(0, 0, 'I', 10) + "in:1 out:1 type:P q:20.00 tex:8 mv:0 misc:0 imb:1 pmb:2 smb:3\n",
     "Line 3 of the x264 log: the row does not end with \";\"", {10}},
    {"KeyMissing", O + Row(0, 0, 'I', 10) + "in:1 out:1 type:P q:20.00 tex:8 misc:0 imb:1 pmb:2 smb:3 ;\n",
     "Line 3 of the x264 log: the key \"mv\" is missing", {10}},
    {"NumberThatDoesNotParse", O + Row(0, 0, 'I', 10) + "in:1 out:1 type:P q:20.00 tex:8x mv:0 misc:0 imb:1 pmb:2 smb:3 ;\n",
     "Line 3 of the x264 log: the value \"8x\" of \"tex\" is not a number", {10}},
    // Twenty digits, in a row after the first, where the learned layout reads them.
    {"NumberTooLong", O + Row(0, 0, 'I', 10) + "in:1 out:1 type:P dur:2 cpbdur:2 q:20.00 aq:18.00 tex:77777777777777777777 mv:0 misc:0 imb:1 pmb:2 smb:3 d:- ref:0 ;\n",
     "Line 3 of the x264 log: the value \"77777777777777777777\" of \"tex\" is not a number", {10}},
    // Nineteen digits, where the learned layout reads them: once an overflow in the reading.
    {"NumberOfNineteenDigits", ReadBytes(TestDataFile("log_19_digits.log")),
     "Line 2 of the FFmpeg log: the value \"9999999999999999999\" of \"in\" is not a number", {2}},
    {"DecimalThatDoesNotParse", O + "in:0 out:0 type:I q:2e1 tex:8 mv:0 misc:0 imb:1 pmb:2 smb:3 ;\n",
     "Line 2 of the x264 log: the value \"2e1\" of \"q\" is not a number", {}},
    {"UnknownFrameType", O + Row(0, 0, 'I', 10) + Row(1, 1, 'X', 11),
     "Line 3 of the x264 log: the frame type \"X\" is not known", {10}},
    {"QuantizerOutOfRange", O + "in:0 out:0 type:I q:400.00 tex:8 mv:0 misc:0 imb:1 pmb:2 smb:3 ;\n",
     "Line 2 of the x264 log: the value of \"q\" is out of range", {}},
    {"SizeOutOfRange", O + Row(0, 0, 'I', 10) + "in:1 out:1 type:P q:20.00 tex:17179869184 mv:0 misc:0 imb:1 pmb:2 smb:3 ;\n",
     "Line 3 of the x264 log: the value of \"tex\" is out of range", {10}},
    {"OptionsLineAlone", O, "Line 1 of the x264 log: no frame rows follow the options line", {}},
    {"DisplayNumberRepeated", O + Gop + Row(2, 4, 'P', 14),
     "Line 6 of the x264 log: frame 2 appears a second time (first on line 5)", {10, 11, 12, 13}},
    {"DisplayNumberNegative", O + Row(0, 0, 'I', 10) + Row(-1, 1, 'P', 11),
     "Line 3 of the x264 log: the frame number -1 is out of range", {10}},
    {"DisplayNumberFarAhead", O + Row(0, 0, 'I', 10) + Row(5000, 1, 'P', 11),
     "Line 3 of the x264 log: the frame number 5000 is out of range", {10}},
    // Cut at a row end: the coding numbers run on to the last row, so the rows after it were
    // never written.
    {"CutAtARowEnd", O + Row(0, 0, 'I', 10) + Row(3, 1, 'P', 13) + Row(1, 2, 'b', 11),
     "The log ends before frame 2; it may be cut short", {10, 11}},
    {"FFmpegCutAtARowEnd", FFmpegRow(0, 0, 1, 10) + FFmpegRow(3, 1, 2, 13) + FFmpegRow(1, 2, 3, 11),
     "The log ends before frame 2; it may be cut short", {10, 11}},
    // One row lost inside: the coding numbers skip one between the rows around it.
    {"RowMissingInCodingOrder", O + Row(0, 0, 'I', 10) + Row(3, 1, 'P', 13) + Row(2, 3, 'b', 12) + Row(4, 4, 'P', 14),
     "Frame 1 is missing (between lines 3 and 4)", {10}},
    {"RowMissingInDisplayOrder",
     O + Row(0, 0, 'I', 10) + Row(1, 1, 'P', 11) + Row(3, 3, 'P', 13) + Row(4, 4, 'P', 14),
     "Frame 2 is missing (between lines 3 and 4)", {10, 11}},
    {"FFmpegRowMissing", FFmpegRow(0, 0, 1, 10) + FFmpegRow(1, 1, 2, 11) + FFmpegRow(3, 3, 2, 13),
     "Frame 2 is missing (between lines 2 and 3)", {10, 11}},
    {"FrameRowsThenGarbage", O + Gop + "garbage\n", "Line 6 of the x264 log: the row does not end with \";\"",
     {10, 11, 12, 13}},
    {"FFmpegRowCut", "in:0 out:0 type:1 q:236 itex:80 ptex:0 mv:0 misc:0 icount:1 skipcount:0 hbits:0;\nin:1 out:1 ty",
     "Line 2 of the FFmpeg log: the row is cut short", {10}},
    {"X265KeyMissing", "#options: input-res=64x48\nin:0 out:0 type:I q:20.00 tex:80 mv:0 misc:0 icu:1.00 pcu:0.00 ;\n",
     "Line 2 of the x265 log: the key \"scu\" is missing", {}},
};

class BadEncoderLogs : public testing::TestWithParam<TBadLogCase> {};

TEST_P(BadEncoderLogs, FailWithTheLineAndKeepTheFramesBefore) {
  const TBadLogCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder.Write("case.log", c.Text);
  // Three records and totals of 77 are put in beforehand, so anything the failing read leaves
  // untouched shows up in the checks below.
  std::vector<TFrameInfo> frames(3);
  TStatsTotals totals{77, 77};
  TStatsLayout layout;
  try {
    ReadStatsFrames(path, frames, totals, layout);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    // The code is the same for every broken log; only the message tells the cases apart.
    EXPECT_EQ(e.ErrorCode, 106);
    EXPECT_EQ(e.Message, c.Message);
  }
  std::vector<int32_t> lengths;
  int64_t total = 0;
  for (const TFrameInfo& f : frames) {
    lengths.push_back(f.Length);
    total += f.Length;
  }
  EXPECT_EQ(lengths, c.KeptLengths);
  // The totals cover the kept frames only: for lengths 10 and 11 the sum is 21, without the frame
  // that was dropped.
  EXPECT_EQ(totals.TotalSize, total);
  // The largest size never goes below 1, so a log that fails on its first row reports 1 and not 0.
  EXPECT_EQ(totals.MaxFrameSize, std::max(1, lengths.empty() ? 1 : *std::max_element(lengths.begin(), lengths.end())));
  // Lines of the frames kept, for the listing.
  for (int32_t i = 0; i < static_cast<int32_t>(frames.size()); ++i)
    EXPECT_LT(layout.LineOfFrame(i), static_cast<int32_t>(Lines(c.Text).size()));
  EXPECT_EQ(ReadBytes(path), c.Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadEncoderLogs, testing::ValuesIn(BadLogCases),
                         [](const testing::TestParamInfo<TBadLogCase>& info) { return std::string(info.param.Name); });

// A file that begins as a log but whose rows are of no log: the message names the formats
// understood, and nothing of an earlier file stays.
TEST(UnknownStatsFiles, NameTheFormatsUnderstood) {
  TTempFolder folder;
  for (const std::string& text : {std::string("#options: 64x48\nframe 0 size 1234\n"),
                                  std::string("\xEF\xBB\xBF#options: fps=25/1\n{\"frames\": [1, 2]}\n")}) {
    std::vector<TFrameInfo> frames(2);
    TStatsTotals totals{5, 5};
    TStatsLayout layout;
    try {
      ReadStatsFrames(folder.Write("case.log", text), frames, totals, layout);
      ADD_FAILURE() << "no error for " << text.substr(0, 20);
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message, UnknownStatsFormatMessage) << text.substr(0, 20);
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(totals.TotalSize, 0);
  }
}

struct TXvidCase {
  const char* Name;
  std::string Text;
};

void PrintTo(const TXvidCase& c, std::ostream* os) { *os << c.Name; }

const TXvidCase XvidCases[] = {
    {"Records", XvidHeader + "i 2 300 0 0 12736 1242\np 4 10 200 90 4297 12\n"},
    {"FirstRecordBeginsWithABlank", XvidHeader + " i 2 300 0 0 12736 1242\n"},
    {"FirstRecordIsAnEmptyLine", XvidHeader + "\ni 2 300 0 0 12736 1242\n"},
    {"ZeroByteInAHeaderLine", std::string("# xvid") + '\0' + "\n\n\ni 2 300 0 0 12736 1242\n"},
    {"ZeroByteInARecord", XvidHeader + "i 2 300 0 0 12736 1242\np 4 10" + '\0' + " 200 90 4297 12\n"},
    {"RowThatFails", XvidHeader + "p 1 2 3 4 1.5 6\n"},
    {"SecondRowThatFails", XvidHeader + "i 2 300 0 0 12736 1242\np x\n"},
    {"Empty", ""},
    {"OneLine", "only one line"},
    {"ArchiveBytes", "PK\x03\x04 not text\nsecond\nthird\nfourth line\n"},
    {"Json", "{\n  \"frames\": [\n    1,\n    2\n  ]\n}\n"},
    {"ByteOrderMarkInTheHeader", "\xEF\xBB\xBF" + XvidHeader + "i 2 300 0 0 12736 1242\n"},
};

class XvidFiles : public testing::TestWithParam<TXvidCase> {};

struct TReadResult {
  std::vector<TFrameInfo> Frames;
  TStatsTotals Totals;
  int Code = 0;
  std::string Message;
};

template <class TRead>
TReadResult ReadWith(TRead&& read) {
  TReadResult r;
  try {
    read(r.Frames, r.Totals);
  } catch (const EInOutError& e) {
    r.Code = e.ErrorCode;
    r.Message = e.Message;
  }
  return r;
}

// Everything without a log's signature goes to the XviD reader and reads exactly as that
// reader reads it alone: the frames, the totals, the error.
TEST_P(XvidFiles, ReadExactlyAsTheXvidReaderReadsThem) {
  TTempFolder folder;
  const std::string path = folder.Write("case.pass", GetParam().Text);
  const TReadResult alone = ReadWith([&](auto& frames, auto& totals) { ReadStatsRecords(path, frames, totals); });
  TStatsLayout layout;
  layout.Format = TStatsFormat::X264;
  const TReadResult read = ReadWith([&](auto& frames, auto& totals) { ReadStatsFrames(path, frames, totals, layout); });
  EXPECT_EQ(layout.Format, TStatsFormat::XviD);
  EXPECT_EQ(read.Code, alone.Code);
  EXPECT_EQ(read.Message, alone.Message);
  ASSERT_EQ(read.Frames.size(), alone.Frames.size());
  for (size_t i = 0; i < read.Frames.size(); ++i) EXPECT_EQ(FrameFields(read.Frames[i]), FrameFields(alone.Frames[i])) << i;
  EXPECT_EQ(read.Totals.TotalSize, alone.Totals.TotalSize);
  EXPECT_EQ(read.Totals.MaxFrameSize, alone.Totals.MaxFrameSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, XvidFiles, testing::ValuesIn(XvidCases),
                         [](const testing::TestParamInfo<TXvidCase>& info) { return std::string(info.param.Name); });

// The cases the XviD reader has always reported its own way keep their message, and the
// binary file of the test data too.
TEST(UnknownStatsFiles, XvidRowsThatFailKeepTheirMessage) {
  TTempFolder folder;
  for (const std::string& text : {XvidHeader + "p 1 2 3 4 1.5 6\n", XvidHeader + "i 2 300 0 0 12736 1242\np x\n",
                                  XvidHeader + " i 2 300 0 0 12736 1242\n", XvidHeader + "\ni 2 300 0 0 12736 1242\n",
                                  ReadBytes(TestDataFile("stats-binary.pass"))}) {
    std::vector<TFrameInfo> frames;
    TStatsTotals totals;
    TStatsLayout layout;
    try {
      ReadStatsFrames(folder.Write("case.pass", text), frames, totals, layout);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message, "Invalid numeric input");
    }
  }
}

// An FFmpeg log without an intra frame does not tell its picture's blocks: no inter count.
TEST(EncoderLogColumns, FFmpegWithoutAnIntraFrameHasNoInterBlocks) {
  TTempFolder folder;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(folder.Write("p.log", "in:0 out:0 type:2 q:236 itex:0 ptex:8 mv:0 misc:0 icount:2 skipcount:7 hbits:0;\n"),
                frames, totals, layout);
  ASSERT_EQ(frames.size(), 1u);
  // The flag tells an unknown count from a real one: icount 2 and skipcount 7 are known, but the
  // picture's total they would be taken from is not, so the inter count stays 0.
  EXPECT_FALSE(layout.HasInterBlocks);
  EXPECT_EQ(frames[0].MBlocks, 0);
}

// FFmpeg's current rows end "icount:%d hbits:%d;": without skipcount the skipped blocks are
// not told, and so neither are the inter blocks; everything else reads as before.
TEST(EncoderLogColumns, FFmpegRowsWithoutSkipcount) {
  TTempFolder folder;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(folder.Write("ff.log", "in:0 out:0 type:1 q:415 itex:80 ptex:0 mv:0 misc:8 fcode:1 bcode:1 "
                                         "mc-var:0 var:9 icount:12 hbits:16;\n"
                                         "in:1 out:1 type:2 q:236 itex:0 ptex:8 mv:8 misc:0 fcode:1 bcode:1 "
                                         "mc-var:0 var:9 icount:2 hbits:8;\n"),
                  frames, totals, layout);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(layout.Format, TStatsFormat::FFmpeg);
  EXPECT_FALSE(layout.HasSkippedBlocks);
  EXPECT_FALSE(layout.HasInterBlocks);
  EXPECT_EQ(frames[0].QuantHundredths, 352);
  EXPECT_EQ(frames[0].Length, 13);
  EXPECT_EQ(frames[0].HLength, 2);
  EXPECT_EQ(frames[1].FrameType, 'P');
  EXPECT_EQ(frames[1].Length, 3);  // 24 bits
  EXPECT_EQ((std::vector<int32_t>{frames[1].KBlocks, frames[1].MBlocks, frames[1].UBlocks}),
            (std::vector<int32_t>{2, 0, 0}));
  EXPECT_EQ(totals.TotalSize, 16);
}

// A real log turned into the current form (skipcount taken out of every row) reads as the
// real one, less the skipped and inter blocks.
TEST(EncoderLogColumns, FFmpegCurrentFormOfARealLog) {
  for (const char* name : {"log_mpeg4_bf", "log_mpeg4"}) {
    const std::string old = FixtureFile(std::string(name) + "-0.log");
    const std::string current = FixtureFile(std::string(name) + "-current.log");
    ASSERT_EQ(ReadBytes(current).find("skipcount"), std::string::npos) << current;
    ASSERT_NE(ReadBytes(current).find(" icount:"), std::string::npos) << current;
    std::vector<TFrameInfo> before, now;
    TStatsTotals beforeTotals, nowTotals;
    TStatsLayout beforeLayout, nowLayout;
    ReadStatsFrames(old, before, beforeTotals, beforeLayout);
    ReadStatsFrames(current, now, nowTotals, nowLayout);
    EXPECT_FALSE(nowLayout.HasSkippedBlocks);
    EXPECT_FALSE(nowLayout.HasInterBlocks);
    EXPECT_EQ(nowLayout.Lines, beforeLayout.Lines);
    EXPECT_EQ(nowTotals.TotalSize, beforeTotals.TotalSize);
    ASSERT_EQ(now.size(), before.size());
    for (TFrameInfo& f : before) f.MBlocks = f.UBlocks = 0;
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(FrameFields(now[i]), FrameFields(before[i])) << name << " " << i;
  }
}

// A byte-order mark in front of a log or an XviD file changes nothing that is read.
TEST(StatsFormats, AByteOrderMarkIsSkipped) {
  TTempFolder folder;
  for (const char* name : {"log_x264-0.log", "log_x265.log", "log_mpeg4_bf-0.log", "small.pass"}) {
    const std::string bytes = ReadBytes(FixtureFile(name));
    ASSERT_FALSE(bytes.empty()) << name;
    std::vector<TFrameInfo> plain, marked;
    TStatsTotals plainTotals, markedTotals;
    TStatsLayout plainLayout, markedLayout;
    ReadStatsFrames(folder.Write("plain", bytes), plain, plainTotals, plainLayout);
    ReadStatsFrames(folder.Write("marked", "\xEF\xBB\xBF" + bytes), marked, markedTotals, markedLayout);
    EXPECT_EQ(markedLayout.Format, plainLayout.Format) << name;
    EXPECT_EQ(markedLayout.FrameRate, plainLayout.FrameRate) << name;
    EXPECT_EQ(markedLayout.Lines, plainLayout.Lines) << name;
    EXPECT_EQ(markedTotals.TotalSize, plainTotals.TotalSize) << name;
    EXPECT_TRUE(SameFrames(marked, plain)) << name;
  }
}

}  // namespace

namespace {

// A read that failed stands after the bytes it left: the rows before it are kept and its error
// is raised, not a complaint about the row it cut.
TEST(EncoderLogReads, AFailedReadIsRaisedAfterTheRowsBeforeIt) {
  const TStatsReadError readError{131, "I/O error 131"};
  // Read from a complete file, this last row would be reported as cut short. The read error has to
  // take precedence.
  const std::string cut = O + Gop + "in:4 out:4 ty";
  // The empty text stands for a read that failed before it gave a single byte.
  for (const std::string& bytes : {cut, std::string()}) {
    std::vector<TFrameInfo> frames(2);
    TStatsTotals totals;
    TStatsLayout layout;
    try {
      ReadStatsFrames(TStatsText{bytes, readError}, frames, totals, layout);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, 131);
      EXPECT_EQ(e.Message, "I/O error 131");
    }
    // With no bytes at all the two records passed in are left alone. With Gop's rows read, its
    // four frames replace them.
    EXPECT_EQ(frames.size(), bytes.empty() ? 2u : 4u);
    if (!bytes.empty()) {
      EXPECT_EQ(totals.TotalSize, 10 + 11 + 12 + 13);
    }
  }
}

}  // namespace
