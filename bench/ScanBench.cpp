// The packet scan of a long raw H.264 stream (300,000 frames of 320x240 with three B-frames, a
// keyframe every 250 frames; about 120 MB, made with ffmpeg at the first run and kept in
// $TMPDIR/brevantis-scan-bench/), opened with an empty frame-table cache each turn:
//  - open_vs_one_thread_decode: the whole open (the scan and the decode that orders the
//    pictures) against ffmpeg decoding the stream on one thread, as the ordering pass did
//    before it ran on every core (limit 1.0: the open costs less than that decode alone);
//  - first_report_vs_half_second: from the start of the open to its first progress report,
//    against 0.5 s (limit 1.0);
//  - cancel_vs_half_second: a cancel 2 s into the open (the progress report answers false) until
//    the open has failed, against 0.5 s (limit 1.0); no cache entry may be left.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/BenchPairs.h"
#include "core/Exceptions.h"
#include "media/FrameTableCache.h"
#include "media/MediaSource.h"

namespace {

constexpr int Frames = 300000;
constexpr int Turns = 3;

QString MakeStream() {
  const QString dir = QDir::temp().filePath(QStringLiteral("brevantis-scan-bench"));
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/long-300000.h264");
  if (QFileInfo::exists(path)) return path;
  std::fprintf(stderr, "making %s\n", qPrintable(path));
  const QString part = path + QStringLiteral(".part");
  const int exit = QProcess::execute(QStringLiteral("ffmpeg"), {"-hide_banner",
                                                                "-loglevel",
                                                                "error",
                                                                "-nostdin",
                                                                "-y",
                                                                "-f",
                                                                "lavfi",
                                                                "-i",
                                                                "testsrc2=size=320x240:rate=25",
                                                                "-frames:v",
                                                                QString::number(Frames),
                                                                "-c:v",
                                                                "libx264",
                                                                "-preset",
                                                                "ultrafast",
                                                                "-bf",
                                                                "3",
                                                                "-b-pyramid",
                                                                "normal",
                                                                "-g",
                                                                "250",
                                                                "-b:v",
                                                                "80k",
                                                                "-f",
                                                                "h264",
                                                                part});
  if (exit != 0) return {};
  QFile::rename(part, path);
  return path;
}

void ForgetEntries() {
  QDir folder(FrameTableCache::Folder());
  for (const QString& name : folder.entryList({QStringLiteral("*.frames")}, QDir::Files)) folder.remove(name);
}

bool NoEntries() { return QDir(FrameTableCache::Folder()).entryList({QStringLiteral("*.frames")}).isEmpty(); }

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  QCoreApplication app(argc, argv);
  const QString path = MakeStream();
  if (path.isEmpty()) {
    std::fprintf(stderr, "ffmpeg failed to make the stream\n");
    return 1;
  }
  std::vector<double> open, decode, ratios, firstReports, cancels;
  bool entriesLeft = false;
  for (int turn = 0; turn < Turns; ++turn) {
    ForgetEntries();
    const double start = NowSeconds();
    double first = -1;
    TMediaSource source;
    source.Open(path, [&](int) {
      if (first < 0) first = NowSeconds() - start;
      return true;
    });
    open.push_back(NowSeconds() - start);
    firstReports.push_back(first / 0.5);
    const TProcessRun peer = RunProcess(
        {"/usr/bin/ffmpeg", "-v", "quiet", "-threads", "1", "-i", path.toStdString(), "-f", "null", "-"},
        false);
    decode.push_back(peer.Seconds);
    ratios.push_back(open.back() / peer.Seconds);

    ForgetEntries();
    const double cancelStart = NowSeconds();
    double cancelled = -1;
    try {
      TMediaSource cancelledSource;
      cancelledSource.Open(path, [&](int) {
        if (NowSeconds() - cancelStart < 2.0) return true;
        if (cancelled < 0) cancelled = NowSeconds();
        return false;
      });
    } catch (const EMCIDeviceError&) {
    }
    if (cancelled >= 0) cancels.push_back((NowSeconds() - cancelled) / 0.5);
    entriesLeft = entriesLeft || !NoEntries();
  }
  PrintRatio("open_vs_one_thread_decode", ratios, 1.0);
  PrintSpread("open", open, 1, "s");
  PrintSpread("one-thread decode (ffmpeg)", decode, 1, "s");
  PrintRatio("first_report_vs_half_second", firstReports, 1.0);
  PrintRatio("cancel_vs_half_second", cancels, 1.0);
  std::printf("  cache entries left by the cancelled opens: %s\n", entriesLeft ? "SOME" : "none");
  return 0;
}
