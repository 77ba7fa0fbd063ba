#pragma once
// The keyframe intervals of a range as a table: where each starts, its frames, duration, bytes,
// bitrate, frames and mean quantizer of each class. An interval runs from a keyframe to the
// frame before the next (or the file's last frame); frames before the first keyframe are an
// interval of their own. The intervals of a range are those that start in it, each as long as
// it is in the file, as the range figures count them.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "stats/FrameInfo.h"
#include "stats/RangeStats.h"

struct TGopRow {
  int32_t Start = 0;
  int32_t Frames = 0;
  int64_t Bytes = 0;
  std::array<int32_t, FrameClassCount> Count{};
  std::array<double, FrameClassCount> QuantSum{};  // of each class's quantizers as written
  double AllQuantSum = 0;
};

std::vector<TGopRow> KeyframeIntervals(const std::vector<TFrameInfo>& Frames, int32_t First, int32_t Last);
// The rows of the file's intervals (KeyframeIntervals over every frame) that start in First ...
// Last: since an interval is as long as it is in the file, they are KeyframeIntervals(Frames,
// First, Last), without a pass over the range's frames.
std::span<const TGopRow> IntervalsStartingIn(const std::vector<TGopRow>& FileRows, int32_t First,
                                             int32_t Last);

// The header and one row per interval, as --gops writes them:
// start,frames,seconds,bytes,kbps,i,p,b,mean_quantizer (seconds and kbps empty without a rate).
extern const char* const GopCsvHeader;
void WriteGopsCsv(const std::vector<TGopRow>& Rows, double Fps,
                  const std::function<void(std::string_view)>& Write);
