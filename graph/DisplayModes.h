#pragma once
// The two readings of the graph's vertical scale: frame size in bytes per frame and bitrate in
// kilobits per second. A mode is a value the painter asks where the horizontal gridlines lie
// and which values the axis strip labels; bars and geometry are the same in both.

#include <QString>
#include <cstdint>
#include <vector>

#include "core/Numbers.h"
#include "graph/GraphGeometry.h"

// A label of the axis strip: the byte value it stands at and its text.
struct TAxisLabel {
  int32_t Value;
  QString Text;
};

class TDisplayMode {
public:
  enum TKind { FrameSize, Bitrate };
  explicit constexpr TDisplayMode(TKind Kind) : FKind(Kind) {}
  TKind Kind() const { return FKind; }
  // The byte values of this mode's horizontal gridlines, rising, one for each pixel row they
  // fall on (lines on a row already drawn would change nothing).
  std::vector<int32_t> Gridlines(const TGraphGeometry& Geometry) const;
  // The labels of the axis strip, rising; none when the plot height is 0 or less, nor in the
  // bitrate mode for a frame rate of 0 or less.
  std::vector<TAxisLabel> AxisLabels(const TGraphGeometry& Geometry) const;

private:
  TKind FKind;
};

// The two display-mode instances, alive from program start to program end.
extern const TDisplayMode* const DisplayFrameSize;
extern const TDisplayMode* const DisplayBitrate;

// The smallest of 1, 2, 5 times a power of ten that is not less than X (X > 0): a readable
// label interval for a raw one.
int32_t TickStep(Extended X);
