#pragma once
// Reading a first-pass statistics file: three header lines, then one frame per line
// (type letter, quantizer, three block counts, length, header length).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Numbers.h"
#include "stats/FrameInfo.h"

class TStatsReader;

// The record must stay small: a million-frame file keeps a million of them in memory.
static_assert(sizeof(TFrameInfo) == 32,
              "TFrameInfo holds a type byte, a 16-bit quantizer and seven 32-bit integers");

// Fills Info from the current line of Reader and moves the reader to the start of the next
// line; a pending error (106 "Invalid numeric input", a read error) is raised after the whole
// line has been consumed.
void ReadStatsLine(TFrameInfo& Info, TStatsReader& Reader);

// Totals over the records read so far; they stay exact when a line fails halfway.
struct TStatsTotals {
  int32_t MaxFrameSize = 1;  // never below 1
  int64_t TotalSize = 0;     // 64 bits: long high-bitrate files pass 2^31 bytes
};

// Reads the file once by the reader's rules (EInOutError 2, 3, 4, 5 or "I/O error %d" when it
// cannot be opened), skips the three header lines, clears frames and reads every record into
// it, keeping totals up to date. A line that fails, or a read that failed, raises its error
// after the file is closed; frames and totals then hold exactly the records before that line.
void ReadStatsRecords(const std::string& fileName, std::vector<TFrameInfo>& frames, TStatsTotals& totals);
// The same on a reader that is already open (over a file's bytes, TStatsText); the caller
// closes it.
void ReadStatsRecords(TStatsReader& reader, std::vector<TFrameInfo>& frames, TStatsTotals& totals);

// The normal probability density at x for mean mu and standard deviation sigma.
Extended Gaussian(Extended x, Extended mu, Extended sigma);

// How far from a frame the smoothing reaches.
inline constexpr int32_t SmoothingRadius = 15;

// Sets FilteredLength of every frame to the Gaussian-weighted mean of the frames within
// SmoothingRadius of it (sigma 5), in ascending order. progress, when set, is called with i * 100 div count
// once per distinct value (0 first); the final 100 is the caller's. smoothed, when set, is
// called with each run First ... End - 1 of frames once they are smoothed, the runs in order
// and a few thousand frames at most, so that a caller can go over them while they are in the
// cache.
void SmoothFrameLengths(std::vector<TFrameInfo>& frames, const std::function<void(int)>& progress,
                        const std::function<void(int32_t First, int32_t End)>& smoothed = {});
