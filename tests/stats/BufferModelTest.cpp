// The buffer model: the cap as --vbv and the options lines write it, the fill frame by frame
// in coding order with an underflow, and the keyframe intervals of a range.

#include <gtest/gtest.h>

#include "stats/BufferModel.h"
#include "stats/GopTable.h"
#include "stats/LogOptions.h"

namespace {

struct TVbvText {
  const char* Text;
  bool Valid;
  double Rate, Size, Initial;
};

class VbvTexts : public ::testing::TestWithParam<TVbvText> {};

TEST_P(VbvTexts, ReadAsTheCapOrRefused) {
  const std::optional<TVbvSettings> settings = ParseVbv(GetParam().Text);
  ASSERT_EQ(settings.has_value(), GetParam().Valid);
  if (!settings) return;
  EXPECT_EQ(settings->MaxKbps, GetParam().Rate);
  EXPECT_EQ(settings->BufferKbits, GetParam().Size);
  EXPECT_DOUBLE_EQ(settings->InitialKbits, GetParam().Initial);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VbvTexts,
    ::testing::Values(TVbvText{"4000:8000", true, 4000, 8000, 7200},
                      TVbvText{"4000:8000:1000", true, 4000, 8000, 1000},
                      TVbvText{"2.5:10:10", true, 2.5, 10, 10}, TVbvText{"4000", false, 0, 0, 0},
                      TVbvText{"4000:8000:9000", false, 0, 0, 0}, TVbvText{"4000:0", false, 0, 0, 0},
                      TVbvText{"4000:-1", false, 0, 0, 0}, TVbvText{"4000:8000:1:2", false, 0, 0, 0},
                      TVbvText{"4000:inf", false, 0, 0, 0}, TVbvText{"4000:", false, 0, 0, 0},
                      TVbvText{"a:b", false, 0, 0, 0}));

TEST(BufferModel, TheOptionsLineStatesTheCap) {
  const auto x264 =
      VbvFromOptions(TLogOptions::FromLine(" 320x240 fps=25/1 vbv_maxrate=400 vbv_bufsize=800 crf=23"));
  ASSERT_TRUE(x264);
  EXPECT_EQ(x264->MaxKbps, 400);
  EXPECT_EQ(x264->BufferKbits, 800);
  EXPECT_DOUBLE_EQ(x264->InitialKbits, 720);
  const auto x265 = VbvFromOptions(TLogOptions::FromLine(" vbv-maxrate=400 vbv-bufsize=800 vbv-init=0.5"));
  ASSERT_TRUE(x265);
  EXPECT_DOUBLE_EQ(x265->InitialKbits, 400);
  EXPECT_DOUBLE_EQ(
      VbvFromOptions(TLogOptions::FromLine(" vbv-maxrate=400 vbv-bufsize=800 vbv-init=300"))->InitialKbits,
      300);
  EXPECT_FALSE(VbvFromOptions(TLogOptions::FromLine(" vbv-maxrate=0 vbv-bufsize=0 vbv-init=0.9")));
  EXPECT_FALSE(VbvFromOptions(TLogOptions::FromLine(" bitrate=300")));
}

TFrameInfo Frame(char Type, int32_t Bytes, int32_t Quant = 20) {
  TFrameInfo f;
  f.FrameType = Type;
  f.Length = Bytes;
  f.Quant = Quant;
  return f;
}

TEST(BufferModel, FramesLeaveInCodingOrderAndAnUnderflowIsNamed) {
  // Display order I b P; coding order I P b (the rows' lines 3, 5, 4).
  const std::vector<TFrameInfo> frames{Frame('I', 10000), Frame('b', 1000), Frame('P', 5000)};
  TStatsLayout layout;
  layout.Lines = {3, 5, 4};
  const std::vector<int32_t> order = CodingOrder(layout, 3);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 1}));
  // 100 kbps at 10 fps: 10 kbits come in before each frame; the buffer holds 100, 90 at first.
  const TVbvTrace trace = TraceVbv(frames, order, TVbvSettings{100, 100, 90}, 10);
  EXPECT_FLOAT_EQ(trace.FillKbits[0], 90);
  EXPECT_FLOAT_EQ(trace.FillKbits[2], 20);   // 90 - 80 + 10
  EXPECT_FLOAT_EQ(trace.FillKbits[1], -10);  // 20 - 40 + 10: the P frame underflowed by 20 kbits
  EXPECT_EQ(trace.FirstUnderflow, 2);
  EXPECT_DOUBLE_EQ(trace.FirstDeficitBytes, 2500);
  EXPECT_EQ(trace.Underflows, 2);
  EXPECT_EQ(trace.LowestFrame, 2);
  EXPECT_DOUBLE_EQ(trace.LowestKbits, -20);
  const std::optional<TLowestFill> lowest = LowestFill(trace, frames, 0, 0);
  ASSERT_TRUE(lowest);
  EXPECT_DOUBLE_EQ(lowest->Kbits, 10);
  EXPECT_FALSE(LowestFill(trace, frames, 2, 1));
}

TEST(GopTable, IntervalsThatStartInTheRange) {
  const std::vector<TFrameInfo> frames{Frame('P', 100, 30), Frame('I', 900, 20), Frame('B', 50, 32),
                                       Frame('P', 200, 28), Frame('I', 800, 21), Frame('P', 300, 26)};
  const std::vector<TGopRow> all = KeyframeIntervals(frames, 0, 5);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Start, 0);  // frames before the first keyframe are an interval of their own
  EXPECT_EQ(all[0].Frames, 1);
  EXPECT_EQ(all[1].Start, 1);
  EXPECT_EQ(all[1].Frames, 3);
  EXPECT_EQ(all[1].Bytes, 1150);
  EXPECT_EQ(all[1].Count, (std::array<int32_t, FrameClassCount>{1, 1, 1, 0}));
  EXPECT_DOUBLE_EQ(all[1].AllQuantSum / all[1].Frames, 80.0 / 3);
  const std::vector<TGopRow> later = KeyframeIntervals(frames, 2, 4);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].Start, 4);
  EXPECT_EQ(later[0].Frames, 2);  // as long as it is in the file
  std::string csv;
  WriteGopsCsv(later, 25, [&](std::string_view text) { csv += text; });
  EXPECT_EQ(csv,
            "start,frames,seconds,bytes,kbps,i,p,b,mean_quantizer\r\n4,2,0.080,1100,110.00,1,1,0,23.50\r\n");
}

// The file's rows that start in a range are the range's own rows, for every range of a file that
// starts before its first keyframe (frames past either end included).
TEST(GopTable, TheFilesRowsThatStartInARangeAreItsRows) {
  const std::vector<TFrameInfo> frames{Frame('P', 100, 30), Frame('B', 40, 33),  Frame('I', 900, 20),
                                       Frame('P', 200, 28), Frame('B', 60, 31),  Frame('I', 800, 21),
                                       Frame('I', 700, 22), Frame('P', 300, 26), Frame('B', 50, 35)};
  const int32_t count = static_cast<int32_t>(frames.size());
  const std::vector<TGopRow> file = KeyframeIntervals(frames, 0, count - 1);
  ASSERT_EQ(file.size(), 4u);
  for (int32_t first = -1; first <= count; ++first)
    for (int32_t last = -1; last <= count; ++last) {
      const std::vector<TGopRow> expected = KeyframeIntervals(frames, first, last);
      const std::span<const TGopRow> rows = IntervalsStartingIn(file, first, last);
      ASSERT_EQ(rows.size(), expected.size()) << first << " ... " << last;
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Start, expected[i].Start);
        EXPECT_EQ(rows[i].Frames, expected[i].Frames);
        EXPECT_EQ(rows[i].Bytes, expected[i].Bytes);
        EXPECT_EQ(rows[i].Count, expected[i].Count);
        EXPECT_EQ(rows[i].QuantSum, expected[i].QuantSum);
        EXPECT_EQ(rows[i].AllQuantSum, expected[i].AllQuantSum);
      }
    }
}

}  // namespace
