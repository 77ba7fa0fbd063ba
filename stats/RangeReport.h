#pragma once
// The range statistics as plain text with aligned columns and as one JSON object, in the C
// locale: what the command line prints and what the export writes.

#include <string>

#include "stats/RangeStats.h"

struct TReportSource {
  std::string FileName;
  std::string Format;  // "XviD", "x264", ...
  double Fps = 0;      // the rate the figures are given at; 0 or less: no durations or bitrates
};

std::string RangeReportText(const TReportSource& Source, const TRangeStats& Stats);
std::string RangeReportJson(const TReportSource& Source, const TRangeStats& Stats);

// Value with Decimals decimals, in the C locale.
std::string Fixed(double Value, int Decimals);

// Text for JSON: quoted, escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonString(const std::string& Text);
