#pragma once
// The placement of a top-level window by its outer frame (title bar and borders included), the
// form in which bounds are given and stored. The frame's own size is known only once the
// window system has shown the window (under X11 after it is mapped), so the inside is set
// from the best guess first and corrected as soon as the frame is known. A placed window comes
// to the front whenever it is shown.

#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

class QWidget;

// A window's outer frame as stored: left and top edge, width and height, in screen pixels.
struct TBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TBounds&) const = default;
};

// The outer frame that Bounds gives on screens whose available areas are Areas, worked out in
// 64 bits: a frame that lies wholly off every area is brought onto the nearest one; a frame
// that reaches past the area holding most of it is moved inside, and shrunk only where it is
// larger than the area. A frame that fits is kept as it is.
QRect FitBounds(const TBounds& Bounds, const std::vector<QRect>& Areas);

// Places the window's outer frame at Bounds, fitted to the available areas of the screens.
// Until the user or the program moves or resizes the window, WindowBounds gives Bounds back
// unchanged, also where fitting moved or shrank the window.
void SetWindowBounds(QWidget& Window, const TBounds& Bounds);
// The program's own size for the window's inside: Fixed (its controls) plus Content (the video
// window's picture), Content scaled down, keeping its aspect, where the outer frame would be
// larger than the available area of the screen that holds most of it; a positioned frame is
// then moved onto that screen. Returns the size Content got.
QSize SetWindowContentSize(QWidget& Window, const QSize& Fixed, const QSize& Content);
// Gives the window an outer size and leaves its first position to the window system.
void SetWindowOuterSize(QWidget& Window, int32_t Width, int32_t Height);
// The window's outer frame, to be stored.
TBounds WindowBounds(const QWidget& Window);
// Whether the window's first position is given (by SetWindowBounds) rather than left to the
// window system.
bool HasWindowPosition(const QWidget& Window);
// Brings the window to the front, after the windows shown before that are not on the screen
// yet.
void BringToFront(QWidget& Window);
