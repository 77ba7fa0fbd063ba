#pragma once
// What a range of frames holds in a log's kept columns, as the Statistics window shows it: the
// mean of a decimal column per frame class (and, for x265's q-noVbv, the frames whose
// quantizer the rate cap moved off it), the scene cuts, how far ahead of its display a frame
// was coded, and each reference's share of the blocks counted.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "stats/EncoderLogs.h"
#include "stats/RangeStats.h"

struct TKeptFigure {
  const TKeptColumn* Column = nullptr;
  // Hundredths: per frame class, the frames with a number and the sum of their hundredths.
  std::array<int64_t, FrameClassCount> Count{};
  std::array<int64_t, FrameClassCount> Sum{};
  int64_t Moved = 0;  // q-noVbv: frames whose quantizer is not this one
  // Flag: the frames set, and the first of them (-1 for none).
  int64_t Set = 0;
  int32_t FirstSet = -1;
  // Order: the most frames a frame was coded ahead of its display (in - out), and that frame.
  std::optional<int64_t> MostAhead;
  int32_t MostAheadFrame = -1;
  // Counts: the sum of each position's count (x264: the blocks that used each reference).
  std::vector<int64_t> CountSums;

  std::optional<double> Mean(TFrameClass Class) const;
};

// One figure per kept column, in the layout's order, over frames First ... Last (clamped).
std::vector<TKeptFigure> KeptFigures(const TStatsLayout& Layout, const std::vector<TFrameInfo>& Frames,
                                     int32_t First, int32_t Last);
