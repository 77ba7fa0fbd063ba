// The media player on videos beyond AVI, against its limits, side by side in one run, on
// 1920x1080 videos made with ffmpeg at start (kept in a temporary folder): H.264 by libx264
// with its B-pyramid and HEVC by libx265 with open GOPs, both in Matroska with keyframes every
// 250 frames. Every figure is a list of paired ratios (each pair measured back to back):
//  - seek_<codec>_vs_keyframe_decode: a random exact seek through the player (worker, cache,
//    conversion, the picture shown) against decoding alone from the keyframe the seek starts
//    from up to the target (limit 1.2);
//  - step_<codec>_vs_frame_interval_25fps: a one-frame step back or forward until its picture
//    is shown, against 40 ms (limit 1.0);
//  - playback_<codec>_realtime: playing the whole video in the video window with its poll:
//    the lateness of each picture against the frame interval, a dropped picture a whole
//    interval (limit 1.0);
//  - open_cached_vs_avi_open: opening the H.264 video whose frame table is cached, against
//    opening an XviD AVI of the same number of frames (limit 2.0).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/BenchPairs.h"
#include "media/MediaPlayer.h"
#include "media/MediaSource.h"
#include "video/VideoPlayerForm.h"

namespace {

constexpr int Frames = 500;

QString MakeVideo(const QString& name, const QStringList& codec) {
  const QString dir = QDir::temp().filePath(QStringLiteral("brevantis-container-bench"));
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name;
  if (QFileInfo::exists(path)) return path;
  const QString source = QStringLiteral(
      "testsrc2=size=1920x1080:rate=25,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
      "text=%{frame_num}:x=20:y=20:fontsize=64:fontcolor=white:box=1:boxcolor=black");
  std::fprintf(stderr, "making %s\n", qPrintable(path));
  const QString part = dir + QStringLiteral("/part-") + name;
  const QStringList args = QStringList{"-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-nostdin",
                                       "-y",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       source,
                                       "-frames:v",
                                       QString::number(Frames)} +
                           codec + QStringList{part};
  if (QProcess::execute(QStringLiteral("ffmpeg"), args) != 0) return {};
  QFile::rename(part, path);
  return path;
}

bool WaitForPicture(TMediaPlayer& player, int32_t frame) {
  if (player.PictureFrame() == frame) return true;
  QEventLoop loop;
  auto connection = QObject::connect(&player, &TMediaPlayer::PictureShown, &loop, [&](int shown) {
    if (shown == frame) loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return player.PictureFrame() == frame;
}

double Seconds(QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e9; }

// Random targets at least 30 frames from the one before, so that no seek finds its picture
// among those the last one kept.
std::vector<int32_t> Targets(int32_t length) {
  std::vector<int32_t> targets;
  std::mt19937 random(2026);
  std::uniform_int_distribution<int32_t> pick(0, length - 1);
  for (int32_t last = -100; targets.size() < 30;) {
    const int32_t f = pick(random);
    if (std::abs(f - last) < 30) continue;
    targets.push_back(f);
    last = f;
  }
  return targets;
}

void MeasureSeeks(const char* codec, const QString& path) {
  TMediaPlayer player;
  player.FileName = path;
  player.Open();
  WaitForPicture(player, 0);
  TMediaSource source;
  source.Open(path);
  std::vector<double> ratios;
  bool decodeFirst = false;
  for (int32_t f : Targets(player.Length())) {
    auto seek = [&] {
      QElapsedTimer clock;
      clock.start();
      player.SetPosition(f);
      return WaitForPicture(player, f) ? Seconds(clock) : -1.0;
    };
    auto decode = [&] {
      QElapsedTimer clock;
      clock.start();
      benchmark::DoNotOptimize(source.DecodeFromKeyframe(f));
      return Seconds(clock);
    };
    // In alternating order, so that neither side always finds the file's pages warm.
    double decoded = decodeFirst ? decode() : 0;
    const double sought = seek();
    if (!decodeFirst) decoded = decode();
    decodeFirst = !decodeFirst;
    if (sought >= 0) ratios.push_back(sought / decoded);
  }
  PrintRatio(std::string("seek_") + codec + "_vs_keyframe_decode", ratios, 1.2);

  // Forty steps back from the middle of a group of pictures, then forty forward.
  std::vector<double> steps;
  int32_t position = 250 + 120;
  player.SetPosition(position);
  WaitForPicture(player, position);
  for (int step = 0; step < 80; ++step) {
    position += step < 40 ? -1 : 1;
    QElapsedTimer clock;
    clock.start();
    player.SetPosition(position);
    if (WaitForPicture(player, position)) steps.push_back(Seconds(clock) / 0.04);
  }
  PrintRatio(std::string("step_") + codec + "_vs_frame_interval_25fps", steps, 1.0);
}

void MeasurePlayback(const char* codec, const QString& path) {
  TVideoPlayerForm form;
  form.OpenVideo(path);
  form.show();
  TMediaPlayer& player = *form.MediaPlayer;
  const double interval = 1.0 / player.FrameRate();
  const int32_t frames = player.Length();
  std::vector<double> lateness;
  QElapsedTimer clock;
  int32_t first = -1, last = -1, dropped = 0;
  QEventLoop loop;
  QObject::connect(&player, &TMediaPlayer::PictureShown, &loop, [&](int frame) {
    if (player.Mode() != mpPlaying) return;
    if (first < 0) {
      first = frame;
      clock.start();
    }
    for (int32_t skipped = last + 1; last >= 0 && skipped < frame; ++skipped, ++dropped)
      lateness.push_back(1.0);
    lateness.push_back(std::max(0.0, (Seconds(clock) - (frame - first) * interval) / interval));
    last = frame;
  });
  QObject::connect(&player, &TMediaPlayer::PlayFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(static_cast<int>(frames * interval * 1000) + 60000, &loop, &QEventLoop::quit);
  form.PlayButtonClick(nullptr);
  loop.exec();
  PrintRatio(std::string("playback_") + codec + "_realtime", lateness, 1.0);
  std::printf("  %d of %d pictures dropped\n", dropped, frames);
}

void MeasureCachedOpen(const QString& mkv, const QString& avi) {
  {
    TMediaSource warm;
    warm.Open(mkv);  // the table is in the cache from here on
  }
  std::vector<double> ratios;
  auto open = [](const QString& path) {
    QElapsedTimer clock;
    clock.start();
    TMediaSource source;
    source.Open(path);
    return Seconds(clock);
  };
  for (int i = 0; i < 16; ++i) {
    const double cached = i % 2 ? open(mkv) : 0;
    const double plain = open(avi);
    ratios.push_back((i % 2 ? cached : open(mkv)) / plain);
  }
  PrintRatio("open_cached_vs_avi_open", ratios, 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The cache of frame tables of this run only, not the user's.
  const QString cache = QDir::temp().filePath(QStringLiteral("brevantis-container-bench/cache"));
  QDir(cache).removeRecursively();
  qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
  QApplication app(argc, argv);
  const QString h264 = MakeVideo(
      QStringLiteral("h264-1080p-bpyramid.mkv"),
      {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-x264-params", "b-pyramid=normal:keyint=250"});
  const QString hevc = MakeVideo(QStringLiteral("hevc-1080p-opengop.mkv"),
                                 {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                  "keyint=250:open-gop=1:bframes=4:log-level=error"});
  const QString avi =
      MakeVideo(QStringLiteral("xvid-1080p.avi"), {"-c:v", "libxvid", "-bf", "2", "-g", "250"});
  if (h264.isEmpty() || hevc.isEmpty() || avi.isEmpty()) {
    std::fprintf(stderr, "ffmpeg could not make the videos\n");
    return 1;
  }
  MeasureSeeks("h264", h264);
  MeasureSeeks("hevc", hevc);
  MeasurePlayback("h264", h264);
  MeasurePlayback("hevc", hevc);
  MeasureCachedOpen(h264, avi);
  return 0;
}
