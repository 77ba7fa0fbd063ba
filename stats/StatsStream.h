#pragma once
// The command line's figures of a whole file without holding its frames: the file is read in
// blocks, every block's records are parsed and folded into running figures, and only what a
// figure needs stays (the last keyframe, the frames of one peak window, the last frames of an
// unfinished block of the range index), so memory stays constant however long the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <vector>

#include "stats/BufferModel.h"
#include "stats/EncodeSettings.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameInfo.h"
#include "stats/RangeStats.h"

// The figures of TRangeIndex::Query over all frames, frame by frame. The sums are grouped as
// the index groups them (blocks of 64 frames, the frames after the last whole block one by
// one), so a quantizer mean with hundredths comes out to the same last bit.
class TStatsFold {
public:
  explicit TStatsFold(int32_t WindowFrames);
  void Add(const TFrameInfo& Frame);
  int64_t FrameCount() const { return FCount; }
  TRangeStats Finish() const;

private:
  static constexpr int32_t BlockSize = 64;
  void MergeBlock();

  TRangeStats FStats;
  std::array<TClassStats, FrameClassCount> FBlock{};
  // The sizes, quantizers and classes of the frames of the unfinished block.
  std::array<int32_t, BlockSize> FBlockSizes{};
  std::array<double, BlockSize> FBlockQuants{};
  std::array<TFrameClass, BlockSize> FBlockClasses{};
  int32_t FBlockCount = 0;
  std::vector<int32_t> FWindowLengths;  // the last WindowFrames lengths, a ring
  int32_t FWindowSlot = 0;              // its oldest, once full
  int32_t FWindow;
  int64_t FWindowSum = 0;
  int64_t FCount = 0;
  int64_t FFirstKeyframe = -1;
  int64_t FLastKeyframe = -1;
  int32_t FShortest = std::numeric_limits<int32_t>::max();  // of the intervals ended so far
};

// The first window of Window frames above Cap kbps at Fps, or the first highest when none is;
// a file shorter than the window is one window of all its frames.
class TCapFold {
public:
  TCapFold(int32_t Window, double Fps, double Cap);
  void Add(int32_t Length);
  struct TResult {
    bool Exceeded = false;
    int32_t Start = -1;  // -1: no frames
    int32_t Frames = 0;
    double Kbps = 0;
  };
  TResult Finish() const;

private:
  void Consider(int64_t Start, int64_t Frames, int64_t Bytes);

  std::vector<int32_t> FLengths;  // the last Window lengths, a ring
  int32_t FSlot = 0;              // its oldest, once full
  int32_t FWindow;
  double FFps, FCap;
  int64_t FSum = 0;
  int64_t FCount = 0;
  TResult FResult;
};

// Reads an XviD statistics file in blocks of about BlockBytes, passing its records in file
// order, a block's worth at a time, with the errors (and at the place) a whole read raises.
// Returns false, having passed nothing, when the file is an encoder log: its rows are read
// whole.
bool StreamXvidRecords(const std::string& FileName,
                       const std::function<void(std::span<const TFrameInfo>)>& Add,
                       size_t BlockBytes = size_t{1} << 20);

// FFmpeg's inter blocks over a file, frame by frame: what a frame's intra and skipped blocks
// leave of the picture's blocks, the most intra blocks of an intra frame, which only the whole
// file tells. Frames using more blocks than the count so far wait until it reaches theirs.
class TPictureBlocksFold {
public:
  // Counted: the log tells the skipped blocks (without them the inter blocks are not told).
  explicit TPictureBlocksFold(bool Counted);
  void Add(const TFrameInfo& Frame);
  size_t Held() const { return FAbove.size(); }
  // The inter blocks of all frames; nothing when the log does not tell them.
  std::optional<int64_t> InterBlocks() const;

private:
  bool FCounted;
  int32_t FBlocks = -1;
  int64_t FSum = 0, FCount = 0;  // of the intra and skipped blocks of the frames within it
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> FAbove;
};

// What the command line asks of a streamed file.
struct TStreamRequest {
  // The rate of the figures, given the one the file states (nothing when it states none).
  std::function<double(std::optional<double> Stated)> Rate;
  std::optional<double> MaxKbps;
  double WindowSeconds = 1;
  std::optional<TVbvSettings> Vbv;
};

// The figures of a whole file, as the whole read gives them.
struct TStreamedFigures {
  TStatsFormat Format = TStatsFormat::XviD;
  std::optional<double> StatedFps;
  double Fps = 0;
  std::vector<TEncodeSetting> Settings;  // those the log's first line states
  TRangeStats Stats;
  bool BlockMixKnown = true;
  std::optional<TCapFold::TResult> Cap;  // with a rate cap and a rate above 0
  std::optional<TVbvTrace> Vbv;          // the same with a buffer; no fill of every frame
};

// Reads a statistics file of any format in blocks of about BlockBytes and folds the figures
// of Request, raising the errors a whole read raises. Frames leave the buffer in coding order
// where the log gives it. Returns nothing when a log's figures or error need rows the window
// no longer holds (a reordering or a gap far beyond any encoder's): the file is then read
// whole.
std::optional<TStreamedFigures> StreamFigures(const std::string& FileName, const TStreamRequest& Request,
                                              size_t BlockBytes = size_t{1} << 20);

// Writes the export of an XviD file (WriteFramesCsv of all its frames, at Fps) from its blocks,
// holding a chunk of frames. The rows written before a line that fails stay written, then its
// error is raised. Returns false, having written nothing, for an encoder log, whose kept
// columns need every row.
bool StreamXvidCsv(const std::string& FileName, double Fps,
                   const std::function<void(std::string_view)>& Write, size_t BlockBytes = size_t{1} << 20);
