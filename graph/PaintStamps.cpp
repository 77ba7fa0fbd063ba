/*
 * Keeps finished pictures in a per-thread map and copies them on repaint, after testing that the
 * copy would equal a direct drawing. Both public functions go through Stamp, which makes a missing
 * entry with MakeStamp; an inexact entry is kept too, so the test is not repeated and Draw runs
 * directly.
 */
#include "graph/PaintStamps.h"

#include <QImage>
#include <algorithm>
#include <map>

namespace {

struct TStamp {
  bool Exact = false;
  QImage Picture;         // the box
  int Left = 0, Top = 0;  // the box's corner from the anchor
};

constexpr int Margin = 8;
// Enough for every legend and label of a session; a full cache starts again.
constexpr size_t MaxStamps = 64;

// Draw runs once on a one-pixel image just to learn its box, then on two images with the anchor
// shifted so that the box starts at (Margin, Margin): a box with Left -3 puts the anchor at x =
// 11. An early return leaves Exact false.
TStamp MakeStamp(const TStampDraw& Draw) {
  TStamp stamp;
  QImage probe(1, 1, QImage::Format_RGB32);
  TCanvas measure(probe);
  const TRect box = Draw(measure, 0, 0);
  const int width = box.Right - box.Left, height = box.Bottom - box.Top;
  if (width <= 0 || height <= 0) return stamp;
  QImage drawn[2];
  // The two colours are complements in each channel, so a pixel left unpainted or blended with the
  // background comes out different in the two pictures.
  const QRgb backgrounds[2] = {0xFF13579Bu, 0xFFECA864u};
  for (int i = 0; i < 2; ++i) {
    drawn[i] = QImage(width + 2 * Margin, height + 2 * Margin, QImage::Format_RGB32);
    drawn[i].fill(backgrounds[i]);
    TCanvas canvas(drawn[i]);
    Draw(canvas, Margin - box.Left, Margin - box.Top);
    for (int y = 0; y < drawn[i].height(); ++y)
      for (int x = 0; x < drawn[i].width(); ++x) {
        const bool inBox = x >= Margin && x < Margin + width && y >= Margin && y < Margin + height;
        if (!inBox && drawn[i].pixel(x, y) != backgrounds[i]) return stamp;
      }
  }
  const QRect inside(Margin, Margin, width, height);
  stamp.Picture = drawn[0].copy(inside);
  if (stamp.Picture != drawn[1].copy(inside)) return stamp;
  stamp.Exact = true;
  stamp.Left = box.Left;
  stamp.Top = box.Top;
  return stamp;
}

// The stamp of Key, made on its first use.
const TStamp& Stamp(const QString& Key, const TStampDraw& Draw) {
  thread_local std::map<QString, TStamp> stamps;
  auto at = stamps.find(Key);
  if (at == stamps.end()) {
    // Clearing destroys the stored stamps, so a reference returned earlier must not be held across
    // another call.
    if (stamps.size() >= MaxStamps) stamps.clear();
    at = stamps.emplace(Key, MakeStamp(Draw)).first;
  }
  return at->second;
}

}  // namespace

void PaintStamped(TCanvas& Canvas, int X, int Y, const QString& Key, const TStampDraw& Draw) {
  const TStamp& stamp = Stamp(Key, Draw);
  if (!stamp.Exact) {
    Draw(Canvas, X, Y);
    return;
  }
  Canvas.CopyRect(X + stamp.Left, Y + stamp.Top, stamp.Picture, stamp.Picture.rect());
}

TRect StampBox(const QString& Key, const TStampDraw& Draw) {
  const TStamp& stamp = Stamp(Key, Draw);
  if (stamp.Exact)
    return TRect{stamp.Left, stamp.Top, stamp.Left + stamp.Picture.width(),
                 stamp.Top + stamp.Picture.height()};
  QImage probe(1, 1, QImage::Format_RGB32);
  TCanvas measure(probe);
  return Draw(measure, 0, 0);
}
