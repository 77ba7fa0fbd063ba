#pragma once
// What a range of frames holds: sizes, frame classes, keyframe intervals, block mix and the
// peak one-second window, answered for any range of a file of millions of frames in well under
// a millisecond from an index of small per-block summaries built once after a load.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "stats/FrameInfo.h"

enum class TFrameClass : uint8_t { I = 0, P = 1, B = 2, Other = 3 };
constexpr int FrameClassCount = 4;

// The class a frame's type letter stands for; letters of either case; anything else is Other.
namespace RangeStatsDetail {

// The class of every byte value, so that a frame's class costs one load.
constexpr std::array<TFrameClass, 256> MakeClassTable() {
  std::array<TFrameClass, 256> table{};
  table.fill(TFrameClass::Other);
  table['i'] = table['I'] = TFrameClass::I;
  table['p'] = table['P'] = TFrameClass::P;
  table['b'] = table['B'] = TFrameClass::B;
  return table;
}
inline constexpr std::array<TFrameClass, 256> ClassTable = MakeClassTable();

}  // namespace RangeStatsDetail

// Inline, as the loops over every frame call it.
inline TFrameClass FrameClassOf(char FrameType) {
  return RangeStatsDetail::ClassTable[static_cast<unsigned char>(FrameType)];
}
// "I", "P", "B" or "other", as the figures and the exports name the classes.
const char* FrameClassName(TFrameClass Class);
// The quantizer as the encoder wrote it: an encoder log's hundredths, else the whole number.
inline double QuantValue(const TFrameInfo& Frame) {
  return Frame.QuantHundredths != 0 ? Frame.QuantHundredths / 100.0 : static_cast<double>(Frame.Quant);
}
// A frame that starts a keyframe interval: an intra frame.
inline bool IsKeyframe(char FrameType) { return FrameClassOf(FrameType) == TFrameClass::I; }

struct TClassStats {
  int64_t Count = 0;
  int64_t Bytes = 0;
  int32_t MinSize = 0;  // of the frames counted; 0 when Count is 0
  int32_t MaxSize = 0;
  double QuantSum = 0;  // the mean quantizer is QuantSum / Count

  // Counts one frame of the class.
  void Add(int32_t Size, double Quant) {
    MinSize = Count == 0 ? Size : std::min(MinSize, Size);
    MaxSize = Count == 0 ? Size : std::max(MaxSize, Size);
    ++Count;
    Bytes += Size;
    QuantSum += Quant;
  }
  // Counts the frames another summary of the class counted.
  void Merge(const TClassStats& Other);
};

struct TRangeStats {
  int32_t First = 0;  // the range, both ends included; Frames is 0 for an empty range
  int32_t Last = -1;
  int64_t Frames = 0;
  int64_t TotalBytes = 0;
  int32_t LargestFrame = -1;  // the first frame of the largest size; -1 when Frames is 0
  int32_t LargestSize = 0;
  int32_t SmallestFrame = -1;
  int32_t SmallestSize = 0;
  std::array<TClassStats, FrameClassCount> Classes{};
  // Keyframe intervals that start in the range; each runs to the frame before the next
  // keyframe of the file, or to its last frame.
  int64_t Intervals = 0;
  int64_t IntervalFrames = 0;  // their lengths summed; the mean is IntervalFrames / Intervals
  int32_t ShortestInterval = 0;
  int32_t LongestInterval = 0;
  int64_t IntraBlocks = 0;
  int64_t InterBlocks = 0;
  int64_t SkippedBlocks = 0;
  // The window of WindowFrames consecutive frames inside the range with the most bytes (the
  // first such); a range shorter than the window is one window of all its frames.
  int32_t PeakStart = -1;
  int32_t PeakFrames = 0;
  int64_t PeakBytes = 0;
};

// Figures derived at a frame rate; empty where the rate (0, negative, not a number) or an empty
// range leaves them undefined, so that no caller divides by zero.
std::optional<double> DurationSeconds(const TRangeStats& Stats, double Fps);
std::optional<double> AverageKbps(const TRangeStats& Stats, double Fps);
std::optional<double> PeakKbps(const TRangeStats& Stats, double Fps);
// Shares and means; empty where their count is 0.
std::optional<double> ByteShare(const TRangeStats& Stats, TFrameClass Class);
std::optional<double> MeanSize(const TClassStats& Class);
std::optional<double> MeanQuant(const TClassStats& Class);
std::optional<double> MeanInterval(const TRangeStats& Stats);
// The intra, inter and skipped blocks as shares of all blocks.
std::optional<std::array<double, 3>> BlockShares(const TRangeStats& Stats);
// The kbps of Bytes over Frames frames at Fps.
std::optional<double> Kbps(int64_t Bytes, int64_t Frames, double Fps);

class TRangeIndex {
public:
  // Summarises the frames; the frames must stay alive and unchanged while queries run.
  // WindowFrames (at least 1) is the length of the peak window.
  void Build(const std::vector<TFrameInfo>& Frames, int32_t WindowFrames);
  // A new window length: the window maxima are summed anew, the rest is kept.
  void SetWindow(int32_t WindowFrames);
  int32_t WindowFrames() const { return FWindow; }
  // The frames summarised: those of the last Build, fewer if the list has been cut since.
  int32_t FrameCount() const { return FFrames ? std::min(FCount, static_cast<int32_t>(FFrames->size())) : 0; }

  size_t MemoryBytes() const {
    return FBlocks.capacity() * sizeof(TBlock) + FKeyframes.capacity() * sizeof(int32_t);
  }

  // The first keyframe after Frame, the last before it; -1 when there is none.
  int32_t NextKeyframe(int32_t Frame) const;
  int32_t PreviousKeyframe(int32_t Frame) const;
  // The first frame after Frame larger than Threshold, the last before it; -1 when none.
  int32_t NextAbove(int32_t Frame, int64_t Threshold) const;
  int32_t PreviousAbove(int32_t Frame, int64_t Threshold) const;

  // First and Last are clamped to the file; a range with Last < First is empty.
  TRangeStats Query(int32_t First, int32_t Last) const;

  // The frames of a window: one second at Fps, at least one frame.
  static int32_t WindowForRate(double Fps);

private:
  static constexpr int32_t BlockShift = 6;
  static constexpr int32_t BlockSize = 1 << BlockShift;

  struct TBlock {
    std::array<TClassStats, FrameClassCount> Classes{};
    int64_t IntraBlocks = 0, InterBlocks = 0, SkippedBlocks = 0;
    int32_t LargestFrame = -1, SmallestFrame = -1;
    // The best window starting in the block over the whole file (windows reaching past the
    // file's end are not windows).
    int64_t PeakBytes = -1;
    int32_t PeakStart = -1;
  };

  // The figures of frames First ... End - 1, a block's, without its windows; its keyframes are
  // added to Keyframes.
  static TBlock SummariseBlock(const TFrameInfo* Frames, int32_t First, int32_t End,
                               std::vector<int32_t>& Keyframes);
  // The sum of the first window; 0 when the file is shorter than a window.
  int64_t FirstWindow() const;
  // The best window starting in the block that starts at First; Window is the sum of the window
  // starting at First, and is moved on to the block's end.
  void FindBlockPeak(TBlock& Block, int32_t First, int64_t& Window) const;
  void AddFrame(TRangeStats& Stats, int32_t Index) const;
  void AddBlock(TRangeStats& Stats, const TBlock& Block) const;
  void AddIntervals(TRangeStats& Stats, int32_t First, int32_t Last) const;
  void FindPeak(TRangeStats& Stats, int32_t First, int32_t Last) const;
  void ScanWindows(TRangeStats& Stats, int32_t FirstStart, int32_t LastStart) const;

  const std::vector<TFrameInfo>* FFrames = nullptr;
  std::vector<TBlock> FBlocks;
  std::vector<int32_t> FKeyframes;  // positions of the keyframes, ascending
  int32_t FWindow = 1;
  int32_t FCount = 0;
};
