// The second around a frame, as the CSV's kbps_1s and the bitrate line take it: one rule at
// both ends of the file.

#include <gtest/gtest.h>

#include <vector>

#include "stats/FrameExport.h"

namespace {

struct TWindowCase {
  const char* Name;
  int32_t Count;  // frames of the file, frame i of i + 1 bytes
  int32_t Frame;
  int64_t From, To;  // the window expected
};

void PrintTo(const TWindowCase& c, std::ostream* os) { *os << c.Name; }

// At 25 fps: 25 frames from 12 before the frame.
const TWindowCase WindowCases[] = {
    {"FirstFrame", 375, 0, 0, 25},        {"HeldAtTheStart", 375, 12, 0, 25},
    {"FirstCentred", 375, 13, 1, 26},     {"Middle", 375, 200, 188, 213},
    {"LastCentred", 375, 362, 350, 375},  {"HeldAtTheEnd", 375, 363, 350, 375},
    {"LastFrame", 375, 374, 350, 375},    {"ExactlyOneWindow", 25, 24, 0, 25},
    {"ShorterThanAWindow", 10, 9, 0, 10}, {"OneFrame", 1, 0, 0, 1},
};

class SurroundingSecond : public testing::TestWithParam<TWindowCase> {};

TEST_P(SurroundingSecond, IsHeldInsideTheFileAtBothEnds) {
  const TWindowCase& c = GetParam();
  const TFrameWindow window = SurroundingWindow(c.Frame, c.Count, 25);
  EXPECT_EQ(window.From, c.From);
  EXPECT_EQ(window.To, c.To);

  std::vector<TFrameInfo> frames(static_cast<size_t>(c.Count));
  for (int32_t i = 0; i < c.Count; ++i) frames[static_cast<size_t>(i)].Length = i + 1;
  int64_t sum = 0;
  for (int64_t f = c.From; f < c.To; ++f) sum += f + 1;
  TSurroundingSecond second(frames, 25);
  // Walked forward from the file's start, as the export walks it.
  double kbps = 0;
  for (int32_t f = 0; f <= c.Frame; ++f) kbps = second.KbpsAt(f);
  EXPECT_DOUBLE_EQ(kbps, static_cast<double>(sum) * 8 * 25 / static_cast<double>(c.To - c.From) / 1000);
}

INSTANTIATE_TEST_SUITE_P(Cases, SurroundingSecond, testing::ValuesIn(WindowCases),
                         [](const testing::TestParamInfo<TWindowCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
