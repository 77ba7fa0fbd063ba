#pragma once
// The painter of the graph: free functions that draw the plot and the axis strip from a model,
// a geometry, the colours and a display mode on any canvas, so the window and a picture made
// without a window (an export) paint the same pixels.

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "graph/DisplayModes.h"
#include "graph/GraphGeometry.h"
#include "platform/Colors.h"

struct TFont;
class TCanvas;
class TGraphColors;
class TGraphModel;

// The graph's font (the dialog font at 10 points) in a colour.
TFont GraphFont(TColor Color);

// The whole view of the plot, as Geometry places it, with the selection and the cursor
// inverted last. The canvas is the view's size.
void PaintPlot(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& Geometry,
               const TGraphColors& Colors, const TDisplayMode& Mode);
// The interval of the frame numbers along the bottom: they stand at least 32 pixels apart, or
// as far as the widest number of the file and one digit more.
int64_t FrameNumberStep(const TGraphModel& Model, const TGraphGeometry& Geometry);
// The selection's columns from the plot top to just above the baseline, and the cursor's
// column, each inverted (twice restores them), in the quantizer lane too while it shows.
void InvertSelection(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& Geometry,
                     const TGraphColors& Colors);
void InvertCursor(TCanvas& Canvas, const TGraphModel& Model, const TGraphGeometry& Geometry,
                  const TGraphColors& Colors);

// The quantizer and block-mix lane: LaneRows rows from LaneTop, under the frame numbers.
int32_t LaneTop(const TGraphGeometry& Geometry);
constexpr int32_t LaneRows = 27;
// The colours of the painting options that are not the user's to choose.
constexpr TColor LaneIntraColor = 0x8080FF;
constexpr TColor LaneInterColor = 0xFFC080;
constexpr TColor LaneSkippedColor = 0xC0C0C0;
constexpr TColor LaneAqColor = 0x008000;  // dark green, apart from the bands and the quantizer's line
constexpr TColor BitrateLineColor = 0xFF00FF;
constexpr TColor VbvLineColor = 0x00A0A0;       // olive, apart from every bar, line and series colour
constexpr TColor VbvUnderflowColor = 0x2060E0;  // orange, apart from the threshold's red
// The height of an underflow's mark, down from the plot's top.
constexpr int32_t VbvMarkRows = 6;

// A quantizer as the encoders write it, in hundredths: two decimals after a point, whatever
// the locale (the status bar's and the lane's text).
QString QuantizerText(int32_t Hundredths);

// The width of the axis strip for these labels: 50 pixels, or more where a label needs it.
int32_t AxisStripWidth(const std::vector<TAxisLabel>& Labels);
// The strip, Width x Geometry.StripHeight on the canvas: background, the axis along its right
// edge from the baseline up to the plot top, and each label with its tick.
void PaintAxisStrip(TCanvas& Canvas, int32_t Width, const TGraphGeometry& Geometry,
                    const TGraphColors& Colors, const std::vector<TAxisLabel>& Labels);

// The graph without a window: the axis strip and, right of it, the plot of Geometry's view,
// as tall as the taller of the two.
QImage RenderGraph(const TGraphModel& Model, const TGraphGeometry& Geometry, const TGraphColors& Colors,
                   const TDisplayMode& Mode);
