#include "platform/Canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A pixel of a Format_RGB32 image: the alpha byte must be 0xFF. A plain 0x00BBGGRR colour needs
// only its bytes swapped; system colours and the special values go through the palette.
uint32_t PixelOf(TColor color) {
  if ((color & 0xFF000000u) == 0)
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
  return 0xFF000000u | ColorToRgb(color);
}

// Clips left <= x < right, top <= y < bottom to the image and adds it to the changed area; false
// when nothing is left. 64-bit bounds, so that far-off coordinates and a wide pen around them
// cannot overflow.
bool Clip(const QImage& image, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom, QRect& changed) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, image.width());
  bottom = std::min<int64_t>(bottom, image.height());
  if (left >= right || top >= bottom) return false;
  changed |= QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                   QPoint(static_cast<int>(right - 1), static_cast<int>(bottom - 1)));
  return true;
}

void FillPixels(QImage& image, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel,
                QRect& changed) {
  if (!Clip(image, left, top, right, bottom, changed)) return;
  const qsizetype stride = image.bytesPerLine();
  uchar* first = image.bits() + top * stride + left * qsizetype{sizeof(uint32_t)};
  if (right - left == 1) {
    // A vertical run (a bar, a frame-number line): one pixel a row, stepping by the stride.
    for (int64_t y = top; y < bottom; ++y, first += stride) *reinterpret_cast<uint32_t*>(first) = pixel;
    return;
  }
  // Wider rectangles go through Qt's vectorised fill, on an image that views just this part of
  // the picture's pixels.
  QImage(first, static_cast<int>(right - left), static_cast<int>(bottom - top), stride, QImage::Format_RGB32)
      .fill(pixel);
}

// Points are pixel centres; the pen covers the pixels -before ... +after around each of them.
struct TPenExtent {
  int Before, After;
};

TPenExtent ExtentOf(const TPen& pen) {
  const int width = std::max(1, pen.Width);
  return {(width - 1) / 2, width / 2};
}

}  // namespace

TCanvas::TCanvas(QImage& image) : FImage(image) {
  if (FImage.format() != QImage::Format_RGB32) FImage = FImage.convertToFormat(QImage::Format_RGB32);
}

void TCanvas::MoveTo(int x, int y) { FPenPos = QPoint(x, y); }

void TCanvas::LineTo(int x, int y) {
  const QPoint from = FPenPos;
  FPenPos = QPoint(x, y);
  if (Pen.Style == psClear || from == FPenPos) return;
  const uint32_t pixel = PixelOf(Pen.Color);
  const auto [before, after] = ExtentOf(Pen);
  const int64_t x0 = from.x(), y0 = from.y(), x1 = x, y1 = y;

  // Axis-parallel lines are pixel runs from the start up to the pixel before the end.
  if (y0 == y1 || x0 == x1) {
    const int64_t first = y0 == y1 ? x0 : y0, last = y0 == y1 ? x1 : y1;
    const int64_t lo = last > first ? first : last + 1, hi = last > first ? last : first + 1;
    if (y0 == y1)
      FillPixels(FImage, lo - before, y0 - before, hi + after, y0 + after + 1, pixel, FChanged);
    else
      FillPixels(FImage, x0 - before, lo - before, x0 + after + 1, hi + after, pixel, FChanged);
    return;
  }

  // Other lines: one pixel per step along the major axis, the minor coordinate rounded half up,
  // the end point left out. Only the steps whose major coordinate can touch the image are walked.
  const int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
  const int64_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  const bool xMajor = adx >= ady;
  const int64_t majorD = xMajor ? adx : ady, minorD = xMajor ? ady : adx;
  const int64_t majorStart = xMajor ? x0 : y0, majorStep = xMajor ? sx : sy;
  const int64_t majorSize = xMajor ? FImage.width() : FImage.height();
  int64_t iBegin = 0, iEnd = majorD;
  if (majorStep > 0) {
    iBegin = std::max(iBegin, -after - majorStart);
    iEnd = std::min(iEnd, majorSize + before - majorStart);
  } else {
    iBegin = std::max(iBegin, majorStart - majorSize - before + 1);
    iEnd = std::min(iEnd, majorStart + after + 1);
  }
  for (int64_t i = iBegin; i < iEnd; ++i) {
    const int64_t minor = (2 * i * minorD + majorD) / (2 * majorD);
    const int64_t px = xMajor ? x0 + sx * i : x0 + sx * minor;
    const int64_t py = xMajor ? y0 + sy * minor : y0 + sy * i;
    FillPixels(FImage, px - before, py - before, px + after + 1, py + after + 1, pixel, FChanged);
  }
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == bsClear) return;
  FillPixels(FImage, rect.Left, rect.Top, rect.Right, rect.Bottom, PixelOf(Brush.Color), FChanged);
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  const QFont font = ToQFont(Font);
  const QFontMetrics metrics(font, &FImage);
  const int width = metrics.horizontalAdvance(text);
  const int ascent = metrics.ascent(), height = ascent + metrics.descent();
  int left = x, top = y;
  switch (FTextAlign & TA_CENTER) {
    case TA_RIGHT:
      left = x - width;
      break;
    case TA_CENTER:
      left = x - width / 2;
      break;
    default:
      break;
  }
  switch (FTextAlign & TA_BASELINE) {
    case TA_BOTTOM:
      top = y - height;
      break;
    case TA_BASELINE:
      top = y - ascent;
      break;
    default:
      break;
  }
  if (Brush.Style == bsSolid) FillRect({left, top, left + width, top + height});
  if (text.isEmpty()) return;
  // Glyphs may overhang their advance box (italics, a leading bearing). Measuring their ink
  // shapes the text once more, which is skipped once the changed area is the whole picture
  // (as after a paint's background fill).
  if (!FChanged.contains(FImage.rect())) {
    const QRect ink = metrics.boundingRect(text).translated(left, top + ascent).adjusted(-1, -1, 1, 1);
    FChanged |= ink.intersected(FImage.rect());
  }
  QPainter painter(&FImage);
  painter.setFont(font);
  painter.setPen(ColorToQColor(Font.Color));
  painter.drawText(QPoint(left, top + ascent), text);
}

// Columns go in groups of 16 (a cache line of pixels). Where every run of the last layer of a
// group covers a row, the group's part of that row is one fill in that layer's colour; the
// rest of each run (the ragged tops of the bars) is written down its column, layer by layer,
// so only the pixels of a run are touched, and a group's rows stay in the cache meanwhile.
void TCanvas::FillColumnRuns(int Left, int Count, const TColumnRuns* Layers, int LayerCount) {
  const int first = std::max(0, -Left), last = std::min(Count, FImage.width() - Left);
  if (first >= last || LayerCount <= 0) return;
  constexpr int GroupSize = 16;
  const int height = FImage.height();
  uchar* const bits = FImage.bits();
  const qsizetype stride = FImage.bytesPerLine();
  const TColumnRuns& front = Layers[LayerCount - 1];
  const uint32_t frontPixel = PixelOf(front.Color);
  std::array<uint32_t, GroupSize> frontGroup;
  frontGroup.fill(frontPixel);
  int top = height, bottom = 0;
  for (int begin = first; begin < last; begin += GroupSize) {
    const int end = std::min(last, begin + GroupSize);
    // The rows every run of the last layer covers, within the picture.
    int32_t fullLo = 0, fullHi = height;
    for (int i = begin; i < end; ++i) {
      fullLo = std::max(fullLo, front.Lo[i]);
      fullHi = std::min(fullHi, front.Hi[i]);
    }
    if (fullLo >= fullHi) fullLo = fullHi = 0;
    // A whole group's part of a row is one copy of a cache line's worth of pixels, which the
    // compilers make a few vector stores; a loop of the group's length would store them one by one.
    for (int32_t y = fullLo; y < fullHi; ++y) {
      uint32_t* const row = reinterpret_cast<uint32_t*>(bits + y * stride) + Left;
      if (end - begin == GroupSize)
        std::memcpy(row + begin, frontGroup.data(), sizeof frontGroup);
      else
        std::fill(row + begin, row + end, frontPixel);
    }
    if (fullLo < fullHi) {
      top = std::min(top, fullLo);
      bottom = std::max(bottom, fullHi);
    }
    for (int l = 0; l < LayerCount; ++l) {
      const uint32_t pixel = l == LayerCount - 1 ? frontPixel : PixelOf(Layers[l].Color);
      for (int i = begin; i < end; ++i) {
        const int32_t lo = std::max(0, Layers[l].Lo[i]), hi = std::min(height, Layers[l].Hi[i]);
        if (lo >= hi) continue;
        top = std::min(top, lo);
        bottom = std::max(bottom, hi);
        uchar* const column = bits + (Left + i) * qsizetype{sizeof(uint32_t)};
        const int32_t parts[2][2] = {{lo, std::min(hi, fullLo)}, {std::max(lo, fullHi), hi}};
        for (const auto& part : parts)
          for (int32_t y = part[0]; y < part[1]; ++y) *reinterpret_cast<uint32_t*>(column + y * stride) = pixel;
      }
    }
  }
  if (top < bottom) FChanged |= QRect(QPoint(Left + first, top), QPoint(Left + last - 1, bottom - 1));
}

uint32_t TCanvas::Pixel(TColor Color) { return PixelOf(Color); }

void TCanvas::FillColumnRunPixels(int Left, int Count, const int32_t* Lo, const int32_t* Hi, const uint32_t* Pixels) {
  const int first = std::max(0, -Left), last = std::min(Count, FImage.width() - Left);
  const int32_t height = FImage.height();
  // The columns with rows inside the picture, by their first row (counted into place: there
  // are fewer rows than columns to sort).
  std::vector<int> starts(static_cast<size_t>(std::max(0, height)) + 1, 0);
  size_t inside = 0;
  for (int i = first; i < last; ++i)
    if (std::max(0, Lo[i]) < std::min(height, Hi[i])) {
      ++starts[static_cast<size_t>(std::max(0, Lo[i])) + 1];
      ++inside;
    }
  if (inside == 0) return;
  for (size_t y = 1; y < starts.size(); ++y) starts[y] += starts[y - 1];
  std::vector<int> columns(inside);
  for (int i = first; i < last; ++i)
    if (std::max(0, Lo[i]) < std::min(height, Hi[i]))
      columns[static_cast<size_t>(starts[static_cast<size_t>(std::max(0, Lo[i]))]++)] = i;
  int32_t top = std::max(0, Lo[columns.front()]), bottom = 0;
  for (const int i : columns) bottom = std::max(bottom, std::min(height, Hi[i]));
  uchar* const bits = FImage.bits();
  const qsizetype stride = FImage.bytesPerLine();
  size_t reached = 0;
  for (int32_t y = top; y < bottom; ++y) {
    while (reached < columns.size() && Lo[columns[reached]] <= y) ++reached;
    uint32_t* const row = reinterpret_cast<uint32_t*>(bits + y * stride) + Left;
    for (size_t k = 0; k < reached; ++k) {
      const int i = columns[k];
      if (y < Hi[i]) row[i] = Pixels[i];
    }
  }
  int left = columns.front(), right = left;
  for (const int i : columns) left = std::min(left, i), right = std::max(right, i);
  FChanged |= QRect(QPoint(Left + left, top), QPoint(Left + right, bottom - 1));
}

void TCanvas::CopyRect(int x, int y, const QImage& Source, const QRect& Part) {
  const QRect from = Part.intersected(Source.rect());
  int64_t left = x + (from.left() - Part.left()), top = y + (from.top() - Part.top());
  int64_t right = left + from.width(), bottom = top + from.height();
  const int64_t x0 = left, y0 = top;
  if (!Clip(FImage, left, top, right, bottom, FChanged)) return;
  const size_t bytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
  for (int64_t row = top; row < bottom; ++row)
    std::memcpy(FImage.scanLine(static_cast<int>(row)) + left * sizeof(uint32_t),
                Source.constScanLine(static_cast<int>(from.top() + row - y0)) + (from.left() + left - x0) * sizeof(uint32_t),
                bytes);
}

int TCanvas::TextWidth(const QString& text) const {
  return QFontMetrics(ToQFont(Font), &FImage).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString&) const {
  const QFontMetrics metrics(ToQFont(Font), &FImage);
  return metrics.ascent() + metrics.descent();
}

void TCanvas::InvertRect(const TRect& rect) {
  const int64_t left = rect.Right < rect.Left ? int64_t{rect.Right} + 1 : rect.Left;
  const int64_t right = rect.Right < rect.Left ? int64_t{rect.Left} + 1 : rect.Right;
  const int64_t top = rect.Bottom < rect.Top ? int64_t{rect.Bottom} + 1 : rect.Top;
  const int64_t bottom = rect.Bottom < rect.Top ? int64_t{rect.Top} + 1 : rect.Bottom;
  int64_t x0 = left, y0 = top, x1 = right, y1 = bottom;
  if (!Clip(FImage, x0, y0, x1, y1, FChanged)) return;
  uchar* bits = FImage.bits();
  const qsizetype stride = FImage.bytesPerLine();
  for (int64_t y = y0; y < y1; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(bits + y * stride);
    for (int64_t px = x0; px < x1; ++px) line[px] ^= 0x00FFFFFFu;
  }
}

TRect TCanvas::ClipRect() const { return {0, 0, FImage.width(), FImage.height()}; }

QFont ToQFont(const TFont& font) {
  QFont result(font.Name);
  // Points at 96 dots per inch, rounded as the Windows font mapper does (10 pt = 13 px); a
  // negative size is a height in pixels.
  const int pixels = font.Size < 0 ? -font.Size : (font.Size * 96 + 36) / 72;
  result.setPixelSize(std::max(1, pixels));
  result.setKerning(false);
  result.setHintingPreference(QFont::PreferFullHinting);
  // Grey-level smoothing only: sub-pixel colour fringes would depend on the screen's settings.
  result.setStyleStrategy(QFont::NoSubpixelAntialias);
  return result;
}
