/*
 * Answers questions about a range of frames quickly by summarising the frames in fixed blocks
 * beforehand. Build makes one summary a block, with its class figures, extreme frames and the best
 * window starting there, and a sorted list of keyframes. Query then adds single frames up to a
 * block boundary, whole summaries, and single frames again, and finds the peak in the same three
 * parts. The index keeps a pointer to the caller's frames and reads them in its queries, so Build
 * must come first and the frames must stay in place unchanged. Ties for largest, smallest and peak
 * go to the earliest frame.
 */
#include "stats/RangeStats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

// Names follows the numeric order of TFrameClass, as ClassMasks below does; a change to the
// classes must reach both.
const char* FrameClassName(TFrameClass Class) {
  static constexpr const char* Names[FrameClassCount] = {"I", "P", "B", "other"};
  return Names[static_cast<int>(Class)];
}

namespace {

bool RateDefined(double Fps) { return Fps > 0 && std::isfinite(Fps); }

}  // namespace

std::optional<double> Kbps(int64_t Bytes, int64_t Frames, double Fps) {
  if (!RateDefined(Fps) || Frames <= 0) return std::nullopt;
  // Bytes becomes a double before it is multiplied, so a large sum cannot overflow. 100000 bytes
  // in 25 frames at 25 fps are 800000 bits in one second, 800 kbps.
  return static_cast<double>(Bytes) * 8 * Fps / static_cast<double>(Frames) / 1000;
}

std::optional<double> DurationSeconds(const TRangeStats& Stats, double Fps) {
  if (!RateDefined(Fps)) return std::nullopt;
  return static_cast<double>(Stats.Frames) / Fps;
}

std::optional<double> AverageKbps(const TRangeStats& Stats, double Fps) {
  return Kbps(Stats.TotalBytes, Stats.Frames, Fps);
}

std::optional<double> PeakKbps(const TRangeStats& Stats, double Fps) {
  return Kbps(Stats.PeakBytes, Stats.PeakFrames, Fps);
}

std::optional<double> ByteShare(const TRangeStats& Stats, TFrameClass Class) {
  if (Stats.Frames == 0 || Stats.TotalBytes == 0) return std::nullopt;
  return static_cast<double>(Stats.Classes[static_cast<int>(Class)].Bytes) /
         static_cast<double>(Stats.TotalBytes);
}

std::optional<double> MeanSize(const TClassStats& Class) {
  if (Class.Count == 0) return std::nullopt;
  return static_cast<double>(Class.Bytes) / static_cast<double>(Class.Count);
}

std::optional<double> MeanQuant(const TClassStats& Class) {
  if (Class.Count == 0) return std::nullopt;
  return Class.QuantSum / static_cast<double>(Class.Count);
}

std::optional<double> MeanInterval(const TRangeStats& Stats) {
  if (Stats.Intervals == 0) return std::nullopt;
  return static_cast<double>(Stats.IntervalFrames) / static_cast<double>(Stats.Intervals);
}

std::optional<std::array<double, 3>> BlockShares(const TRangeStats& Stats) {
  const int64_t all = Stats.IntraBlocks + Stats.InterBlocks + Stats.SkippedBlocks;
  if (all <= 0) return std::nullopt;
  const double total = static_cast<double>(all);
  return std::array<double, 3>{Stats.IntraBlocks / total, Stats.InterBlocks / total,
                               Stats.SkippedBlocks / total};
}

void TClassStats::Merge(const TClassStats& Other) {
  // A class without frames holds no real minimum or maximum, so neither side may enter the
  // comparisons below while it is empty; the first side with frames is copied whole.
  if (Other.Count == 0) return;
  if (Count == 0) {
    *this = Other;
    return;
  }
  Count += Other.Count;
  Bytes += Other.Bytes;
  MinSize = std::min(MinSize, Other.MinSize);
  MaxSize = std::max(MaxSize, Other.MaxSize);
  QuantSum += Other.QuantSum;
}

int32_t TRangeIndex::WindowForRate(double Fps) {
  if (!(Fps > 0) || !std::isfinite(Fps)) return 1;
  // 29.97 gives 30 and 23.976 gives 24, about one second of frames.
  const double frames = std::nearbyint(Fps);
  if (frames < 1) return 1;
  if (frames > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(frames);
}

namespace {

// Four lanes, one a class: a frame's figures go to its class's lane and nothing to the others,
// by masks rather than branches, so a block's figures stay in registers (GCC and Clang vector
// types; the loop is bound by one addition a frame to each lane's quantizer sum).
using TInt4 = int32_t __attribute__((vector_size(16)));
using TInt64x2 = int64_t __attribute__((vector_size(16)));
using TDouble2 = double __attribute__((vector_size(16)));

// Works bit by bit, so each lane of Mask must be all ones or all zeros, as vector comparisons
// yield.
TInt4 Select(TInt4 Mask, TInt4 A, TInt4 B) { return (A & Mask) | (B & ~Mask); }

// The lanes of a class: all ones in its own lane, as 32-bit and as 64-bit lanes.
struct TClassMask {
  TInt4 Lanes;
  TInt64x2 Low, High;
};
// Classes 0 and 1 have their 64-bit lanes in Low, 2 and 3 in High; B, class 2, is therefore lane 0
// of High.
const TClassMask ClassMasks[FrameClassCount] = {{{-1, 0, 0, 0}, {-1, 0}, {0, 0}},
                                                {{0, -1, 0, 0}, {0, -1}, {0, 0}},
                                                {{0, 0, -1, 0}, {0, 0}, {-1, 0}},
                                                {{0, 0, 0, -1}, {0, 0}, {0, -1}}};

}  // namespace

// First must be below End, as the first frame seeds the extremes, and the two at most BlockSize
// apart, which is all that keys holds. Keyframes grows in rising order only if blocks are passed
// in order.
TRangeIndex::TBlock TRangeIndex::SummariseBlock(const TFrameInfo* Frames, int32_t First, int32_t End,
                                                std::vector<int32_t>& Keyframes) {
  TInt4 counts = {};
  TInt4 smallest = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        largest = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  TInt64x2 bytesLow = {}, bytesHigh = {};
  // The quantizers of each class summed in frame order from +0.0: a lane that is not the
  // frame's class adds +0.0, which changes no sum (none is -0.0), so each equals Add's.
  TDouble2 quantLow = {}, quantHigh = {};
  TBlock block;
  int32_t largestFrame = First, smallestFrame = First;
  int32_t largestSize = Frames[First].Length, smallestSize = Frames[First].Length;
  int64_t intra = 0, inter = 0, skipped = 0;
  // The block's keyframes, appended after the loop: a call inside it would keep the lanes out
  // of registers.
  std::array<int32_t, BlockSize> keys;
  size_t keyCount = 0;
  for (int32_t i = First; i < End; ++i) {
    const TFrameInfo& info = Frames[i];
    const TFrameClass frameClass = FrameClassOf(info.FrameType);
    // Written every time but counted only for a keyframe, so the next frame overwrites an entry
    // that was not one.
    keys[keyCount] = i;
    keyCount += frameClass == TFrameClass::I;
    const TClassMask& masks = ClassMasks[static_cast<int>(frameClass)];
    const int32_t length = info.Length;
    const TInt4 mask = masks.Lanes;
    const TInt64x2 maskLow = masks.Low, maskHigh = masks.High;
    const TInt4 length4 = {length, length, length, length};
    // The class's own mask lane is -1, so subtracting it counts one.
    counts -= mask;
    smallest = Select(mask & (length4 < smallest), length4, smallest);
    largest = Select(mask & (length4 > largest), length4, largest);
    const TInt64x2 length2 = {length, length};
    bytesLow += length2 & maskLow;
    bytesHigh += length2 & maskHigh;
    const double quant = QuantValue(info);
    const TInt64x2 quantBits = std::bit_cast<TInt64x2>(TDouble2{quant, quant});
    quantLow += std::bit_cast<TDouble2>(quantBits & maskLow);
    quantHigh += std::bit_cast<TDouble2>(quantBits & maskHigh);
    intra += info.KBlocks;
    inter += info.MBlocks;
    skipped += info.UBlocks;
    // The first frame of the largest and of the smallest size.
    largestFrame = length > largestSize ? i : largestFrame;
    largestSize = std::max(largestSize, length);
    smallestFrame = length < smallestSize ? i : smallestFrame;
    smallestSize = std::min(smallestSize, length);
  }
  Keyframes.insert(Keyframes.end(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keyCount));
  for (int c = 0; c < FrameClassCount; ++c) {
    TClassStats& stats = block.Classes[c];
    stats.Count = counts[c];
    if (stats.Count == 0) continue;
    stats.Bytes = c < 2 ? bytesLow[c] : bytesHigh[c - 2];
    stats.MinSize = smallest[c];
    stats.MaxSize = largest[c];
    stats.QuantSum = c < 2 ? quantLow[c] : quantHigh[c - 2];
  }
  block.IntraBlocks = intra;
  block.InterBlocks = inter;
  block.SkippedBlocks = skipped;
  block.LargestFrame = largestFrame;
  block.SmallestFrame = smallestFrame;
  return block;
}

void TRangeIndex::Build(const std::vector<TFrameInfo>& Frames, int32_t WindowFrames) {
  FFrames = &Frames;
  FCount = static_cast<int32_t>(Frames.size());
  FWindow = std::max<int32_t>(1, WindowFrames);
  const int32_t count = FCount;
  FBlocks.clear();
  // Rounded up, so that a last part block has its place. The shift and the masks elsewhere need
  // BlockSize to be a power of two, 1 << BlockShift.
  FBlocks.reserve((static_cast<size_t>(count) + BlockSize - 1) >> BlockShift);
  FKeyframes.clear();
  // One pass, block by block: the block's figures, its keyframes and its windows, while its
  // frames are in the cache.
  int64_t window = FirstWindow();
  for (int32_t first = 0; first < count; first += BlockSize) {
    const int32_t end = std::min(count, first + BlockSize);
    TBlock& block = FBlocks.emplace_back(SummariseBlock(Frames.data(), first, end, FKeyframes));
    FindBlockPeak(block, first, window);
  }
}

void TRangeIndex::SetWindow(int32_t WindowFrames) {
  // At least one frame, as an empty window would have no sum to slide. Only the peaks depend on
  // the length, so the other figures of each block stay as Build left them.
  FWindow = std::max<int32_t>(1, WindowFrames);
  int64_t window = FirstWindow();
  for (size_t b = 0; b < FBlocks.size(); ++b)
    FindBlockPeak(FBlocks[b], static_cast<int32_t>(b << BlockShift), window);
}

int64_t TRangeIndex::FirstWindow() const {
  if (FrameCount() < FWindow) return 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < FWindow; ++i) sum += (*FFrames)[i].Length;
  return sum;
}

// Window comes in as the sum of the window starting at First and goes out as that of the first
// start after this block, so blocks must be visited in order from 0. With FWindow 3 and lengths 5,
// 1, 4, 2 the sum goes from 10 to 7 by adding 2 and taking 5 away.
void TRangeIndex::FindBlockPeak(TBlock& Block, int32_t First, int64_t& Window) const {
  const int32_t count = FrameCount();
  // Windows start at frames 0 ... count - FWindow.
  const int64_t last =
      std::min<int64_t>(static_cast<int64_t>(First) + BlockSize - 1, int64_t{count} - FWindow);
  Block.PeakBytes = 0;
  Block.PeakStart = -1;
  if (last < First) return;
  const TFrameInfo* frames = FFrames->data();
  int64_t best = Window, sum = Window;
  int32_t bestStart = First;
  for (int32_t start = First;; ++start) {
    if (sum > best) {
      best = sum;
      bestStart = start;
    }
    // Moved on before the exit test, so that the sum handed on belongs to the next block; the last
    // window of all has no frame to take in.
    if (start + FWindow < count) sum += int64_t{frames[start + FWindow].Length} - frames[start].Length;
    if (start == last) break;
  }
  Block.PeakBytes = best;
  Block.PeakStart = bestStart;
  Window = sum;
}

void TRangeIndex::AddFrame(TRangeStats& Stats, int32_t Index) const {
  const TFrameInfo& info = (*FFrames)[Index];
  Stats.Classes[static_cast<int>(FrameClassOf(info.FrameType))].Add(info.Length, QuantValue(info));
  Stats.IntraBlocks += info.KBlocks;
  Stats.InterBlocks += info.MBlocks;
  Stats.SkippedBlocks += info.UBlocks;
  if (Stats.LargestFrame < 0 || info.Length > Stats.LargestSize) {
    Stats.LargestFrame = Index;
    Stats.LargestSize = info.Length;
  }
  if (Stats.SmallestFrame < 0 || info.Length < Stats.SmallestSize) {
    Stats.SmallestFrame = Index;
    Stats.SmallestSize = info.Length;
  }
}

void TRangeIndex::AddBlock(TRangeStats& Stats, const TBlock& Block) const {
  for (int c = 0; c < FrameClassCount; ++c) Stats.Classes[c].Merge(Block.Classes[c]);
  Stats.IntraBlocks += Block.IntraBlocks;
  Stats.InterBlocks += Block.InterBlocks;
  Stats.SkippedBlocks += Block.SkippedBlocks;
  const int32_t largest = (*FFrames)[Block.LargestFrame].Length;
  if (Stats.LargestFrame < 0 || largest > Stats.LargestSize) {
    Stats.LargestFrame = Block.LargestFrame;
    Stats.LargestSize = largest;
  }
  const int32_t smallest = (*FFrames)[Block.SmallestFrame].Length;
  if (Stats.SmallestFrame < 0 || smallest < Stats.SmallestSize) {
    Stats.SmallestFrame = Block.SmallestFrame;
    Stats.SmallestSize = smallest;
  }
}

// An interval belongs to the range that holds its keyframe, even when it ends beyond Last. With
// keyframes 0, 250 and 400 in 500 frames, the range 100 to 300 has one interval, of 150 frames.
void TRangeIndex::AddIntervals(TRangeStats& Stats, int32_t First, int32_t Last) const {
  const auto begin = std::lower_bound(FKeyframes.begin(), FKeyframes.end(), First);
  const auto end = std::upper_bound(begin, FKeyframes.end(), Last);
  if (begin == end) return;
  const int32_t count = FrameCount();
  Stats.Intervals = end - begin;
  // The lengths telescope: from the first keyframe to where the last interval ends.
  Stats.IntervalFrames = (end == FKeyframes.end() ? count : *end) - *begin;
  Stats.ShortestInterval = std::numeric_limits<int32_t>::max();
  for (auto k = begin; k != end; ++k) {
    const int32_t next = k + 1 == FKeyframes.end() ? count : k[1];
    const int32_t length = next - *k;
    Stats.ShortestInterval = std::min(Stats.ShortestInterval, length);
    Stats.LongestInterval = std::max(Stats.LongestInterval, length);
  }
}

// The window at LastStart must end within the frames. An earlier peak in Stats is replaced only by
// a larger one, so calls in rising order keep the first.
void TRangeIndex::ScanWindows(TRangeStats& Stats, int32_t FirstStart, int32_t LastStart) const {
  if (LastStart < FirstStart) return;
  const std::vector<TFrameInfo>& frames = *FFrames;
  int64_t sum = 0;
  for (int32_t i = FirstStart; i < FirstStart + FWindow; ++i) sum += frames[i].Length;
  for (int32_t start = FirstStart;; ++start) {
    if (Stats.PeakStart < 0 || sum > Stats.PeakBytes) {
      Stats.PeakBytes = sum;
      Stats.PeakStart = start;
    }
    if (start == LastStart) break;
    sum += frames[start + FWindow].Length - frames[start].Length;
  }
}

void TRangeIndex::FindPeak(TRangeStats& Stats, int32_t First, int32_t Last) const {
  const int64_t length = static_cast<int64_t>(Last) - First + 1;
  // A range no longer than the window is one window by itself; 10 frames under a window of 25 give
  // PeakFrames 10. This reads TotalBytes, which Query must have summed before.
  if (length <= FWindow) {
    Stats.PeakStart = First;
    Stats.PeakFrames = static_cast<int32_t>(length);
    Stats.PeakBytes = Stats.TotalBytes;
    return;
  }
  Stats.PeakFrames = FWindow;
  // Windows start from First to lastStart; whole blocks of starts take their stored maximum.
  const int32_t lastStart = Last - FWindow + 1;
  int32_t start = First;
  // First rounded up to a block boundary, or one past lastStart when that comes sooner. Were
  // BlockSize 8, with First 5 and lastStart 30, the starts 5 to 7 would be scanned, the blocks at
  // 8 and 16 taken whole, and 24 to 30 scanned.
  const int32_t firstWhole = std::min<int64_t>(
      lastStart + 1LL, (static_cast<int64_t>(First) + BlockSize - 1) & ~int64_t{BlockSize - 1});
  ScanWindows(Stats, start, firstWhole - 1);
  start = firstWhole;
  // The whole block of starts must be allowed: a window starting past lastStart would count frames
  // beyond Last.
  while (static_cast<int64_t>(start) + BlockSize - 1 <= lastStart) {
    const TBlock& block = FBlocks[start >> BlockShift];
    if (block.PeakStart >= 0 && (Stats.PeakStart < 0 || block.PeakBytes > Stats.PeakBytes)) {
      Stats.PeakBytes = block.PeakBytes;
      Stats.PeakStart = block.PeakStart;
    }
    start += BlockSize;
  }
  ScanWindows(Stats, start, lastStart);
}

TRangeStats TRangeIndex::Query(int32_t First, int32_t Last) const {
  TRangeStats stats;
  const int32_t count = FrameCount();
  First = std::max<int32_t>(First, 0);
  Last = std::min<int32_t>(Last, count - 1);
  stats.First = First;
  stats.Last = Last;
  // An empty range ends here, before FindPeak would name First as a peak.
  if (Last < First) return stats;
  stats.Frames = static_cast<int64_t>(Last) - First + 1;
  // 64 bits, so that adding BlockSize cannot overflow near the top of int32_t.
  int64_t i = First;
  for (; i <= Last && (i & (BlockSize - 1)) != 0; ++i) AddFrame(stats, static_cast<int32_t>(i));
  for (; i + BlockSize - 1 <= Last; i += BlockSize) AddBlock(stats, FBlocks[i >> BlockShift]);
  for (; i <= Last; ++i) AddFrame(stats, static_cast<int32_t>(i));
  for (const TClassStats& c : stats.Classes) stats.TotalBytes += c.Bytes;
  AddIntervals(stats, First, Last);
  FindPeak(stats, First, Last);
  return stats;
}

int32_t TRangeIndex::NextKeyframe(int32_t Frame) const {
  // upper_bound finds the first keyframe after Frame itself, so a keyframe at Frame is not
  // returned.
  const auto next = std::upper_bound(FKeyframes.begin(), FKeyframes.end(), Frame);
  return next == FKeyframes.end() || *next >= FrameCount() ? -1 : *next;
}

int32_t TRangeIndex::PreviousKeyframe(int32_t Frame) const {
  const auto next = std::lower_bound(FKeyframes.begin(), FKeyframes.end(), std::min(Frame, FrameCount()));
  return next == FKeyframes.begin() ? -1 : next[-1];
}

// Whole blocks whose largest frame is not above the threshold are passed over at once.
int32_t TRangeIndex::NextAbove(int32_t Frame, int64_t Threshold) const {
  if (!FFrames) return -1;
  const std::vector<TFrameInfo>& frames = *FFrames;
  const int32_t count = FrameCount();
  for (int64_t i = std::max<int64_t>(0, static_cast<int64_t>(Frame) + 1); i < count;) {
    // Passing over needs the block's first frame and all its frames to follow; a part block at the
    // end is tested frame by frame.
    if ((i & (BlockSize - 1)) == 0 && i + BlockSize <= count &&
        frames[FBlocks[i >> BlockShift].LargestFrame].Length <= Threshold) {
      i += BlockSize;
      continue;
    }
    if (frames[i].Length > Threshold) return static_cast<int32_t>(i);
    ++i;
  }
  return -1;
}

int32_t TRangeIndex::PreviousAbove(int32_t Frame, int64_t Threshold) const {
  if (!FFrames) return -1;
  const std::vector<TFrameInfo>& frames = *FFrames;
  for (int64_t i = std::min<int64_t>(FrameCount(), Frame) - 1; i >= 0;) {
    // Going backwards, a block is passed over from its last frame, which also shows that it is
    // whole.
    if ((i & (BlockSize - 1)) == BlockSize - 1 &&
        frames[FBlocks[i >> BlockShift].LargestFrame].Length <= Threshold) {
      i -= BlockSize;
      continue;
    }
    if (frames[i].Length > Threshold) return static_cast<int32_t>(i);
    --i;
  }
  return -1;
}
