#pragma once
// Colours (core/ColorValues.h) as Qt colours and pixels.

#include <QColor>
#include <cstdint>

#include "core/ColorValues.h"

// The RGB value a colour stands for; system colours are taken from the application palette.
QColor ColorToQColor(TColor color);
// The 0x00BBGGRR value of an RGB colour.
TColor QColorToColor(const QColor& color);
// The 0x00RRGGBB pixel (as in a QImage of Format_RGB32) a colour stands for.
uint32_t ColorToRgb(TColor color);
