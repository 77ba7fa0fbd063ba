/*
 * Precomputes per-frame and per-block tables in one pass over a model's frames, so that a column
 * query reads a few table entries instead of scanning its frames. Build must run before the
 * queries: it first stores the model, frame count and window, which Rank, SecondAt and AddFrames
 * read while it fills the tables. LargestClass and PeakSecond split a column into two partial
 * blocks and the whole blocks between them, while Mix subtracts two prefix sums. GraphAnalysis
 * keeps one instance per thread and rebuilds it when Matches fails.
 */
#include "graph/GraphAnalysis.h"

#include <algorithm>
#include <bit>

#include "graph/GraphModel.h"
#include "graph/LargePages.h"
#include "stats/FrameExport.h"

namespace {

// Entry i of level k is the maximum of the 2^k blocks from i on, taken from two halves in the
// level below. Five blocks give levels of 5, 4 and 2 entries; an empty base leaves one empty
// level.
template <class T>
void BuildLevels(std::vector<std::vector<T>>& Levels, std::vector<T> Base) {
  Levels.clear();
  Levels.push_back(std::move(Base));
  for (size_t span = 1; Levels.back().size() > span; span *= 2) {
    const std::vector<T>& below = Levels.back();
    std::vector<T> level(below.size() - span);
    for (size_t i = 0; i < level.size(); ++i) level[i] = std::max(below[i], below[i + span]);
    // Appending may move the vectors that the reference into Levels points at, so it comes after
    // the last read of the level below.
    Levels.push_back(std::move(level));
  }
}

// The best of blocks Lo ... Hi - 1 (Lo < Hi) from two overlapping spans of one level.
template <class T>
T QueryLevels(const std::vector<std::vector<T>>& Levels, int64_t Lo, int64_t Hi) {
  // The largest k with 2^k <= Hi - Lo. For blocks 3 to 7 (Lo 3, Hi 8) k is 2, and the spans from 3
  // and from 4 cover them all; counting the overlap twice does not change a maximum.
  const int k = std::bit_width(static_cast<uint64_t>(Hi - Lo)) - 1;
  const std::vector<T>& level = Levels[static_cast<size_t>(k)];
  return std::max(level[static_cast<size_t>(Lo)], level[static_cast<size_t>(Hi - (int64_t{1} << k))]);
}

}  // namespace

int32_t TGraphAnalysis::QuantOf(const TFrameInfo& Frame) {
  // A hundredths value of zero falls back to the whole quantizer: 4 becomes 400, multiplied in 64
  // bits and clamped to the 32-bit range.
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
  ResizeOnLargePages(FIntervalMean, static_cast<size_t>(n));
  // The scan for the next keyframe begins after start, so an interval has at least one frame and
  // the divisor is never zero. Lengths 900, 100 and 200 store 400 for each of the three.
  for (int32_t start = 0; start < n;) {
    int32_t end = start + 1;
    while (end < n && !IsKeyframe(frames[static_cast<size_t>(end)].FrameType)) ++end;
    const int32_t mean = static_cast<int32_t>(Model.LengthSum(start, end) / (end - start));
    std::fill(FIntervalMean.begin() + start, FIntervalMean.begin() + end, mean);
    start = end;
  }

  ResizeOnLargePages(FClass, static_cast<size_t>(n));
  for (int32_t f = 0; f < n; ++f)
    FClass[static_cast<size_t>(f)] = FrameClassOf(frames[static_cast<size_t>(f)].FrameType);

  // Rounded up, so 35 frames make three blocks, the last holding only frames 32 to 34.
  const int32_t blocks = (n + BlockSize - 1) / BlockSize;
  ResizeOnLargePages(FSums, static_cast<size_t>(n) + 1);
  for (int32_t f = 0; f < n; ++f) {
    TColumnMix sums = FSums[static_cast<size_t>(f)];
    // AddFrames reads FIntervalMean, so this pass has to follow the interval loop.
    AddFrames(sums, f, f + 1);
    FSums[static_cast<size_t>(f) + 1] = sums;
  }
  std::vector<int64_t> largest(static_cast<size_t>(blocks));
  std::vector<int32_t> second(static_cast<size_t>(blocks));
  FMinQuant = n > 0 ? QuantOf(frames[0]) : 0;
  FMaxQuant = FMinQuant;
  for (int32_t b = 0; b < blocks; ++b) {
    const int64_t lo = int64_t{b} << BlockShift, hi = std::min<int64_t>(n, lo + BlockSize);
    int64_t best = Rank(lo);
    int32_t peak = SecondAt(lo);
    for (int64_t f = lo; f < hi; ++f) {
      best = std::max(best, Rank(f));
      peak = std::max(peak, SecondAt(f));
      const int32_t quant = QuantOf(frames[static_cast<size_t>(f)]);
      FMinQuant = std::min(FMinQuant, quant);
      FMaxQuant = std::max(FMaxQuant, quant);
    }
    largest[static_cast<size_t>(b)] = best;
    second[static_cast<size_t>(b)] = peak;
  }
  ResizeOnLargePages(FLargestIn, static_cast<size_t>(n));
  ResizeOnLargePages(FLargestOut, static_cast<size_t>(n));
  ResizeOnLargePages(FSecondIn, static_cast<size_t>(n));
  ResizeOnLargePages(FSecondOut, static_cast<size_t>(n));
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t lo = b << BlockShift, hi = std::min(n, lo + BlockSize);
    for (int32_t f = lo; f < hi; ++f) {
      const auto i = static_cast<size_t>(f);
      FSecondIn[i] = SecondAt(f);
      FLargestIn[i] = f == lo ? Rank(f) : std::max(FLargestIn[i - 1], Rank(f));
      if (f > lo) FSecondIn[i] = std::max(FSecondIn[i], FSecondIn[i - 1]);
    }
    // Runs backwards because each entry extends the one after it.
    for (int32_t f = hi - 1; f >= lo; --f) {
      const auto i = static_cast<size_t>(f);
      FSecondOut[i] = SecondAt(f);
      FLargestOut[i] = f == hi - 1 ? Rank(f) : std::max(Rank(f), FLargestOut[i + 1]);
      if (f < hi - 1) FSecondOut[i] = std::max(FSecondOut[i], FSecondOut[i + 1]);
    }
  }
  BuildLevels(FLargest, std::move(largest));
  BuildLevels(FSecond, std::move(second));
}

// The length sits above the low 32 bits, which hold INT32_MAX - Frame and so never carry into it.
// Of frames 3 and 7 with equal lengths, frame 3 has the larger low half and wins.
int64_t TGraphAnalysis::Rank(int64_t Frame) const {
  return int64_t{FModel->Frames()[static_cast<size_t>(Frame)].Length} * (int64_t{1} << 32) + (INT32_MAX - Frame);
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
  int64_t best = 0;
  if (first == last) {
    // A column that starts or ends with its block (every column from zoom 16 on) reads the
    // block's running best; others, shorter than a block, rank their frames.
    if ((Lo & (BlockSize - 1)) == 0)
      best = FLargestIn[static_cast<size_t>(Hi - 1)];
    else if (Hi == std::min<int64_t>(FCount, (first + 1) << BlockShift))
      best = FLargestOut[static_cast<size_t>(Lo)];
    else {
      best = Rank(Lo);
      for (int64_t f = Lo + 1; f < Hi; ++f) best = std::max(best, Rank(f));
    }
  } else {
    // For Lo 20 and Hi 70 these two reads cover frames 20 to 31 and 64 to 69, and the level query
    // covers blocks 2 and 3, frames 32 to 63. Neighbouring blocks have nothing between them, and
    // QueryLevels must not get an empty range.
    best = std::max(FLargestOut[static_cast<size_t>(Lo)], FLargestIn[static_cast<size_t>(Hi - 1)]);
    if (first + 1 < last) best = std::max(best, QueryLevels(FLargest, first + 1, last));
  }
  return FClass[static_cast<size_t>(FrameOfRank(best))];
}

int32_t TGraphAnalysis::PeakSecond(int64_t Lo, int64_t Hi) const {
  const int64_t first = Lo >> BlockShift, last = (Hi - 1) >> BlockShift;
  if (first == last) {
    if ((Lo & (BlockSize - 1)) == 0) return FSecondIn[static_cast<size_t>(Hi - 1)];
    // The last block may be short, so its end is the frame count: with 35 frames, a column from 33
    // to 34 still takes this single read.
    if (Hi == std::min<int64_t>(FCount, (first + 1) << BlockShift)) return FSecondOut[static_cast<size_t>(Lo)];
    int32_t peak = SecondAt(Lo);
    for (int64_t f = Lo + 1; f < Hi; ++f) peak = std::max(peak, SecondAt(f));
    return peak;
  }
  int32_t peak = std::max(FSecondOut[static_cast<size_t>(Lo)], FSecondIn[static_cast<size_t>(Hi - 1)]);
  if (first + 1 < last)
    peak = std::max(peak, QueryLevels(FSecond, first + 1, last));
  return peak;
}

// Lo 3 and Hi 5 leave the totals of frames 3 and 4. These are sums, not means, and Hi may equal
// the frame count because FSums has one entry more than there are frames.
TColumnMix TGraphAnalysis::Mix(int64_t Lo, int64_t Hi) const {
  const TColumnMix& a = FSums[static_cast<size_t>(Lo)];
  const TColumnMix& b = FSums[static_cast<size_t>(Hi)];
  return TColumnMix{b.Quant - a.Quant, b.Intra - a.Intra, b.Inter - a.Inter, b.Skipped - a.Skipped,
                    b.IntervalMean - a.IntervalMean};
}

// The returned reference is to the thread's one instance, so a later call with another model or
// window overwrites its tables. Queries on short columns still read the model's frames, so the
// model must outlive their use.
const TGraphAnalysis& GraphAnalysis(const TGraphModel& Model, int32_t Window) {
  thread_local TGraphAnalysis analysis;
  if (!analysis.Matches(Model, Window)) analysis.Build(Model, Window);
  return analysis;
}
