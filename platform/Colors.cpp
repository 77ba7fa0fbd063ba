/*
 * Resolves colour values to displayable RGB and packs RGB back into colour values. The top byte
 * decides the path: 0xFF sends the low byte to the palette lookup, while other values are unpacked
 * byte by byte, apart from two special ones that give black. Packing yields plain RGB, so a system
 * colour that goes through QColor comes back as the fixed colour it had at that moment.
 */
#include "platform/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor SystemColor(uint32_t index) {
  // Fetched anew at each call, so a changed application palette shows at the next conversion.
  const QPalette palette = QGuiApplication::palette();
  // Calls that name only a role use the palette's current group; Active or Inactive is named where
  // the two states need separate colours. Index 0x19 and those above 0x1E end in black.
  switch (index) {
    case 0x00: return palette.color(QPalette::Button);                    // scroll bar
    case 0x01: return palette.color(QPalette::Window);                    // desktop background
    case 0x02: return palette.color(QPalette::Active, QPalette::Highlight);
    case 0x03: return palette.color(QPalette::Inactive, QPalette::Highlight);
    case 0x04: return palette.color(QPalette::Window);                    // menu
    case 0x05: return palette.color(QPalette::Base);                      // window
    case 0x06: return palette.color(QPalette::Shadow);                    // window frame
    case 0x07: return palette.color(QPalette::WindowText);                // menu text
    case 0x08: return palette.color(QPalette::Text);                      // window text
    case 0x09: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case 0x0A: return palette.color(QPalette::Window);                    // active border
    case 0x0B: return palette.color(QPalette::Window);                    // inactive border
    case 0x0C: return palette.color(QPalette::Dark);                      // application work space
    case 0x0D: return palette.color(QPalette::Active, QPalette::Highlight);
    case 0x0E: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case 0x0F: return palette.color(QPalette::Button);                    // button face
    case 0x10: return palette.color(QPalette::Mid);                       // button shadow
    case 0x11: return palette.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 0x12: return palette.color(QPalette::ButtonText);
    case 0x13: return palette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 0x14: return palette.color(QPalette::Light);                     // button highlight
    case 0x15: return palette.color(QPalette::Shadow);                    // 3D dark shadow
    case 0x16: return palette.color(QPalette::Midlight);                  // 3D light
    case 0x17: return palette.color(QPalette::ToolTipText);
    case 0x18: return palette.color(QPalette::ToolTipBase);
    case 0x1A: return palette.color(QPalette::Link);                      // hot light
    case 0x1B: return palette.color(QPalette::Active, QPalette::Highlight);
    case 0x1C: return palette.color(QPalette::Inactive, QPalette::Highlight);
    case 0x1D: return palette.color(QPalette::Highlight);                 // menu highlight
    case 0x1E: return palette.color(QPalette::Window);                    // menu bar
    default: return QColor(Qt::black);
  }
}

}  // namespace

QColor ColorToQColor(TColor color) {
  // clScrollBar equals clSystemColor itself, being index 0. 0xFF00000F gives index 0x0F, the
  // button face.
  if ((color & 0xFF000000u) == clSystemColor) return SystemColor(color & 0xFFu);
  // Without this test clNone, 0x1FFFFFFF, would be unpacked below as white.
  if (color == clNone || color == clDefault) return QColor(Qt::black);
  // Red is the lowest byte: 0xF0CAA6 gives red 0xA6, green 0xCA, blue 0xF0.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// Alpha is dropped and the top byte stays zero, so the result can't be mistaken for a system
// colour or clNone.
TColor QColorToColor(const QColor& color) {
  return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
         (static_cast<TColor>(color.blue()) << 16);
}

// rgb() puts alpha in the top byte, which the mask clears; red and blue trade places, so clMaroon,
// 0x000080, becomes 0x800000.
uint32_t ColorToRgb(TColor color) { return ColorToQColor(color).rgb() & 0x00FFFFFFu; }
