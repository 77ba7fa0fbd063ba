#pragma once
// The video fixtures of tests/tools/fixtures.d/20-video.sh: their golden per-frame hashes and
// the hash of a picture in the same pixel format.

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <random>
#include <vector>

#include "tests/tools/Fixtures.h"

// The MD5 of a 32-bit picture's pixels, row after row, as ffmpeg's framehash of bgra prints it.
inline QString PictureHash(const QImage& picture) {
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (int y = 0; y < picture.height(); ++y)
    hash.addData(
        QByteArrayView(reinterpret_cast<const char*>(picture.constScanLine(y)), picture.width() * 4));
  return QString::fromLatin1(hash.result().toHex());
}

// The golden hash of every frame in order, from NAME.framehash.
inline std::vector<QString> GoldenHashes(const QString& name) {
  std::vector<QString> hashes;
  QFile file(FixturePath(name + QStringLiteral(".framehash")));
  if (!file.open(QIODevice::ReadOnly)) return hashes;
  while (!file.atEnd()) {
    const QString line = QString::fromLatin1(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    hashes.push_back(line.section(QLatin1Char(','), -1).trimmed());
  }
  return hashes;
}

// The number of frame lines of a first-pass statistics file (after its three header lines).
inline int StatsFrameLines(const QString& name) {
  QFile file(FixturePath(name + QStringLiteral(".pass")));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> lines = file.readAll().split('\n');
  int frames = 0;
  for (int i = 3; i < lines.size(); ++i)
    if (!lines[i].trimmed().isEmpty()) ++frames;
  return frames;
}

// Orders of seek targets over Count frames: every seventh and the last, every frame backwards,
// every frame shuffled with a seed that is printed so that a failure can be replayed.
inline std::vector<int32_t> StrideOrder(int32_t Count) {
  std::vector<int32_t> order;
  for (int32_t f = 0; f < Count; f += 7) order.push_back(f);
  order.push_back(Count - 1);
  return order;
}
inline std::vector<int32_t> BackwardOrder(int32_t Count) {
  std::vector<int32_t> order(static_cast<size_t>(Count));
  std::iota(order.rbegin(), order.rend(), 0);
  return order;
}
inline std::vector<int32_t> ShuffledOrder(int32_t Count, unsigned Seed) {
  std::cout << "shuffle seed " << Seed << "\n";
  std::vector<int32_t> order(static_cast<size_t>(Count));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(Seed);
  std::shuffle(order.begin(), order.end(), random);
  return order;
}
