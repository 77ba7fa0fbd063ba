#pragma once
// Pictures of the graph without its window: the view a fresh start shows for a picture size,
// the picture scaled for a screen's device pixel ratio, and an SVG that draws exactly the
// picture's pixels as rectangles.

#include <QImage>
#include <cstdint>

#include "graph/DisplayModes.h"
#include "graph/GraphGeometry.h"

class QIODevice;
class TGraphModel;

// The geometry of a picture Width x Height of the loaded model at its zoom, scrolled to the
// start: the axis strip as wide as its labels need, the plot the rest of the width, both the
// whole height. Width must leave room for the strip; Height is at least 1.
TGraphGeometry PictureGeometry(const TGraphModel& Model, int32_t Width, int32_t Height, const TDisplayMode& Mode);

// The picture as a screen of this device pixel ratio shows it: every pixel a square of the
// whole ratio (the window never scales by a fraction), the ratio recorded in the picture.
QImage ForDevicePixelRatio(const QImage& Picture, qreal Ratio);

// Writes the picture as SVG through Qt's SVG generator: one rectangle for each run of pixels of
// one colour, merged down the rows, so that the drawing at its own size is the picture itself.
// Returns false when the device cannot be written.
bool WritePictureSvg(const QImage& Picture, QIODevice& Device, const QString& Title);
