#pragma once
// The video fixtures of tests/tools/fixtures.d/20-video.sh: their golden per-frame hashes and
// the hash of a picture in the same pixel format.

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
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
