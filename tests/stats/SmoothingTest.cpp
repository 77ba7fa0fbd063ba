// The Gaussian smoothing pass and its progress events.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "stats/StatsFile.h"

namespace {

std::vector<TFrameInfo> FramesOfLengths(const std::vector<int32_t>& lengths) {
  std::vector<TFrameInfo> frames(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i) frames[i].Length = lengths[i];
  return frames;
}

std::vector<int32_t> Smoothed(std::vector<TFrameInfo> frames) {
  SmoothFrameLengths(frames, nullptr);
  std::vector<int32_t> result;
  for (const TFrameInfo& f : frames) result.push_back(f.FilteredLength);
  return result;
}

TEST(Gaussian, IsTheNormalDensity) {
  EXPECT_NEAR(Gaussian(0, 0, 1), 0.398942280401432678L, 1e-18L);
  EXPECT_NEAR(Gaussian(3, 1, 2), std::exp(-0.5L) / (2 * std::sqrt(2 * 3.14159265358979323846L)), 1e-18L);
  // Over the ±15 window of sigma 5: the edge weighs about 1.1 % of the centre, the window 12.5093 centres.
  EXPECT_NEAR(Gaussian(15, 0, 5) / Gaussian(0, 0, 5), std::exp(-4.5L), 1e-18L);
  Extended sum = 0;
  for (int j = -15; j <= 15; ++j) sum += Gaussian(j, 0, 5);
  EXPECT_NEAR(sum / Gaussian(0, 0, 5), 12.5093L, 5e-5L);
}

struct TSmoothCase {
  const char* Name;
  std::vector<int32_t> Lengths;
  std::vector<std::pair<size_t, int32_t>> Expected;  // frame, smoothed value
};

void PrintTo(const TSmoothCase& c, std::ostream* os) { *os << c.Name; }

std::vector<int32_t> Spike() {
  std::vector<int32_t> lengths(31, 0);
  lengths[15] = 3100;
  return lengths;
}

const TSmoothCase SmoothCases[] = {
    {"TwoFrames", {100, 200}, {{0, 150}, {1, 150}}},
    {"SpikeBetweenFifteenZerosEachSide", Spike(), {{15, 248}, {0, 5}, {30, 5}, {14, 243}, {16, 243}}},
    {"OneFrame", {777}, {{0, 777}}},
    {"OneFrameOfZero", {0}, {{0, 0}}},
    {"ConstantStaysConstant",
     std::vector<int32_t>(100, 4321),
     {{0, 4321}, {15, 4321}, {50, 4321}, {99, 4321}}},
    {"LargestLengthsDoNotOverflow", std::vector<int32_t>(40, INT32_MAX), {{0, INT32_MAX}, {20, INT32_MAX}}},
};

class SmoothingExamples : public testing::TestWithParam<TSmoothCase> {};

TEST_P(SmoothingExamples, GiveTheWeightedMeans) {
  const std::vector<int32_t> smoothed = Smoothed(FramesOfLengths(GetParam().Lengths));
  for (const auto& [frame, value] : GetParam().Expected)
    EXPECT_EQ(smoothed.at(frame), value) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Lengths, SmoothingExamples, testing::ValuesIn(SmoothCases),
                         [](const testing::TestParamInfo<TSmoothCase>& info) {
                           return std::string(info.param.Name);
                         });

// The pass against the plain definition: for every frame, the weights of the offsets that lie
// in the file, taken in ascending order, summed in extended precision, rounded ties to even.
TEST(Smoothing, MatchesTheDefinitionForEveryFrameCount) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int32_t> length(0, 200000);
  for (int count : {1, 2, 3, 15, 16, 30, 31, 32, 33, 34, 35, 61, 62, 63, 1000}) {
    std::vector<int32_t> lengths(count);
    for (int32_t& l : lengths) l = length(random);
    const std::vector<int32_t> smoothed = Smoothed(FramesOfLengths(lengths));
    for (int i = 0; i < count; ++i) {
      Extended sum = 0, weightSum = 0;
      for (int j = std::max(-15, -i); j <= std::min(15, count - 1 - i); ++j) {
        const Extended w = Gaussian(j, 0, 5);
        sum += lengths[i + j] * w;
        weightSum += w;
      }
      ASSERT_EQ(smoothed[i], static_cast<int32_t>(std::nearbyint(sum / weightSum)))
          << "count " << count << " frame " << i;
    }
  }
}

// In the middle of a file the pass takes the mean in double precision first and sums again in
// extended precision only when the mean lies near a half; such means must still round as the
// definition says. Frame 20 of 41 with a at its centre and b next to it, zeros elsewhere.
TEST(Smoothing, MeansNearAHalfRoundAsTheDefinitionSays) {
  std::vector<Extended> w;
  Extended weightSum = 0;
  for (int j = -15; j <= 15; ++j) {
    w.push_back(Gaussian(j, 0, 5));
    weightSum += w.back();
  }
  int found = 0;
  for (int32_t a = 1; a < 20000 && found < 20; ++a) {
    for (int32_t b = 0; b < 40 && found < 20; ++b) {
      const Extended mean = (Extended{0} + a * w[15] + b * w[16]) / weightSum;
      if (std::fabs(mean - std::floor(mean) - 0.5L) > 2e-5L) continue;
      ++found;
      std::vector<int32_t> lengths(41, 0);
      lengths[20] = a;
      lengths[21] = b;
      EXPECT_EQ(Smoothed(FramesOfLengths(lengths))[20], static_cast<int32_t>(std::nearbyint(mean)))
          << "a " << a << " b " << b;
    }
  }
  EXPECT_GT(found, 0);
}

struct TProgressCase {
  const char* Name;
  int Frames;
  std::vector<int> Percents;
};

void PrintTo(const TProgressCase& c, std::ostream* os) { *os << c.Name; }

std::vector<int> Range(int first, int last, int step) {
  std::vector<int> values;
  for (int v = first; v <= last; v += step) values.push_back(v);
  return values;
}

const TProgressCase ProgressCases[] = {
    {"NoFrames", 0, {}},
    {"OneFrame", 1, {0}},
    {"ThreeFrames", 3, {0, 33, 66}},
    {"TenFrames", 10, Range(0, 90, 10)},
    {"HundredFrames", 100, Range(0, 99, 1)},
    {"ThousandFrames", 1000, Range(0, 99, 1)},
    {"ThousandAndOneFrames", 1001, Range(0, 99, 1)},
    {"HundredFiftyFrames", 150, Range(0, 99, 1)},
    {"SeventyFrames", 70, {0,  1,  2,  4,  5,  7,  8,  10, 11, 12, 14, 15, 17, 18, 20, 21, 22, 24,
                           25, 27, 28, 30, 31, 32, 34, 35, 37, 38, 40, 41, 42, 44, 45, 47, 48, 50,
                           51, 52, 54, 55, 57, 58, 60, 61, 62, 64, 65, 67, 68, 70, 71, 72, 74, 75,
                           77, 78, 80, 81, 82, 84, 85, 87, 88, 90, 91, 92, 94, 95, 97, 98}},
};

class SmoothingProgress : public testing::TestWithParam<TProgressCase> {};

// Each percentage once, 0 first; when it fires, exactly the frames before its first frame are
// smoothed (every length is positive, so a smoothed frame is not 0).
TEST_P(SmoothingProgress, FiresEachPercentOnceBeforeItsFirstFrame) {
  const int count = GetParam().Frames;
  std::vector<TFrameInfo> frames = FramesOfLengths(std::vector<int32_t>(count, 1000));
  std::vector<int> percents;
  SmoothFrameLengths(frames, [&](int percent) {
    percents.push_back(percent);
    int smoothedSoFar = 0;
    while (smoothedSoFar < count && frames[smoothedSoFar].FilteredLength != 0) ++smoothedSoFar;
    for (int i = smoothedSoFar; i < count; ++i) ASSERT_EQ(frames[i].FilteredLength, 0);
    const int firstFrameOfPercent = (percent * count + 99) / 100;
    EXPECT_EQ(smoothedSoFar, firstFrameOfPercent) << "at " << percent << " %";
  });
  EXPECT_EQ(percents, GetParam().Percents);
  for (const TFrameInfo& f : frames) EXPECT_EQ(f.FilteredLength, 1000);
}

INSTANTIATE_TEST_SUITE_P(Counts, SmoothingProgress, testing::ValuesIn(ProgressCases),
                         [](const testing::TestParamInfo<TProgressCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
