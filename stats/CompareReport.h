#pragma once
// The figures of a comparison of two series as aligned text and as a JSON object, in the C
// locale: what --summary and --json print after both files' own figures.

#include <string>
#include <vector>

#include "stats/FrameExport.h"
#include "stats/SeriesCompare.h"

struct TCompareSource {
  std::string FileA;
  std::string FileB;
  TSeriesAlignment Alignment;
};

std::string CompareReportText(const TCompareSource& Source, const TSeriesComparison& Comparison);
// One object: "offset", "frames_compared" (with "first" and "last"), the bytes of each and
// their difference and ratio, "second_ratio" {min, median, max, seconds}, "classes_differ",
// "keyframes_moved", "quant_diff" {mean, min, max} (null where one series has no quantizer).
std::string CompareReportJson(const TCompareSource& Source, const TSeriesComparison& Comparison);

// B's columns beside A's frames in the CSV: b_type, b_class, b_quantizer (as B's file writes
// it), b_size, size_diff (B − A) and size_ratio (B / A, four decimals), all empty where B has
// no frame (the ratio also where A's frame is empty). A and B must outlive the columns.
std::vector<TCsvColumn> CompareCsvColumns(const TFrameSeries& A, const TFrameSeries& B,
                                          const TSeriesAlignment& Alignment);
