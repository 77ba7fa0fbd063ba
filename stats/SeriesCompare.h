#pragma once
// Two series on one frame axis: their alignment by display frame number with an offset, and
// what their difference holds over a range (bytes, the ratio of each second, frames whose
// class differs, keyframes moved, the quantizer difference). The windows and the command line
// compute every figure of a comparison here.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "stats/FrameSeries.h"

// B's frame k stands at frame k + Offset of A's axis; A's frames First() ... End() - 1 are the
// ones that have a frame of B (the overlap), none when the series do not meet.
struct TSeriesAlignment {
  int32_t Offset = 0;
  int32_t CountA = 0;
  int32_t CountB = 0;

  int32_t First() const { return static_cast<int32_t>(std::clamp<int64_t>(Offset, 0, std::max(0, CountA))); }
  int32_t End() const {
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(CountB) + Offset, First(), std::max(0, CountA)));
  }
  int32_t Overlap() const { return End() - First(); }
  // B's frame at A's frame, -1 where B has none.
  int32_t FrameOfB(int32_t AFrame) const {
    const int64_t b = static_cast<int64_t>(AFrame) - Offset;
    return AFrame >= 0 && AFrame < CountA && b >= 0 && b < CountB ? static_cast<int32_t>(b) : -1;
  }
};

// How the bars and the differences are aggregated: each frame alone, the second it falls in
// (runs of one second of frames from frame 0 of the axis), or its keyframe interval (of A;
// frames before the first keyframe are an interval of their own).
enum class TAggregation : uint8_t { Frame, Second, Interval };
const char* AggregationName(TAggregation Aggregation);

struct TSeriesComparison {
  // The frames of A compared: the overlap within the range asked; Frames is 0 when none.
  int32_t First = 0;
  int32_t Last = -1;
  int64_t Frames = 0;
  int64_t BytesA = 0;  // over the frames compared
  int64_t BytesB = 0;
  // B / A of every second of the frames compared (the last may be partial) where A has bytes.
  int64_t Seconds = 0;
  std::optional<double> MinSecondRatio;
  std::optional<double> MedianSecondRatio;  // the mean of the two middle ones for an even count
  std::optional<double> MaxSecondRatio;
  int64_t ClassesDiffer = 0;
  // Frames that are a keyframe in one series and not in the other.
  int64_t KeyframesMoved = 0;
  // B − A of the quantizer where both series have one; empty where one has none.
  int64_t QuantFrames = 0;
  std::optional<double> MeanQuantDiff;
  std::optional<double> MinQuantDiff;
  std::optional<double> MaxQuantDiff;
};

// Compares A's frames First ... Last (clamped to the overlap) with B's aligned frames, the
// seconds at Fps (none where the rate gives no number).
TSeriesComparison CompareSeries(const TFrameSeries& A, const TFrameSeries& B,
                                const TSeriesAlignment& Alignment, double Fps, int32_t First, int32_t Last);

// A's frames whose class differs from B's aligned frame, and those that are a keyframe in one
// series and not in the other, ascending.
struct TSeriesMarks {
  std::vector<int32_t> ClassDiffers;
  std::vector<int32_t> KeyMoved;
  // B's frames of low confidence (a predicted pass) on A's axis.
  std::vector<int32_t> LowConfidence;
};
TSeriesMarks MarkDifferences(const TFrameSeries& A, const TFrameSeries& B, const TSeriesAlignment& Alignment);

// Prefix sums over A's frames of B's quantizer less A's, in hundredths, where B has a frame
// there (0 elsewhere): CountA + 1 values.
std::vector<int64_t> QuantDiffSums(const TFrameSeries& A, const TFrameSeries& B,
                                   const TSeriesAlignment& Alignment);

// A's keyframes in ascending order, for the interval aggregation.
std::vector<int32_t> Keyframes(const TFrameSeries& Series);

// The frames A's frames Lo ... Hi - 1 widen to under an aggregation: to whole seconds of
// WindowFrames, or to whole intervals between Keys (ascending); clamped to 0 ... Count.
void AggregateRange(TAggregation Aggregation, int32_t WindowFrames, const std::vector<int32_t>& Keys,
                    int64_t Count, int64_t& Lo, int64_t& Hi);

// The bytes of B's frames aligned with A's frames Lo ... Hi - 1 and how many they are.
inline int64_t AlignedSum(const TFrameSeries& B, const TSeriesAlignment& Alignment, int64_t Lo, int64_t Hi,
                          int64_t& Frames) {
  const int64_t lo = std::max<int64_t>(Lo, Alignment.First());
  const int64_t hi = std::min<int64_t>(Hi, Alignment.End());
  Frames = hi > lo ? hi - lo : 0;
  return hi > lo ? B.SizeSum(lo - Alignment.Offset, hi - Alignment.Offset) : 0;
}

// A series' own figures over its frames First ... Last (clamped): bytes, the window of
// WindowFrames frames with the most bytes (the first such; the range as one window where it is
// shorter), and the quantizers of each class where the series has them.
struct TSeriesFigures {
  int64_t Frames = 0;
  int64_t Bytes = 0;
  int32_t PeakStart = -1;
  int32_t PeakFrames = 0;
  int64_t PeakBytes = 0;
  std::array<int64_t, FrameClassCount> Count{};
  std::array<double, FrameClassCount> QuantSum{};
};
TSeriesFigures SeriesFigures(const TFrameSeries& Series, int32_t First, int32_t Last, int32_t WindowFrames);
