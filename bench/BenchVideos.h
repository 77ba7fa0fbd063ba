#pragma once
// The videos the media and graph benchmarks play: XviD AVIs of a numbered test pattern made with
// ffmpeg's libxvid on the first run and kept in $TMPDIR/brevantis-media-bench/.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <cstdio>

// A 1280x720 AVI with two B-frames and a keyframe every 300 frames, 1800 frames long: five
// keyframes to step back over, as a 25 fps encode of this size is usually made.
inline constexpr int SeekVideoFrames = 1800;
inline constexpr int SeekVideoKeyInterval = 300;

// Encodes a numbered test pattern with libxvid unless the file is there already; empty when
// ffmpeg failed.
inline QString MakeVideo(const QString& name, const QString& size, int frames, int gop, const QString& bitrate) {
  const QString dir = QDir::temp().filePath(QStringLiteral("brevantis-media-bench"));
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name;
  if (QFileInfo::exists(path)) return path;
  const QString source =
      QStringLiteral(
          "testsrc2=size=%1:rate=25,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
          "text=%{frame_num}:x=20:y=20:fontsize=64:fontcolor=white:box=1:boxcolor=black")
          .arg(size);
  std::fprintf(stderr, "making %s\n", qPrintable(path));
  const QString part = path + QStringLiteral(".part.avi");
  const int exit = QProcess::execute(
      QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source,
                                 "-frames:v", QString::number(frames), "-c:v", "libxvid", "-bf", "2", "-g",
                                 QString::number(gop), "-b:v", bitrate, part});
  if (exit != 0) return {};
  QFile::rename(part, path);
  return path;
}

inline QString MakeSeekVideo() {
  return MakeVideo(QStringLiteral("seek-1280x720-gop300-1800.avi"), QStringLiteral("1280x720"), SeekVideoFrames,
                   SeekVideoKeyInterval, QStringLiteral("4M"));
}
