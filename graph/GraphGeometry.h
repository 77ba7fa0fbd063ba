#pragma once
// The graph's pixel geometry as a value: frames to pixel columns, byte values to heights and
// y coordinates, bytes to kilobits per second, from the view's size, the scroll position, the
// zoom, the strip height (which gives the plot height) and the file's largest frame. No
// widget is involved, so the same mapping serves the window and a picture made without one.

#include <cstdint>

#include "core/Numbers.h"
#include "settings/SettingsSchema.h"

struct TGraphGeometry {
  int32_t ViewWidth = 0;     // columns of the plot surface
  int32_t ViewHeight = 0;    // rows of the plot surface
  int32_t StripHeight = 0;   // rows of the axis strip, which set the vertical scale
  int32_t ScrollPos = 0;     // first visible column
  int32_t ScrollRange = 0;   // columns of the whole file
  int32_t Zoom = 1;          // frames per column, at least 1
  int32_t MaxFrameSize = 1;  // the value that spans the plot height, at least 1
  Extended Fps = Settings::Fps.Default;

  // y of value 0, and the pixels MaxFrameSize spans; the plot top is 50.
  int32_t BaselineY() const { return StripHeight - 50; }
  int32_t PlotHeight() const { return StripHeight - 100; }
  // (Value x PlotHeight) div MaxFrameSize, in 64 bits and saturated to 32.
  int32_t ValueToHeight(int64_t Value) const;
  int32_t ValueToY(int64_t Value) const;

  Extended BytesToKbps(int64_t Bytes) const;
  // Rounded to the nearest byte, ties to even; saturated, 0 for a frame rate that gives no number.
  int32_t KbpsToBytes(Extended Kbps) const;

  int32_t FrameToPixel(int32_t Frame) const { return Frame / Zoom; }
  int32_t FramesToPixels(int32_t Count) const { return Count / Zoom; }
  int64_t PixelToFrame(int64_t Pixel) const { return Pixel * Zoom; }
  int64_t PixelsToFrames(int64_t Width) const { return Width * Zoom; }
  // The view x of a frame, and the first frame of a view column.
  int32_t FrameX(int32_t Frame) const { return FrameToPixel(Frame) - ScrollPos; }
  int64_t ColumnFirstFrame(int64_t Column) const { return PixelToFrame(ScrollPos + Column); }
  // Negative when the whole file fits in the view.
  int32_t MaxScrollPos() const { return ScrollRange - ViewWidth; }
  // The view columns, counted from the left edge, that hold whole columns of frames.
  int32_t UsedWidth(int32_t FrameCount) const;
};

// A frame number computed in 64 bits, held within 32 bits before it is clamped to the file.
constexpr int32_t Frame32(int64_t X) {
  return static_cast<int32_t>(X < INT32_MIN ? INT32_MIN : X > INT32_MAX ? INT32_MAX : X);
}
