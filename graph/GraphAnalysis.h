#pragma once
// What the painting options read for a column of frames, at the same cost at every zoom: the
// class of the column's largest frame and the largest bitrate of the second around any of its
// frames from sparse tables over blocks of 16 frames and the best up to and from each frame
// within its block; the sums of the quantizer, the block mix and the keyframe intervals' mean
// sizes from prefix sums (40 bytes a frame). Built on the first paint that needs it, from the
// model's frames.

#include <array>
#include <cstdint>
#include <vector>

#include "stats/RangeStats.h"

class TGraphModel;

struct TColumnMix {
  int64_t Quant = 0;  // quantizer in hundredths, summed
  int64_t Intra = 0, Inter = 0, Skipped = 0;
  int64_t IntervalMean = 0;  // the mean size of each frame's keyframe interval, summed
};

class TGraphAnalysis {
public:
  // Window: the frames of the surrounding second (at least 1).
  void Build(const TGraphModel& Model, int32_t Window);
  bool Matches(const TGraphModel& Model, int32_t Window) const;

  // Over frames Lo ... Hi - 1 (0 <= Lo < Hi <= the frames).
  TFrameClass LargestClass(int64_t Lo, int64_t Hi) const;
  // The largest mean frame size, in bytes, of the surrounding second of any of the frames: the
  // window of Window frames around the frame that the CSV's kbps_1s uses (SurroundingWindow).
  int32_t PeakSecond(int64_t Lo, int64_t Hi) const;
  TColumnMix Mix(int64_t Lo, int64_t Hi) const;
  // The file's smallest and largest quantizer in hundredths (0 and 0 with no frames).
  int32_t MinQuant() const { return FMinQuant; }
  int32_t MaxQuant() const { return FMaxQuant; }

  // The quantizer as the frame holds it, in hundredths.
  static int32_t QuantOf(const TFrameInfo& Frame);

private:
  static constexpr int32_t BlockShift = 4;
  static constexpr int32_t BlockSize = 1 << BlockShift;

  int32_t SecondAt(int64_t Frame) const;
  // A frame's rank among the largest: its length, and before that a lower number; the tables
  // hold these, so that a query reads no frame but the one it finds.
  int64_t Rank(int64_t Frame) const;
  static int64_t FrameOfRank(int64_t Rank) { return INT32_MAX - (Rank & 0xFFFFFFFF); }
  void AddFrames(TColumnMix& Mix, int64_t Lo, int64_t Hi) const;

  const TGraphModel* FModel = nullptr;
  uint64_t FRevision = 0;
  int32_t FCount = -1;
  int32_t FWindow = 0;
  int32_t FMinQuant = 0;
  int32_t FMaxQuant = 0;
  std::vector<int32_t> FIntervalMean;            // per frame
  std::vector<TFrameClass> FClass;               // per frame, dense: a column's largest is a random read
  std::vector<TColumnMix> FSums;  // FSums[i]: the sums over frames 0 ... i - 1
  // Within each block: the largest frame and the peak second from the block's start up to each
  // frame and from each frame to the block's end, so a column's partial blocks cost one read.
  std::vector<int64_t> FLargestIn, FLargestOut;  // ranks
  std::vector<int32_t> FSecondIn, FSecondOut;
  std::vector<std::vector<int64_t>> FLargest;    // level k: the rank of the largest frame of 2^k blocks
  std::vector<std::vector<int32_t>> FSecond;     // level k: the peak second of 2^k blocks
};

// The analysis of the model's frames for this window, built anew when the frames or the
// window changed since the last call on this thread.
const TGraphAnalysis& GraphAnalysis(const TGraphModel& Model, int32_t Window);
