#pragma once
// A series: one source's frames on the graph's frame axis (display frame number), as data only.
// Each frame keeps its size, type letter, key flag and, where the source has them, its quantizer
// and block counts, in 8 bytes (16-bit block counts add 6 more, 32-bit ones 12), plus a 64-bit
// prefix sum of the sizes, so the bytes of any run of frames cost two subtractions.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/EncoderLogs.h"
#include "stats/FrameInfo.h"
#include "stats/RangeStats.h"

enum class TSeriesSource : uint8_t { Statistics, VideoFrames, Plan };

// "statistics file", "video frames", "predicted pass".
const char* SeriesSourceName(TSeriesSource Source);

// One frame as a series holds it.
struct TSeriesFrame {
  int32_t Size = 0;
  int16_t QuantHundredths = 0;  // meaningful where the series has a quantizer
  char Type = 0;                // the type letter as the source gives it (I, P, B, i, b, ...)
  bool Key = false;
  bool operator==(const TSeriesFrame&) const = default;
};
static_assert(sizeof(TSeriesFrame) == 8, "a series frame is 8 bytes");

class TFrameSeries;
// A statistics file of any format the reader understands as a series named Name, with the
// coding order of its rows where they are in it (an x264 or x265 log). Its errors
// are the reader's (a file that cannot be opened, of no known format, a row that fails); a
// file that fails part way is refused whole, so a damaged file never stands as a comparison.
// A file without a frame (an empty one, one of another kind) is refused with
// NoFramesToCompareMessage.
TFrameSeries ReadStatsSeries(const std::string& FileName, std::string Name);
extern const char* const NoFramesToCompareMessage;

class TFrameSeries {
public:
  TFrameSeries() = default;
  // A statistics file's records: a frame is key where its type is intra; the quantizer as the
  // file writes it (an XviD file's whole quantizer, saturated to ±327.67); blocks where the
  // file tells all three counts.
  static TFrameSeries FromStats(std::string Name, const std::vector<TFrameInfo>& Frames,
                                const TStatsLayout& Layout, TSeriesSource Source = TSeriesSource::Statistics);
  // Frames from any other source (a video's packets, a predicted pass), without blocks.
  static TFrameSeries FromFrames(std::string Name, TSeriesSource Source, std::vector<TSeriesFrame> Frames,
                                 bool HasQuant);

  const std::string& Name() const { return FName; }
  TSeriesSource Source() const { return FSource; }
  int32_t FrameCount() const { return static_cast<int32_t>(FFrames.size()); }
  // Frame must lie in 0 ... FrameCount() - 1.
  const TSeriesFrame& Frame(int32_t Frame) const { return FFrames[static_cast<size_t>(Frame)]; }
  const std::vector<TSeriesFrame>& Frames() const { return FFrames; }
  TFrameClass Class(int32_t Frame) const { return FrameClassOf(FFrames[static_cast<size_t>(Frame)].Type); }
  double Quant(int32_t Frame) const { return FFrames[static_cast<size_t>(Frame)].QuantHundredths / 100.0; }
  bool HasQuant() const { return FHasQuant; }
  // The quantizer is written with two decimals (an encoder log's), else as a whole number.
  bool FractionalQuant() const { return FFractionalQuant; }
  bool HasBlocks() const { return !FBlocks16.empty() || !FBlocks32.empty(); }
  // Intra, inter and skipped blocks; zeros where the series has none.
  std::array<int32_t, 3> Blocks(int32_t Frame) const;

  // Bytes of frames Lo ... Hi - 1, 0 <= Lo <= Hi <= FrameCount().
  int64_t SizeSum(int64_t Lo, int64_t Hi) const {
    return FSums[static_cast<size_t>(Hi)] - FSums[static_cast<size_t>(Lo)];
  }
  int64_t TotalSize() const { return FSums.back(); }
  int32_t MaxSize() const { return FMaxSize; }
  // The frames a predicted pass is least sure of, ascending; empty for other sources.
  const std::vector<int32_t>& LowConfidence() const { return FLowConfidence; }
  void SetLowConfidence(std::vector<int32_t> Frames) { FLowConfidence = std::move(Frames); }
  // The order in which the frames were coded, as display numbers; empty for display order.
  const std::vector<int32_t>& CodingOrder() const { return FCodingOrder; }
  // Kept only where it is not display order and holds every frame once.
  void SetCodingOrder(std::vector<int32_t> Order);
  size_t MemoryBytes() const;

private:
  void Finish();

  std::string FName;
  TSeriesSource FSource = TSeriesSource::Statistics;
  bool FHasQuant = false;
  bool FFractionalQuant = false;
  int32_t FMaxSize = 0;
  std::vector<TSeriesFrame> FFrames;
  std::vector<int64_t> FSums{0};  // FSums[i]: bytes of frames 0 ... i - 1
  // Three counts a frame, 16 bits where every count of the file fits, else 32.
  std::vector<uint16_t> FBlocks16;
  std::vector<int32_t> FBlocks32;
  std::vector<int32_t> FLowConfidence;
  std::vector<int32_t> FCodingOrder;
};
