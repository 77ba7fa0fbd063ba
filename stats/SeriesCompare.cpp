// The alignment of two series and the figures of their difference.

#include "stats/SeriesCompare.h"

#include <algorithm>
#include <array>

const char* AggregationName(TAggregation Aggregation) {
  switch (Aggregation) {
    case TAggregation::Frame:
      return "frame";
    case TAggregation::Second:
      return "second";
    case TAggregation::Interval:
      return "interval";
  }
  return "frame";
}

// The sum over A's frames lo to hi - 1 is sums[hi] - sums[lo]. With quantizers 2300, 2400 in A and
// 2500, 2400 in B at offset 0, the result is 0, 200, 200. Whole hundredths keep the sums free of
// rounding error.
std::vector<int64_t> QuantDiffSums(const TFrameSeries& A, const TFrameSeries& B,
                                   const TSeriesAlignment& Alignment) {
  std::vector<int64_t> sums(static_cast<size_t>(A.FrameCount()) + 1, 0);
  int64_t sum = 0;
  for (int32_t f = 0; f < A.FrameCount(); ++f) {
    const int32_t b = Alignment.FrameOfB(f);
    if (b >= 0) sum += B.Frame(b).QuantHundredths - A.Frame(f).QuantHundredths;
    sums[static_cast<size_t>(f) + 1] = sum;
  }
  return sums;
}

// The ascending order matters: AggregateRange searches this list by halves.
std::vector<int32_t> Keyframes(const TFrameSeries& Series) {
  std::vector<int32_t> keys;
  for (int32_t f = 0; f < Series.FrameCount(); ++f)
    if (Series.Frame(f).Key) keys.push_back(f);
  return keys;
}

namespace {

// The class of every type byte, looked up once: a million frames compare in a few milliseconds.
const std::array<uint8_t, 256>& ClassTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
      classes[static_cast<size_t>(c)] = static_cast<uint8_t>(FrameClassOf(static_cast<char>(c)));
    return classes;
  }();
  return table;
}

}  // namespace

TSeriesMarks MarkDifferences(const TFrameSeries& A, const TFrameSeries& B,
                             const TSeriesAlignment& Alignment) {
  TSeriesMarks marks;
  const std::array<uint8_t, 256>& classes = ClassTable();
  for (int32_t f = Alignment.First(); f < Alignment.End(); ++f) {
    const TSeriesFrame& a = A.Frame(f);
    const TSeriesFrame& b = B.Frame(f - Alignment.Offset);
    // The cast to uint8_t is needed because char may be signed, and a type byte above 127 would
    // then index before the table.
    if (classes[static_cast<uint8_t>(a.Type)] != classes[static_cast<uint8_t>(b.Type)])
      marks.ClassDiffers.push_back(f);
    if (a.Key != b.Key) marks.KeyMoved.push_back(f);
  }
  for (const int32_t b : B.LowConfidence()) {
    // Added in 64 bits, since a frame number plus a large offset could overflow int32_t. Frames
    // that land outside the overlap are dropped.
    const int64_t f = static_cast<int64_t>(b) + Alignment.Offset;
    if (f >= Alignment.First() && f < Alignment.End()) marks.LowConfidence.push_back(static_cast<int32_t>(f));
  }
  return marks;
}

// Widens Lo and Hi in place. An empty range returns untouched, not even clamped, and the Frame
// aggregation only clamps.
void AggregateRange(TAggregation Aggregation, int32_t WindowFrames, const std::vector<int32_t>& Keys,
                    int64_t Count, int64_t& Lo, int64_t& Hi) {
  if (Hi <= Lo) return;
  if (Aggregation == TAggregation::Second) {
    // At least 1, so the divisions hold for a window of 0. With 25 frames, Lo 30 and Hi 51 become
    // 25 and 75.
    const int64_t w = std::max(1, WindowFrames);
    Lo = Lo / w * w;
    Hi = (Hi + w - 1) / w * w;
  } else if (Aggregation == TAggregation::Interval) {
    // The interval holding Lo starts at the last keyframe at or before it (0 when none); the
    // one holding Hi - 1 ends before the first keyframe after it.
    const auto from = std::upper_bound(Keys.begin(), Keys.end(), Lo);
    Lo = from == Keys.begin() ? 0 : *(from - 1);
    // Hi is exclusive, so the search uses the last frame inside. With keys 50 and 120, a Hi of 120
    // stays 120; searching for Hi itself would run on into the next interval.
    const auto to = std::upper_bound(Keys.begin(), Keys.end(), Hi - 1);
    Hi = to == Keys.end() ? Count : *to;
  }
  // Lo is clamped first because it is the lower bound for Hi, which keeps the range from turning
  // over.
  Lo = std::clamp<int64_t>(Lo, 0, Count);
  Hi = std::clamp<int64_t>(Hi, Lo, Count);
}

namespace {

// Reads First, Last and Frames from Result, so they must be set before the call. The windows start
// at the first compared frame, not at whole seconds of the axis as in AggregateRange.
void CompareSeconds(TSeriesComparison& Result, const TFrameSeries& A, const TFrameSeries& B,
                    const TSeriesAlignment& Alignment, double Fps) {
  if (!(Fps > 0) || Result.Frames == 0) return;
  const int64_t window = TRangeIndex::WindowForRate(Fps);
  std::vector<double> ratios;
  ratios.reserve(static_cast<size_t>((Result.Frames + window - 1) / window));
  for (int64_t lo = Result.First; lo <= Result.Last; lo += window) {
    const int64_t hi = std::min<int64_t>(lo + window, Result.Last + 1);
    const int64_t a = A.SizeSum(lo, hi);
    // A window without bytes in A has no ratio and is left out of Seconds as well.
    if (a <= 0) continue;
    ratios.push_back(static_cast<double>(B.SizeSum(lo - Alignment.Offset, hi - Alignment.Offset)) / a);
  }
  Result.Seconds = static_cast<int64_t>(ratios.size());
  if (ratios.empty()) return;
  // The extremes are copied before nth_element reorders the vector, as the iterators would then
  // point at other values.
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  Result.MinSecondRatio = *lowest;
  Result.MaxSecondRatio = *highest;
  const size_t mid = ratios.size() / 2;
  // Afterwards nothing before mid is larger than ratios[mid], so for an even count the lower
  // middle is the largest of the front part. For 0.9, 1.2, 1.0, 1.1 these are 1.1 and 1.0, and the
  // median is 1.05.
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(mid), ratios.end());
  double median = ratios[mid];
  if (ratios.size() % 2 == 0)
    median =
        (median + *std::max_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
  Result.MedianSecondRatio = median;
}

}  // namespace

TSeriesComparison CompareSeries(const TFrameSeries& A, const TFrameSeries& B,
                                const TSeriesAlignment& Alignment, double Fps, int32_t First, int32_t Last) {
  TSeriesComparison result;
  const int32_t first = std::max(First, Alignment.First());
  const int32_t last = std::min(Last, Alignment.End() - 1);
  // Without a common frame the default result goes back, with Frames 0 and its optional figures
  // empty. The pointers below rely on this check.
  if (last < first) return result;
  result.First = first;
  result.Last = last;
  result.Frames = static_cast<int64_t>(last) - first + 1;
  result.BytesA = A.SizeSum(first, static_cast<int64_t>(last) + 1);
  result.BytesB = B.SizeSum(first - static_cast<int64_t>(Alignment.Offset),
                            static_cast<int64_t>(last) + 1 - Alignment.Offset);
  const bool quant = A.HasQuant() && B.HasQuant();
  double quantSum = 0, quantMin = 0, quantMax = 0;
  // Both pointers start at the same place on A's axis, so one index serves both. The counts in
  // Alignment must be those of the two series, as nothing here checks the bounds again.
  const TSeriesFrame* a = A.Frames().data() + first;
  const TSeriesFrame* b = B.Frames().data() + (first - Alignment.Offset);
  const std::array<uint8_t, 256>& classes = ClassTable();
  for (int32_t i = 0; i < last - first + 1; ++i) {
    result.ClassesDiffer +=
        classes[static_cast<uint8_t>(a[i].Type)] != classes[static_cast<uint8_t>(b[i].Type)];
    result.KeyframesMoved += a[i].Key != b[i].Key;
    if (!quant) continue;
    const int32_t diff = b[i].QuantHundredths - a[i].QuantHundredths;
    quantSum += diff;
    // The first frame sets both extremes; starting from 0 would hide a minimum above 0 or a
    // maximum below it.
    quantMin = i == 0 ? diff : std::min<double>(quantMin, diff);
    quantMax = i == 0 ? diff : std::max<double>(quantMax, diff);
  }
  if (quant) {
    result.QuantFrames = result.Frames;
    result.MeanQuantDiff = quantSum / 100.0 / static_cast<double>(result.Frames);
    result.MinQuantDiff = quantMin / 100.0;
    result.MaxQuantDiff = quantMax / 100.0;
  }
  CompareSeconds(result, A, B, Alignment, Fps);
  return result;
}

TSeriesFigures SeriesFigures(const TFrameSeries& Series, int32_t First, int32_t Last, int32_t WindowFrames) {
  TSeriesFigures f;
  First = std::max(First, 0);
  Last = std::min(Last, Series.FrameCount() - 1);
  if (Last < First) return f;
  f.Frames = int64_t{Last} - First + 1;
  f.Bytes = Series.SizeSum(First, int64_t{Last} + 1);
  // A range shorter than the window becomes one window, and a window of 0 or less becomes 1 frame.
  const int64_t window = std::clamp<int64_t>(WindowFrames, 1, f.Frames);
  for (int64_t start = First; start + window <= int64_t{Last} + 1; ++start) {
    const int64_t bytes = Series.SizeSum(start, start + window);
    // The negative PeakStart lets the first window in even if it holds no bytes. The strict
    // comparison keeps the earliest of equal peaks.
    if (f.PeakStart < 0 || bytes > f.PeakBytes) {
      f.PeakStart = static_cast<int32_t>(start);
      f.PeakBytes = bytes;
    }
  }
  f.PeakFrames = static_cast<int32_t>(window);
  // Only sums and counts are kept, so a class's mean is QuantSum / Count and exists only where
  // Count is not 0.
  for (int32_t i = First; i <= Last; ++i) {
    const size_t c = static_cast<size_t>(Series.Class(i));
    ++f.Count[c];
    f.QuantSum[c] += Series.Quant(i);
  }
  return f;
}
