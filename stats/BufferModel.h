#pragma once
// The decoder's buffer under a rate cap (VBV): a maximum rate R (kbps) fills a buffer of B
// kbits that starts F0 full; before frame n it holds Fn, the frame's bits leave it, and
// F(n+1) = min(B, Fn - bits + R / fps). A frame underflows the buffer where Fn - bits < 0.
// Frames leave in coding order where the log tells it, else in display order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/EncoderLogs.h"
#include "stats/FrameInfo.h"

class TFrameSeries;
class TLogOptions;

struct TVbvSettings {
  double MaxKbps = 0;
  double BufferKbits = 0;
  double InitialKbits = 0;
};

// The cap an x264 or x265 log states (vbv_maxrate and vbv_bufsize, vbv-init as a share of the
// buffer up to 1 and in kbits above, 0.9 where it is not given); nothing without one.
std::optional<TVbvSettings> VbvFromOptions(const TLogOptions& Options);
// "R:B" or "R:B:F0" in kbps and kbits, each a positive finite number (F0 at most B); nothing
// for any other text.
std::optional<TVbvSettings> ParseVbv(std::string_view Text);

// The order in which the frames leave the buffer: their rows' order in the file where rows are
// not in display order (the coding order of x264 and x265), else display order.
std::vector<int32_t> CodingOrder(const TStatsLayout& Layout, int32_t FrameCount);
// Order where it holds each of Count frames once and is not display order; else empty (display
// order), so that only an order that tells something is kept.
std::vector<int32_t> KeptCodingOrder(std::vector<int32_t> Order, size_t Count);

struct TVbvTrace {
  std::vector<float> FillKbits;  // the fill before each frame, by display number
  int64_t Underflows = 0;
  int32_t FirstUnderflow = -1;   // by display number; -1 when none
  double FirstDeficitBytes = 0;  // bits missing at it, as bytes
  double LowestKbits = 0;        // of the fill after a frame's bits left, over the file
  int32_t LowestFrame = -1;
};

// The buffer frame by frame as the frames leave it: the figures of TraceVbv without the fill
// of every frame.
class TVbvFold {
public:
  TVbvFold(const TVbvSettings& Settings, double Fps);
  // Frame (its display number) leaves with Length bytes; returns the fill before it.
  float Add(int32_t Frame, int32_t Length);
  const TVbvTrace& Result() const { return FResult; }

private:
  double FPerFrame, FBufferKbits, FFill;
  TVbvTrace FResult;
};

// The buffer over Frames (sizes in bytes by display number) leaving in Order at Fps.
TVbvTrace TraceVbv(const std::vector<TFrameInfo>& Frames, const std::vector<int32_t>& Order,
                   const TVbvSettings& Settings, double Fps);
// The buffer over a series' frames, leaving in its coding order (display order without one).
TVbvTrace TraceVbv(const TFrameSeries& Series, const TVbvSettings& Settings, double Fps);

// The lowest fill after a frame's bits left (kbits) and its frame, over display frames First
// ... Last; nothing for an empty range.
struct TLowestFill {
  double Kbits = 0;
  int32_t Frame = -1;
};
std::optional<TLowestFill> LowestFill(const TVbvTrace& Trace, const std::vector<TFrameInfo>& Frames,
                                      int32_t First, int32_t Last);
// The same over a series' own frames First ... Last.
std::optional<TLowestFill> LowestFill(const TVbvTrace& Trace, const TFrameSeries& Series, int32_t First,
                                      int32_t Last);

// "R:B:F0" as the settings stand, for messages.
std::string VbvText(const TVbvSettings& Settings);
