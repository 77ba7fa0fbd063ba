#pragma once
// The range statistics as plain text with aligned columns and as one JSON object, in the C
// locale: what the command line prints and what the export writes.

#include <optional>
#include <string>
#include <vector>

#include "stats/RangeStats.h"

// Where the rate in use comes from: the settings (the stored rate, or the default), the rate
// the log states, the open video's, or the command line's --fps.
enum class TRateSource : uint8_t { Settings, Log, Video, Option };

// "settings", "log", "video", "option": the JSON value.
const char* RateSourceName(TRateSource Source);
// "from the settings", "stated by the log", "from the video", "from --fps": said after the rate.
const char* RateSourceText(TRateSource Source);

struct TReportSource {
  std::string FileName;
  std::string Format;  // "XviD", "x264", ...
  double Fps = 0;      // the rate the figures are given at; 0 or less: no durations or bitrates
  TRateSource RateSource = TRateSource::Settings;
  // False when the file does not tell every block count (a log without skipped or inter
  // blocks): the block mix is then given as undefined, not as shares of the counts it tells.
  bool BlockMixKnown = true;
};

std::string RangeReportText(const TReportSource& Source, const TRangeStats& Stats);
std::string RangeReportJson(const TReportSource& Source, const TRangeStats& Stats);

// The predicted second pass beside the first pass's figures: its target, peak one-second
// bitrate and place, mean planned quantizer per class, the frames of low confidence and what
// the plan leaves out. Predicted are the figures of PlannedFrames over the same range.
struct TPlanSummary {
  double TargetKbps = 0;
  int64_t LowConfidenceFrames = 0;
  std::vector<std::string> Warnings;
};
std::string PlanReportText(const TPlanSummary& Plan, const TRangeStats& Predicted, double Fps);
// A JSON object of the same.
std::string PlanReportJson(const TPlanSummary& Plan, const TRangeStats& Predicted, double Fps);

// Value with Decimals decimals, in the C locale.
std::string Fixed(double Value, int Decimals);

// A JSON number; null for one that is not finite or absent.
std::string JsonNumber(double Value);
std::string JsonNumber(const std::optional<double>& Value);

// Text for JSON: quoted, escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonString(const std::string& Text);
