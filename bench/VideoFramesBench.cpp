// The video's own frames cost no scan of their own: opening a video (its frame table from the
// cache entry the first open wrote) against opening it and taking its frames' sizes, key flags
// and picture types (what View > Video Frames and --compare VIDEO read), each turn on a fresh
// source, the side that goes first alternating, for an H.264 Matroska file (a scanned table)
// and an XviD AVI (its table from its index; its picture types, read from its chunks at the
// first open, from the same entry).
// Prints open_with_video_frames_vs_open_<kind> (limit 1.1).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchVideos.h"
#include "media/MediaSource.h"

namespace {

QString MakeMatroska() {
  const QString dir = QDir::temp().filePath(QStringLiteral("brevantis-media-bench"));
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/frames_h264.mkv");
  if (QFileInfo::exists(path)) return path;
  const QString part = path + QStringLiteral(".part.mkv");
  const int exit = QProcess::execute(QStringLiteral("ffmpeg"),
                                     {"-hide_banner", "-loglevel", "error",
                                      "-nostdin",     "-y",        "-f",
                                      "lavfi",        "-i",        "testsrc2=size=640x360:rate=25",
                                      "-frames:v",    "6000",      "-c:v",
                                      "libx264",      "-bf",       "3",
                                      "-g",           "250",       "-b:v",
                                      "800k",         part});
  if (exit != 0) return {};
  QFile::rename(part, path);
  return path;
}

double OpenSeconds(const QString& File, bool Frames, size_t& Count) {
  const double start = NowSeconds();
  TMediaSource source;
  source.Open(File);
  if (Frames) Count = source.VideoFrames().size();
  return NowSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::pair<const char*, QString> videos[] = {
      {"mkv", MakeMatroska()},
      {"avi", MakeVideo(QStringLiteral("frames_xvid.avi"), QStringLiteral("640x360"), 6000, 250,
                        QStringLiteral("800k"))}};
  for (const auto& [kind, file] : videos) {
    const std::string name = std::string("open_with_video_frames_vs_open_") + kind;
    if (file.isEmpty()) {
      std::printf("%s: not measured (ffmpeg could not make the video)\n", name.c_str());
      continue;
    }
    size_t count = 0;
    OpenSeconds(file, true, count);  // the first open scans and writes the cache entry
    std::vector<double> ratios, with, without;
    for (int turn = 0; turn < 15; ++turn) {
      double a = 0, b = 0;
      if (turn % 2 == 0) {
        a = OpenSeconds(file, true, count);
        b = OpenSeconds(file, false, count);
      } else {
        b = OpenSeconds(file, false, count);
        a = OpenSeconds(file, true, count);
      }
      ratios.push_back(a / b);
      with.push_back(a);
      without.push_back(b);
    }
    std::printf("%s: %zu frames\n", kind, count);
    PrintSpread("open and the video's frames", with, 1e3, "ms");
    PrintSpread("open alone", without, 1e3, "ms");
    PrintRatio(name, ratios, 1.1);
  }
  return 0;
}
