// The frame-size and bitrate readings of the vertical scale and the label step rule.

#include "graph/DisplayModes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/FloatText.h"

namespace {

// Constant-initialised, so they exist before any window and outlive all of them.
constexpr TDisplayMode FrameSizeInstance(TDisplayMode::FrameSize);
constexpr TDisplayMode BitrateInstance(TDisplayMode::Bitrate);

constexpr int32_t FrameSizeGridSpacing = 10000;  // bytes per frame
constexpr int64_t BitrateGridSpacing = 1000;     // kbps

// The smallest value whose height (ValueToHeight, truncated toward zero, so a strip of 100
// pixels or less counts its rows below the baseline alike) is further from the baseline than
// Height's: the value of the next distinct row of lines.
int64_t NextRowValue(int64_t Height, int64_t PlotHeight, int64_t MaxSize) {
  const int64_t rows = PlotHeight < 0 ? -PlotHeight : PlotHeight;
  const int64_t h = Height < 0 ? -Height : Height;
  return ((h + 1) * MaxSize + rows - 1) / rows;
}

// Lines closer than this many pixel rows would turn the plot into a hatch.
constexpr int64_t GridMinRows = 3;

// Every 10000 bytes; where those lines would stand closer than three rows (frames of about two
// megabytes and more at the design height), every label step.
std::vector<int32_t> FrameSizeGridlines(const TGraphGeometry& G) {
  std::vector<int32_t> values;
  const int64_t plotHeight = G.PlotHeight();
  const int64_t maxSize = G.MaxFrameSize;
  int64_t spacing = FrameSizeGridSpacing;
  if (plotHeight > 0 && spacing * plotHeight < GridMinRows * maxSize)
    spacing = std::max<int64_t>(spacing, TickStep(static_cast<Extended>(maxSize) * 32 / plotHeight));
  for (int64_t v = 0; v <= maxSize;) {
    values.push_back(static_cast<int32_t>(v));
    if (plotHeight == 0) break;
    const int64_t higher = NextRowValue(G.ValueToHeight(v), plotHeight, maxSize);
    v = std::max(v + spacing, (higher + spacing - 1) / spacing * spacing);
  }
  return values;
}

// Every 1000 kbps; where those lines would stand closer than three rows, every label step.
// Lines on a row already drawn are skipped, so a very high frame rate (millions of lines within
// one pixel row) cannot stall the paint.
std::vector<int32_t> BitrateGridlines(const TGraphGeometry& G) {
  std::vector<int32_t> values;
  const Extended topKbps = G.BytesToKbps(G.MaxFrameSize);
  const int64_t plotHeight = G.PlotHeight();
  const int64_t maxSize = G.MaxFrameSize;
  int64_t spacing = BitrateGridSpacing;
  const Extended spacingBytes = G.Fps > 0 ? static_cast<Extended>(spacing) * 1000 / (G.Fps * 8) : 0;
  if (plotHeight > 0 && G.Fps > 0 &&
      spacingBytes * static_cast<Extended>(plotHeight) < static_cast<Extended>(GridMinRows * maxSize))
    spacing = std::max<int64_t>(spacing, TickStep(topKbps * 32 / static_cast<Extended>(plotHeight)));
  for (int64_t i = 0; static_cast<Extended>(i) * spacing <= topKbps;) {
    const int32_t bytes = G.KbpsToBytes(static_cast<Extended>(i) * spacing);
    values.push_back(bytes);
    // A strip of exactly 100 pixels: every line sits on the baseline.
    if (plotHeight == 0) break;
    const int64_t higher = NextRowValue(G.ValueToHeight(bytes), plotHeight, maxSize);
    if (higher > maxSize) break;
    // The first line at or above it rounds from (higher - 0.5) bytes or more; the guess starts a
    // little below that, clear of rounding in the conversion, and steps up to it.
    const Extended guess = std::ceil((static_cast<Extended>(higher) - 0.5L) * G.Fps * 8 / 1000 / spacing) - 2;
    if (!(guess < 9e18L)) break;
    int64_t next = std::max(i + 1, static_cast<int64_t>(guess));
    while (static_cast<Extended>(next) * spacing <= topKbps && G.KbpsToBytes(static_cast<Extended>(next) * spacing) < higher)
      ++next;
    i = next;
  }
  return values;
}

std::vector<TAxisLabel> FrameSizeLabels(const TGraphGeometry& G) {
  std::vector<TAxisLabel> labels;
  const int32_t plotHeight = G.PlotHeight();
  if (plotHeight <= 0) return labels;
  const int32_t step = TickStep(static_cast<Extended>(G.MaxFrameSize) * 32 / plotHeight);
  for (int64_t v = 0; v < G.MaxFrameSize; v += step) labels.push_back({static_cast<int32_t>(v), QString::number(v)});
  return labels;
}

std::vector<TAxisLabel> BitrateLabels(const TGraphGeometry& G) {
  std::vector<TAxisLabel> labels;
  const int32_t plotHeight = G.PlotHeight();
  if (plotHeight <= 0 || !(G.Fps > 0)) return labels;
  const Extended topKbps = G.BytesToKbps(G.MaxFrameSize);
  const Extended step = TickStep(topKbps * 32 / plotHeight);
  // Labels stand at least 32 pixels apart; more than one per pixel row only comes from a step
  // too large to be exact, and those rows are full.
  for (int64_t i = 0; i <= plotHeight; ++i) {
    const Extended k = static_cast<Extended>(i) * step;
    if (!(k < topKbps)) break;
    labels.push_back({G.KbpsToBytes(k), FloatToStr(k)});
  }
  return labels;
}

}  // namespace

const TDisplayMode* const DisplayFrameSize = &FrameSizeInstance;
const TDisplayMode* const DisplayBitrate = &BitrateInstance;

int32_t TickStep(Extended X) {
  // Not a positive interval (or not a number): the smallest step keeps every label loop finite.
  if (!(X > 0)) return 1;
  const Extended c = std::ceil(X);
  if (c <= 20) {
    if (c <= 1) return 1;
    if (c <= 2) return 2;
    if (c <= 5) return 5;
    if (c <= 10) return 10;
    return 20;
  }
  // Intervals beyond 2 × 10^9 have no step that fits 32 bits; the largest one stands for them.
  if (X > 2e9L) return std::numeric_limits<int32_t>::max();
  int64_t p = 1;
  while (p < X) p *= 10;
  const int64_t q = static_cast<int64_t>(static_cast<Extended>(p) / X);
  if (q <= 1) return static_cast<int32_t>(p);
  if (q <= 4) return static_cast<int32_t>(p / 2);
  return static_cast<int32_t>(p / 5);
}

std::vector<int32_t> TDisplayMode::Gridlines(const TGraphGeometry& Geometry) const {
  return FKind == FrameSize ? FrameSizeGridlines(Geometry) : BitrateGridlines(Geometry);
}

std::vector<TAxisLabel> TDisplayMode::AxisLabels(const TGraphGeometry& Geometry) const {
  return FKind == FrameSize ? FrameSizeLabels(Geometry) : BitrateLabels(Geometry);
}
