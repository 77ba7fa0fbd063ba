#pragma once
// Pictures a paint draws the same on every repaint (a legend, a scale's labels), drawn once
// and then copied: text layout costs as much as the rest of a repaint.

#include <QString>
#include <functional>

#include "platform/Canvas.h"

// Draw paints the picture with its anchor at (x, y) on a canvas and returns the box it claims,
// in that canvas's coordinates. The first time for Key it is drawn apart twice, on two
// background colours; where nothing fell outside the box and the box came out the same on
// both, the box's pixels are kept and copied with the anchor at (X, Y) from then on. Otherwise
// (ink beyond the box, or pixels the drawing leaves to what lies beneath) Draw paints on the
// canvas itself every time. Key must name everything the picture depends on.
using TStampDraw = std::function<TRect(TCanvas& Canvas, int x, int y)>;
void PaintStamped(TCanvas& Canvas, int X, int Y, const QString& Key, const TStampDraw& Draw);
// The box the picture of Key claims with its anchor at (0, 0), to place it before it is painted.
TRect StampBox(const QString& Key, const TStampDraw& Draw);
