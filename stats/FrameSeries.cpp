// Series of frames: built from a statistics file's records or from plain frames, with their
// prefix sums.

#include "stats/FrameSeries.h"

#include <algorithm>
#include <limits>

#include "core/Exceptions.h"
#include "stats/BufferModel.h"

const char* SeriesSourceName(TSeriesSource Source) {
  switch (Source) {
    case TSeriesSource::Statistics:
      return "statistics file";
    case TSeriesSource::VideoFrames:
      return "video frames";
    case TSeriesSource::Plan:
      return "predicted pass";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new enumerator is not handled.
  return "series";
}

namespace {

// Hundredths are taken as they stand; 0 means the whole quantizer counts instead, so 31 becomes
// 3100. The product is formed in 64 bits and then clamped, so 400 gives 32767 rather than wrapping
// to a negative number.
int16_t QuantOf(const TFrameInfo& Info) {
  if (Info.QuantHundredths != 0) return Info.QuantHundredths;
  const int64_t hundredths = static_cast<int64_t>(Info.Quant) * 100;
  return static_cast<int16_t>(std::clamp<int64_t>(hundredths, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

}  // namespace

// Works in two passes over the records: the first copies the frames and learns whether the block
// counts fit 16 bits, the second stores the counts in the width chosen.
TFrameSeries TFrameSeries::FromStats(std::string Name, const std::vector<TFrameInfo>& Frames,
                                     const TStatsLayout& Layout, TSeriesSource Source) {
  TFrameSeries series;
  series.FName = std::move(Name);
  series.FSource = Source;
  series.FHasQuant = true;
  series.FFractionalQuant = Layout.FractionalQuant;
  series.FFrames.resize(Frames.size());
  // One width serves the whole series: a single count of 70000, or a negative one, sends all
  // counts to 32 bits.
  bool small = true;
  for (size_t i = 0; i < Frames.size(); ++i) {
    const TFrameInfo& info = Frames[i];
    series.FFrames[i] = TSeriesFrame{info.Length, QuantOf(info), info.FrameType, IsKeyframe(info.FrameType)};
    for (const int32_t count : {info.KBlocks, info.MBlocks, info.UBlocks})
      small = small && count >= 0 && count <= std::numeric_limits<uint16_t>::max();
  }
  // Without inter block counts both vectors stay empty, which is how HasBlocks and Blocks tell
  // that a series has none.
  if (Layout.HasInterBlocks && !Frames.empty()) {
    if (small)
      series.FBlocks16.reserve(3 * Frames.size());
    else
      series.FBlocks32.reserve(3 * Frames.size());
    for (const TFrameInfo& info : Frames)
      for (const int32_t count : {info.KBlocks, info.MBlocks, info.UBlocks}) {
        if (small)
          series.FBlocks16.push_back(static_cast<uint16_t>(count));
        else
          series.FBlocks32.push_back(count);
      }
  }
  series.Finish();
  return series;
}

const char* const NoFramesToCompareMessage = "The file holds no frames of a statistics file to compare";

// The totals are filled by the reader but not used here.
TFrameSeries ReadStatsSeries(const std::string& FileName, std::string Name) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  ReadStatsFrames(FileName, frames, totals, layout);
  // An empty file, or one of another kind that the XviD reader takes for one without rows.
  if (frames.empty()) throw Exception(NoFramesToCompareMessage);
  TFrameSeries series = TFrameSeries::FromStats(std::move(Name), frames, layout);
  // Comes after the series is built, because both the order and its check take the frame count
  // from it.
  series.SetCodingOrder(::CodingOrder(layout, series.FrameCount()));
  return series;
}

void TFrameSeries::SetCodingOrder(std::vector<int32_t> Order) {
  FCodingOrder = KeptCodingOrder(std::move(Order), FFrames.size());
}

// Takes over the caller's frames unchanged. FractionalQuant stays false here, even when HasQuant
// is true.
TFrameSeries TFrameSeries::FromFrames(std::string Name, TSeriesSource Source,
                                      std::vector<TSeriesFrame> Frames, bool HasQuant) {
  TFrameSeries series;
  series.FName = std::move(Name);
  series.FSource = Source;
  series.FHasQuant = HasQuant;
  series.FFrames = std::move(Frames);
  series.Finish();
  return series;
}

// Counts lie in threes, so frame 5 is read from elements 15 to 17. At most one of the two vectors
// is filled. Frame is not range-checked and must be below FrameCount().
std::array<int32_t, 3> TFrameSeries::Blocks(int32_t Frame) const {
  const size_t at = 3 * static_cast<size_t>(Frame);
  if (!FBlocks16.empty()) return {FBlocks16[at], FBlocks16[at + 1], FBlocks16[at + 2]};
  if (!FBlocks32.empty()) return {FBlocks32[at], FBlocks32[at + 1], FBlocks32[at + 2]};
  return {0, 0, 0};
}

// Counts capacity, not size, so reserved but unused room is included; the name and the object
// itself are not.
size_t TFrameSeries::MemoryBytes() const {
  return FFrames.capacity() * sizeof(TSeriesFrame) + FSums.capacity() * sizeof(int64_t) +
         FBlocks16.capacity() * sizeof(uint16_t) + FBlocks32.capacity() * sizeof(int32_t) +
         (FLowConfidence.capacity() + FCodingOrder.capacity()) * sizeof(int32_t);
}

// Must run once the frames are final, as SizeSum, TotalSize and MaxSize read only what it
// computes. Sizes 100, 50 and 70 give sums 0, 100, 150 and 220, so frames 1 and 2 hold 220 - 100 =
// 120 bytes. The extra leading 0 makes an empty series total 0.
void TFrameSeries::Finish() {
  FSums.assign(FFrames.size() + 1, 0);
  int64_t sum = 0;
  int32_t largest = 0;
  for (size_t i = 0; i < FFrames.size(); ++i) {
    sum += FFrames[i].Size;
    largest = std::max(largest, FFrames[i].Size);
    FSums[i + 1] = sum;
  }
  FMaxSize = largest;
  // Frames handed to FromFrames may carry spare capacity, which would otherwise stay allocated as
  // long as the series lives.
  FFrames.shrink_to_fit();
}
