#pragma once
// A canvas over a QImage (Format_RGB32) with the rules of the Windows canvas: a line is painted
// from its start point up to, not including, its end point; FillRect excludes the right and
// bottom edges; text is placed by the alignment set and sits on a box of the brush colour
// while the brush is solid; InvertRect XORs with white, so doing it twice restores the picture.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

#include "platform/Colors.h"

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum TPenStyle { psSolid, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TFont {
  QString Name = QStringLiteral("MS Shell Dlg");
  int Size = 8;  // points (10 points are 13 pixels at 96 dots per inch); a negative size is pixels
  TColor Color = clWindowText;
};

// Text alignments of SetTextAlign.
enum : unsigned { TA_LEFT = 0, TA_TOP = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };

class TCanvas {
public:
  explicit TCanvas(QImage& image);

  TPen Pen;
  TBrush Brush;
  TFont Font;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  QPoint PenPos() const { return FPenPos; }
  void FillRect(const TRect& rect);
  void TextOut(int x, int y, const QString& text);
  void SetTextAlign(unsigned align) { FTextAlign = align; }
  unsigned TextAlign() const { return FTextAlign; }
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;
  // Inverts left <= x < right, top <= y < bottom; a rectangle whose right edge lies left of its
  // left edge inverts the columns right + 1 ... left (and likewise for rows); nothing when empty.
  void InvertRect(const TRect& rect);
  // Vertical runs in columns Left ... Left + Count - 1: for column Left + i, layer by layer,
  // rows Lo[i] ... Hi[i] - 1 in the layer's colour, a later layer over an earlier one. Painted
  // row by row, so a picture full of bars costs about as much as a fill.
  struct TColumnRuns {
    const int32_t* Lo;
    const int32_t* Hi;
    TColor Color;
  };
  void FillColumnRuns(int Left, int Count, const TColumnRuns* Layers, int LayerCount);
  // One run per column, each in its own colour (Pixels: rows of RGB32 values), written row by
  // row over the columns whose run reaches that row, so sparse columns cost only their pixels.
  void FillColumnRunPixels(int Left, int Count, const int32_t* Lo, const int32_t* Hi, const uint32_t* Pixels);
  static uint32_t Pixel(TColor Color);
  // Copies the pixels of Part of Source (Format_RGB32) with its top-left corner at (x, y).
  void CopyRect(int x, int y, const QImage& Source, const QRect& Part);
  // The whole image.
  TRect ClipRect() const;
  QImage& Image() { return FImage; }
  // The bounding box of the pixels drawn on so far (empty when none), so that a caller can show
  // just that part.
  QRect Changed() const { return FChanged; }

private:
  QImage& FImage;
  QRect FChanged;
  QPoint FPenPos;
  unsigned FTextAlign = TA_LEFT | TA_TOP;
};

// The QFont a canvas font stands for (kerning off, full hinting, whole-pixel advances).
QFont ToQFont(const TFont& font);
