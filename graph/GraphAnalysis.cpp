#include "graph/GraphAnalysis.h"

#include <algorithm>
#include <bit>

#include "graph/GraphModel.h"
#include "stats/FrameExport.h"

namespace {

template <class F>
void BuildLevels(std::vector<std::vector<int32_t>>& Levels, std::vector<int32_t> Base, F Better) {
  Levels.clear();
  Levels.push_back(std::move(Base));
  for (size_t span = 1; Levels.back().size() > span; span *= 2) {
    const std::vector<int32_t>& below = Levels.back();
    std::vector<int32_t> level(below.size() - span);
    for (size_t i = 0; i < level.size(); ++i) level[i] = Better(below[i], below[i + span]);
    Levels.push_back(std::move(level));
  }
}

// The best of blocks Lo ... Hi - 1 (Lo < Hi) from two overlapping spans of one level.
template <class F>
int32_t QueryLevels(const std::vector<std::vector<int32_t>>& Levels, int64_t Lo, int64_t Hi, F Better) {
  const int k = std::bit_width(static_cast<uint64_t>(Hi - Lo)) - 1;
  const std::vector<int32_t>& level = Levels[static_cast<size_t>(k)];
  return Better(level[static_cast<size_t>(Lo)], level[static_cast<size_t>(Hi - (int64_t{1} << k))]);
}

}  // namespace

int32_t TGraphAnalysis::QuantOf(const TFrameInfo& Frame) {
  return Frame.QuantHundredths != 0 ? Frame.QuantHundredths : static_cast<int32_t>(std::clamp<int64_t>(int64_t{Frame.Quant} * 100, INT32_MIN, INT32_MAX));
}

bool TGraphAnalysis::Matches(const TGraphModel& Model, int32_t Window) const {
  return FModel == &Model && FRevision == Model.Revision() && FCount == Model.FrameCount() && FWindow == Window;
}

void TGraphAnalysis::Build(const TGraphModel& Model, int32_t Window) {
  FModel = &Model;
  FRevision = Model.Revision();
  FCount = Model.FrameCount();
  FWindow = std::max(1, Window);
  const std::vector<TFrameInfo>& frames = Model.Frames();
  const int32_t n = FCount;

  // Each keyframe interval's mean size on its frames; frames before the first keyframe are an
  // interval of their own.
  FIntervalMean.assign(static_cast<size_t>(n), 0);
  for (int32_t start = 0; start < n;) {
    int32_t end = start + 1;
    while (end < n && !IsKeyframe(frames[static_cast<size_t>(end)].FrameType)) ++end;
    const int32_t mean = static_cast<int32_t>(Model.LengthSum(start, end) / (end - start));
    std::fill(FIntervalMean.begin() + start, FIntervalMean.begin() + end, mean);
    start = end;
  }

  const int32_t blocks = (n + BlockSize - 1) / BlockSize;
  FSums.assign(static_cast<size_t>(n) + 1, TColumnMix{});
  for (int32_t f = 0; f < n; ++f) {
    TColumnMix sums = FSums[static_cast<size_t>(f)];
    AddFrames(sums, f, f + 1);
    FSums[static_cast<size_t>(f) + 1] = sums;
  }
  std::vector<int32_t> largest(static_cast<size_t>(blocks)), second(static_cast<size_t>(blocks));
  FMinQuant = n > 0 ? QuantOf(frames[0]) : 0;
  FMaxQuant = FMinQuant;
  for (int32_t b = 0; b < blocks; ++b) {
    const int64_t lo = int64_t{b} << BlockShift, hi = std::min<int64_t>(n, lo + BlockSize);
    int32_t best = static_cast<int32_t>(lo), peak = SecondAt(lo);
    for (int64_t f = lo; f < hi; ++f) {
      best = Larger(best, static_cast<int32_t>(f));
      peak = std::max(peak, SecondAt(f));
      const int32_t quant = QuantOf(frames[static_cast<size_t>(f)]);
      FMinQuant = std::min(FMinQuant, quant);
      FMaxQuant = std::max(FMaxQuant, quant);
    }
    largest[static_cast<size_t>(b)] = best;
    second[static_cast<size_t>(b)] = peak;
  }
  FLargestIn.resize(static_cast<size_t>(n));
  FLargestOut.resize(static_cast<size_t>(n));
  FSecondIn.resize(static_cast<size_t>(n));
  FSecondOut.resize(static_cast<size_t>(n));
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t lo = b << BlockShift, hi = std::min(n, lo + BlockSize);
    for (int32_t f = lo; f < hi; ++f) {
      const auto i = static_cast<size_t>(f);
      FSecondIn[i] = SecondAt(f);
      FLargestIn[i] = f == lo ? f : Larger(FLargestIn[i - 1], f);
      if (f > lo) FSecondIn[i] = std::max(FSecondIn[i], FSecondIn[i - 1]);
    }
    for (int32_t f = hi - 1; f >= lo; --f) {
      const auto i = static_cast<size_t>(f);
      FSecondOut[i] = SecondAt(f);
      FLargestOut[i] = f == hi - 1 ? f : Larger(f, FLargestOut[i + 1]);
      if (f < hi - 1) FSecondOut[i] = std::max(FSecondOut[i], FSecondOut[i + 1]);
    }
  }
  BuildLevels(FLargest, std::move(largest), [this](int32_t a, int32_t b) { return Larger(a, b); });
  BuildLevels(FSecond, std::move(second), [](int32_t a, int32_t b) { return std::max(a, b); });
}

int32_t TGraphAnalysis::Larger(int32_t A, int32_t B) const {
  const std::vector<TFrameInfo>& frames = FModel->Frames();
  const int32_t a = frames[static_cast<size_t>(A)].Length, b = frames[static_cast<size_t>(B)].Length;
  return b > a || (b == a && B < A) ? B : A;
}

int32_t TGraphAnalysis::SecondAt(int64_t Frame) const {
  const auto [from, to] = SurroundingWindow(Frame, FCount, FWindow);
  return static_cast<int32_t>(FModel->LengthSum(from, to) / (to - from));
}

void TGraphAnalysis::AddFrames(TColumnMix& Mix, int64_t Lo, int64_t Hi) const {
  const std::vector<TFrameInfo>& frames = FModel->Frames();
  for (int64_t f = Lo; f < Hi; ++f) {
    const TFrameInfo& frame = frames[static_cast<size_t>(f)];
    Mix.Quant += QuantOf(frame);
    Mix.Intra += frame.KBlocks;
    Mix.Inter += frame.MBlocks;
    Mix.Skipped += frame.UBlocks;
    Mix.IntervalMean += FIntervalMean[static_cast<size_t>(f)];
  }
}

TFrameClass TGraphAnalysis::LargestClass(int64_t Lo, int64_t Hi) const {
  const int64_t first = Lo >> BlockShift, last = (Hi - 1) >> BlockShift;
  int32_t best = static_cast<int32_t>(Lo);
  if (first == last) {
    for (int64_t f = Lo; f < Hi; ++f) best = Larger(best, static_cast<int32_t>(f));
  } else {
    best = Larger(FLargestOut[static_cast<size_t>(Lo)], FLargestIn[static_cast<size_t>(Hi - 1)]);
    if (first + 1 < last)
      best = Larger(best, QueryLevels(FLargest, first + 1, last, [this](int32_t a, int32_t b) { return Larger(a, b); }));
  }
  return FrameClassOf(FModel->Frames()[static_cast<size_t>(best)].FrameType);
}

int32_t TGraphAnalysis::PeakSecond(int64_t Lo, int64_t Hi) const {
  const int64_t first = Lo >> BlockShift, last = (Hi - 1) >> BlockShift;
  if (first == last) {
    int32_t peak = SecondAt(Lo);
    for (int64_t f = Lo + 1; f < Hi; ++f) peak = std::max(peak, SecondAt(f));
    return peak;
  }
  int32_t peak = std::max(FSecondOut[static_cast<size_t>(Lo)], FSecondIn[static_cast<size_t>(Hi - 1)]);
  if (first + 1 < last)
    peak = std::max(peak, QueryLevels(FSecond, first + 1, last, [](int32_t a, int32_t b) { return std::max(a, b); }));
  return peak;
}

TColumnMix TGraphAnalysis::Mix(int64_t Lo, int64_t Hi) const {
  const TColumnMix& a = FSums[static_cast<size_t>(Lo)];
  const TColumnMix& b = FSums[static_cast<size_t>(Hi)];
  return TColumnMix{b.Quant - a.Quant, b.Intra - a.Intra, b.Inter - a.Inter, b.Skipped - a.Skipped,
                    b.IntervalMean - a.IntervalMean};
}

const TGraphAnalysis& GraphAnalysis(const TGraphModel& Model, int32_t Window) {
  thread_local TGraphAnalysis analysis;
  if (!analysis.Matches(Model, Window)) analysis.Build(Model, Window);
  return analysis;
}
