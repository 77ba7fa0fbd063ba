#include <algorithm>
#include <array>

#include "stats/StatsFile.h"

namespace {

constexpr int32_t Radius = 15;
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
  frames[i].FilteredLength = static_cast<int32_t>(RoundTiesEven(sum / weightSum));
}

// Frames first ... end - 1, all with a full window. Four frames are summed side by side so
// that the additions of one frame do not wait on each other; each frame's own sum is still
// formed term by term in ascending offset order, so the result is the same bit for bit.
void SmoothFullWindows(std::vector<TFrameInfo>& frames, int32_t first, int32_t end, const TWeights& weights) {
  TFrameInfo* const f = frames.data();
  int32_t i = first;
  for (; i + 4 <= end; i += 4) {
    Extended s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const TFrameInfo* base = f + i - Radius;
    for (int32_t k = 0; k < Width; ++k) {
      const Extended w = weights.W[k];
      s0 += base[k].Length * w;
      s1 += base[k + 1].Length * w;
      s2 += base[k + 2].Length * w;
      s3 += base[k + 3].Length * w;
    }
    f[i].FilteredLength = static_cast<int32_t>(RoundTiesEven(s0 / weights.FullSum));
    f[i + 1].FilteredLength = static_cast<int32_t>(RoundTiesEven(s1 / weights.FullSum));
    f[i + 2].FilteredLength = static_cast<int32_t>(RoundTiesEven(s2 / weights.FullSum));
    f[i + 3].FilteredLength = static_cast<int32_t>(RoundTiesEven(s3 / weights.FullSum));
  }
  for (; i < end; ++i) {
    Extended s = 0;
    const TFrameInfo* base = f + i - Radius;
    for (int32_t k = 0; k < Width; ++k) s += base[k].Length * weights.W[k];
    f[i].FilteredLength = static_cast<int32_t>(RoundTiesEven(s / weights.FullSum));
  }
}

// Frames first ... end - 1 in ascending order.
void SmoothRange(std::vector<TFrameInfo>& frames, int32_t first, int32_t end, const TWeights& weights) {
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;
  // Full windows are those of frames Radius ... last - Radius.
  const int32_t fullFirst = std::clamp(Radius, first, end);
  const int32_t fullEnd = std::clamp(last - Radius + 1, fullFirst, end);
  for (int32_t i = first; i < fullFirst; ++i) SmoothCutWindow(frames, i, weights);
  SmoothFullWindows(frames, fullFirst, fullEnd, weights);
  for (int32_t i = fullEnd; i < end; ++i) SmoothCutWindow(frames, i, weights);
}

}  // namespace

void SmoothFrameLengths(std::vector<TFrameInfo>& frames, const std::function<void(int)>& progress) {
  const int64_t count = static_cast<int64_t>(frames.size());
  if (count == 0) return;
  const TWeights weights = MakeWeights();
  if (!progress) {
    SmoothRange(frames, 0, static_cast<int32_t>(count), weights);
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
    SmoothRange(frames, static_cast<int32_t>(i), static_cast<int32_t>(next), weights);
    i = next;
  }
}
