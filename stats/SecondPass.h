#pragma once
// The second pass of an x264 or x265 two-pass encode, planned from the first pass's log and a
// target bitrate alone, as the encoders' own rate control plans it before the second pass
// starts: each frame's complexity blurred over its neighbours, a quantizer from the rate
// equation, I and B frames tied to the P frames around them, the step limit, the blur of the
// quantizers of one type, the soft clip between the least and the largest quantizer, and the
// rate factor searched until the planned bits meet the target. What the encoder then does
// frame by frame to make up for its misses is not part of the plan.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/EncoderLogs.h"
#include "stats/FrameInfo.h"

struct TPlannedFrame {
  double Quantizer = 0;      // the planned quantizer (QP)
  double Bits = 0;           // the planned size in bits
  bool LowConfidence = false;  // see TSecondPassPlan
};

struct TSecondPassPlan {
  TStatsFormat Format = TStatsFormat::X264;
  double TargetKbps = 0;
  double FrameRate = 0;
  double RateFactor = 0;
  // By display number. A frame is of low confidence where the planned quantizer lies 6 or more
  // from the first pass's, or where a P or B frame of the first pass was half intra or more:
  // there the second pass's own choices differ most from the plan.
  std::vector<TPlannedFrame> Frames;
  // What the plan leaves out although the log asks for it, with its effect.
  std::vector<std::string> Warnings;

  // The planned size in bytes, rounded.
  int32_t Size(size_t Frame) const;
};

// Why a log of this format has no preview; empty for x264 and x265.
std::string SecondPassUnavailableReason(TStatsFormat Format);

// Plans the second pass of the log in Bytes at TargetKbps (0 or less: the log's own bitrate).
// Raises EInOutError with a message for a log of another format, a row that cannot be read,
// a log without a target (rate control by quality or quantizer and no bitrate given), and a
// target below what the frames' fixed bits need.
TSecondPassPlan PlanSecondPass(std::string_view Bytes, double TargetKbps);

// The first pass's records with the planned sizes and quantizers in place of theirs, for the
// figures of the predicted second pass (its peak second, its quantizers per class).
std::vector<TFrameInfo> PlannedFrames(const std::vector<TFrameInfo>& FirstPass, const TSecondPassPlan& Plan);
