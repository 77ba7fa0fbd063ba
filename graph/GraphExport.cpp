#include "graph/GraphExport.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "graph/GraphModel.h"
#include "graph/GraphPainter.h"

TGraphGeometry PictureGeometry(const TGraphModel& Model, int32_t Width, int32_t Height, const TDisplayMode& Mode) {
  TGraphGeometry geometry;
  geometry.StripHeight = Height;
  geometry.ViewHeight = Height;
  geometry.Zoom = std::max(1, Model.Zoom());
  geometry.MaxFrameSize = Model.MaxFrameSize();
  geometry.Fps = Model.Fps();
  geometry.ViewWidth = std::max(0, Width - AxisStripWidth(Mode.AxisLabels(geometry)));
  geometry.ScrollRange = geometry.FrameToPixel(Model.FrameCount()) - geometry.FrameToPixel(0);
  geometry.ScrollPos = 0;
  return geometry;
}

QImage ForDevicePixelRatio(const QImage& Picture, qreal Ratio) {
  const int scale = std::max(1, static_cast<int>(std::floor(Ratio)));
  QImage scaled =
      scale == 1 ? Picture : Picture.scaled(Picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  scaled.setDevicePixelRatio(scale);
  return scaled;
}

bool WritePictureSvg(const QImage& Picture, QIODevice& Device, const QString& Title) {
  const QImage image = Picture.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] | 0xFF000000u; };

  // The commonest colour is the ground; every other run of one colour down a column is a
  // rectangle, widened while the next column has the very same run.
  QHash<QRgb, int64_t> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++counts[pixel(x, y)];
  QRgb ground = 0xFFFFFFFFu;
  int64_t most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), ground = it.key();

  std::map<QRgb, std::vector<QRect>> rects;
  using TRun = std::tuple<int, int, QRgb>;  // first row, rows, colour
  std::map<TRun, int> open;                 // a run of the previous column: the column it began
  auto close = [&](const TRun& run, int from, int to) {
    rects[std::get<2>(run)].push_back(QRect(from, std::get<0>(run), to - from, std::get<1>(run)));
  };
  for (int x = 0; x <= w; ++x) {
    std::map<TRun, int> next;
    for (int y = 0; x < w && y < h;) {
      const QRgb c = pixel(x, y);
      int end = y + 1;
      while (end < h && pixel(x, end) == c) ++end;
      if (c != ground) {
        const TRun run{y, end - y, c};
        const auto found = open.find(run);
        next[run] = found == open.end() ? x : found->second;
        if (found != open.end()) open.erase(found);
      }
      y = end;
    }
    for (const auto& [run, from] : open) close(run, from, x);
    open = std::move(next);
  }

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(w, h));
  svg.setViewBox(QRect(0, 0, w, h));
  svg.setTitle(Title);
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setPen(Qt::NoPen);
  painter.fillRect(QRect(0, 0, w, h), QColor::fromRgb(ground));
  for (const auto& [colour, list] : rects) {
    painter.setBrush(QColor::fromRgb(colour));
    painter.drawRects(list.data(), static_cast<int>(list.size()));
  }
  if (!painter.end()) return false;
  // The generator gives the size in millimetres at its resolution; viewers differ in how they
  // turn millimetres back into pixels, so the picture's own pixels are stated instead.
  QByteArray text = buffer.data();
  static const QRegularExpression size(QStringLiteral("<svg([^>]*) width=\"[^\"]*\" height=\"[^\"]*\""));
  const QString fixed = QString::fromUtf8(text).replace(
      size, QStringLiteral("<svg\\1 width=\"%1\" height=\"%2\"").arg(w).arg(h));
  text = fixed.toUtf8();
  return Device.write(text) == text.size();
}
