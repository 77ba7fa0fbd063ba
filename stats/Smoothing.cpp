#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "stats/StatsFile.h"

namespace {

constexpr int32_t Radius = SmoothingRadius;
constexpr int32_t Width = 2 * Radius + 1;

// The weights depend only on the offset, so they are computed once per pass.
struct TWeights {
  std::array<Extended, Width> W;
  Extended FullSum;  // summed in ascending offset order, as every full window sums them
};

TWeights MakeWeights() {
  TWeights weights;
  weights.FullSum = 0;
  for (int32_t j = -Radius; j <= Radius; ++j) {
    weights.W[j + Radius] = Gaussian(j, 0, 5);
    weights.FullSum += weights.W[j + Radius];
  }
  return weights;
}

// Sum / WeightSum to the nearest integer, ties to even. lrint rounds in the current mode,
// which is to nearest even, and compiles to one instruction; nearbyint saves and restores the
// floating-point environment on every call, which costs more than the whole weighted sum.
inline int32_t RoundToLength(Extended value) { return static_cast<int32_t>(std::lrint(value)); }

// A frame near either end of the file: the window is cut and normalised by the weights used.
void SmoothCutWindow(std::vector<TFrameInfo>& frames, int32_t i, const TWeights& weights) {
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;
  Extended sum = 0;
  Extended weightSum = 0;
  for (int32_t j = std::max(-Radius, -i); j <= std::min(Radius, last - i); ++j) {
    const Extended w = weights.W[j + Radius];
    sum += frames[i + j].Length * w;
    weightSum += w;
  }
  frames[i].FilteredLength = RoundToLength(sum / weightSum);
}

// The sum of a full window taken exactly as the definition says: extended precision, term by
// term in ascending offset order.
Extended ExtendedFullSum(const TFrameInfo* base, const TWeights& weights) {
  Extended sum = 0;
  for (int32_t k = 0; k < Width; ++k) sum += base[k].Length * weights.W[k];
  return sum;
}

// Frames first ... end - 1, all with a full window. The means are first taken in double
// precision. Against the extended mean of the definition the double
// mean is off by less than 35 * 2^-53 of the largest length (under 1e-5 for any 32-bit
// length), so wherever it lies farther than NearHalf from a half both round alike; the rare
// means nearer a half are summed again in extended precision.
using TSmoothed = std::function<void(int32_t First, int32_t End)>;

void SmoothFullWindows(std::vector<TFrameInfo>& frames, int32_t first, int32_t end, const TWeights& weights,
                       const TSmoothed& smoothed) {
  constexpr double NearHalf = 1e-4;
  constexpr double RoundingMagic = 0x1.8p52;  // adding and subtracting it rounds to an integer, ties to even
  std::array<double, Width> w;
  for (int32_t k = 0; k < Width; ++k) w[k] = static_cast<double>(weights.W[k]);
  const double weightSum = static_cast<double>(weights.FullSum);
  TFrameInfo* const f = frames.data();
  const auto store = [&](int32_t i, double sum) {
    const double mean = sum / weightSum;
    const double rounded = (mean + RoundingMagic) - RoundingMagic;
    if (std::fabs(std::fabs(mean - rounded) - 0.5) > NearHalf)
      f[i].FilteredLength = static_cast<int32_t>(rounded);
    else
      f[i].FilteredLength = RoundToLength(ExtendedFullSum(f + i - Radius, weights) / weights.FullSum);
  };
  // Chunks of frames with their lengths converted to double once; eight sums side by side.
  constexpr int32_t Chunk = 2048;
  constexpr int32_t Lanes = 8;
  std::vector<double> lengths(Chunk + 2 * Radius);
  for (int32_t chunkFirst = first; chunkFirst < end; chunkFirst += Chunk) {
    const int32_t chunkEnd = std::min(end, chunkFirst + Chunk);
    const TFrameInfo* base = f + chunkFirst - Radius;
    for (int32_t k = 0; k < chunkEnd - chunkFirst + 2 * Radius; ++k) lengths[k] = base[k].Length;
    int32_t i = chunkFirst;
    for (; i + Lanes <= chunkEnd; i += Lanes) {
      // Four pairs of sums held in registers (a GCC and Clang vector type).
      using TPair = double __attribute__((vector_size(16)));
      TPair s0 = {}, s1 = {}, s2 = {}, s3 = {};
      const double* l = &lengths[i - chunkFirst];
      const auto pairAt = [](const double* p) {
        TPair pair;
        std::memcpy(&pair, p, sizeof pair);
        return pair;
      };
      for (int32_t k = 0; k < Width; ++k) {
        const TPair weight = {w[k], w[k]};
        s0 += pairAt(l + k) * weight;
        s1 += pairAt(l + k + 2) * weight;
        s2 += pairAt(l + k + 4) * weight;
        s3 += pairAt(l + k + 6) * weight;
      }
      const TPair sums[Lanes / 2] = {s0, s1, s2, s3};
      for (int32_t m = 0; m < Lanes; ++m) store(i + m, sums[m / 2][m % 2]);
    }
    for (; i < chunkEnd; ++i) {
      double sum = 0;
      const double* l = &lengths[i - chunkFirst];
      for (int32_t k = 0; k < Width; ++k) sum += l[k] * w[k];
      store(i, sum);
    }
    if (smoothed) smoothed(chunkFirst, chunkEnd);
  }
}

// Frames first ... end - 1 in ascending order.
void SmoothRange(std::vector<TFrameInfo>& frames, int32_t first, int32_t end, const TWeights& weights,
                 const TSmoothed& smoothed) {
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;
  // Full windows are those of frames Radius ... last - Radius.
  const int32_t fullFirst = std::clamp(Radius, first, end);
  const int32_t fullEnd = std::clamp(last - Radius + 1, fullFirst, end);
  for (int32_t i = first; i < fullFirst; ++i) SmoothCutWindow(frames, i, weights);
  if (smoothed && first < fullFirst) smoothed(first, fullFirst);
  SmoothFullWindows(frames, fullFirst, fullEnd, weights, smoothed);
  for (int32_t i = fullEnd; i < end; ++i) SmoothCutWindow(frames, i, weights);
  if (smoothed && fullEnd < end) smoothed(fullEnd, end);
}

}  // namespace

void SmoothFrameLengths(std::vector<TFrameInfo>& frames, const std::function<void(int)>& progress,
                        const TSmoothed& smoothed) {
  const int64_t count = static_cast<int64_t>(frames.size());
  if (count == 0) return;
  const TWeights weights = MakeWeights();
  if (!progress) {
    SmoothRange(frames, 0, static_cast<int32_t>(count), weights, smoothed);
    return;
  }
  // The percentage i * 100 div count changes only at a few frames; smooth the runs between
  // them, firing each new value before its first frame is smoothed.
  int64_t i = 0;
  while (i < count) {
    const int64_t percent = i * 100 / count;
    progress(static_cast<int>(percent));
    // The first frame whose percentage is above this one.
    const int64_t next = std::min(count, ((percent + 1) * count + 99) / 100);
    SmoothRange(frames, static_cast<int32_t>(i), static_cast<int32_t>(next), weights, smoothed);
    i = next;
  }
}
