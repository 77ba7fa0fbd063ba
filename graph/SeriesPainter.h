#pragma once
// Painting the further series of the model over the first: each as a step outline in its own
// colour on the bars' scale, the legend naming every series, the marks of frames whose class
// differs and of keyframes moved, and the difference and ratio views that replace the bars.

#include <cstdint>
#include <vector>

#include "graph/GraphGeometry.h"
#include "platform/Colors.h"

class TCanvas;
class TGraphColors;
class TGraphModel;

// The colour of further series Index (1, 2, ...).
TColor SeriesColor(int32_t Index);
constexpr TColor ClassMarkColor = 0x0080FF;
constexpr TColor KeyMarkColor = 0x0000FF;
// Frames of a predicted pass that the prediction is least sure of, over the whole mark rows.
constexpr TColor DoubtMarkColor = 0xFF00FF;
// The rows of the marks: above the plot top.
constexpr int32_t MarkRows = 6;

// The rows of a line through the columns' values: each column from the previous column's row
// to its own, both included; none where a column has no value.
void LineRuns(const std::vector<int32_t>& Y, const std::vector<uint8_t>& Has, int32_t* Lo, int32_t* Hi);

// True where the difference or the ratio view replaces the bars of the first series.
bool SeriesReplaceBars(const TGraphModel& Model);
// The bars of the difference or ratio of the compared series against the first: from a zero
// (or one) line across the middle of the plot, the difference on the bars' scale, the ratio
// on a scale of powers of two (half the plot a factor of four), the quantizer's change with
// ten steps to half the plot (nothing where one series has no quantizer), each clipped to the
// plot.
void PaintSeriesDifference(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& Geometry,
                           const TGraphColors& Colors, int32_t UsedWidth);
// Every further series' outline (in the overlay view), the marks and the legend; nothing with
// one series.
void PaintSeries(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& Geometry,
                 const TGraphColors& Colors, int32_t UsedWidth);
