// The media player against its limits, side by side in one run, on XviD AVIs made with
// ffmpeg's libxvid at start (kept in a temporary folder):
//  - a random exact seek through the player (worker thread, cache, conversion to RGB32, the
//    picture on the display) against decoding alone from the keyframe at or before the target
//    up to the target, the cost of any exact seek without a cache: seek_vs_keyframe_decode
//    (limit 1.2);
//  - a one-frame step back or forward at 1280x720 with keyframes every 300 frames, until its
//    picture is shown, against the frame interval at 25 fps: step_vs_frame_interval_25fps
//    (limit 1.0);
//  - playing a 1920x1080 AVI in the video window with its 100 ms poll running: the worst
//    lateness of a picture against the frame interval, so that below 1.0 every picture is on
//    the display before the next one is due (a dropped picture counts as a whole interval
//    late): playback_realtime (limit 1.0).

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
#include <map>
#include <random>
#include <vector>

#include "bench/BenchFiles.h"
#include "media/MediaPlayer.h"
#include "media/MediaSource.h"
#include "video/VideoPlayerForm.h"

namespace {

QString SeekVideo;  // 1280x720, keyframes every 300 frames, two B-frames
QString PlayVideo;  // 1920x1080, keyframes every 250 frames, two B-frames
std::vector<int32_t> Targets;
double StepWorstSeconds = 0;

// Encodes a numbered test pattern with libxvid unless the file is there already.
QString MakeVideo(const QString& name, const QString& size, int frames, int gop, const QString& bitrate) {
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
  const int exit = QProcess::execute(QStringLiteral("ffmpeg"), {"-hide_banner",
                                                                "-loglevel",
                                                                "error",
                                                                "-nostdin",
                                                                "-y",
                                                                "-f",
                                                                "lavfi",
                                                                "-i",
                                                                source,
                                                                "-frames:v",
                                                                QString::number(frames),
                                                                "-c:v",
                                                                "libxvid",
                                                                "-bf",
                                                                "2",
                                                                "-g",
                                                                QString::number(gop),
                                                                "-b:v",
                                                                bitrate,
                                                                path + QStringLiteral(".part.avi")});
  if (exit != 0) return {};
  QFile::rename(path + QStringLiteral(".part.avi"), path);
  return path;
}

// Runs the event loop until the player shows the picture of Frame.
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

void BM_PlayerSeek(benchmark::State& state) {
  TMediaPlayer player;
  player.FileName = SeekVideo;
  player.Open();
  WaitForPicture(player, 0);
  size_t i = 0;
  for (auto _ : state) {
    const int32_t f = Targets[i++ % Targets.size()];
    QElapsedTimer clock;
    clock.start();
    player.SetPosition(f);
    if (!WaitForPicture(player, f)) state.SkipWithError("no picture");
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
}

void BM_KeyframeDecode(benchmark::State& state) {
  TMediaSource source;
  source.Open(SeekVideo);
  size_t i = 0;
  for (auto _ : state) {
    const int32_t f = Targets[i++ % Targets.size()];
    QElapsedTimer clock;
    clock.start();
    benchmark::DoNotOptimize(source.DecodeFromKeyframe(f));
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
}

// Forty steps back from the middle of a group of pictures, then forty forward.
void BM_Step(benchmark::State& state) {
  TMediaPlayer player;
  player.FileName = SeekVideo;
  player.Open();
  int32_t position = 450 + 200;
  player.SetPosition(position);
  WaitForPicture(player, position);
  int step = 0;
  for (auto _ : state) {
    position += step++ < 40 ? -1 : 1;
    QElapsedTimer clock;
    clock.start();
    player.SetPosition(position);
    if (!WaitForPicture(player, position)) state.SkipWithError("no picture");
    const double seconds = clock.nsecsElapsed() / 1e9;
    StepWorstSeconds = std::max(StepWorstSeconds, seconds);
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_PlayerSeek)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyframeDecode)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)->UseManualTime()->Iterations(80)->Unit(benchmark::kMillisecond);


struct TPlayback {
  double WorstLateness = 0;  // in frame intervals
  int Shown = 0;
  int Dropped = 0;
  int Frames = 0;
};

// Plays the whole AVI in the video window, with its poll, and times every picture shown
// against its due time on the play's own clock (the first picture is due when it is shown).
TPlayback MeasurePlayback() {
  TPlayback result;
  TVideoPlayerForm form;
  form.OpenVideo(PlayVideo);
  form.show();
  TMediaPlayer& player = *form.MediaPlayer;
  const double interval = 1.0 / player.FrameRate();
  result.Frames = player.Length();
  QElapsedTimer clock;
  int32_t first = -1;
  int32_t last = -1;
  QEventLoop loop;
  QObject::connect(&player, &TMediaPlayer::PictureShown, &loop, [&](int frame) {
    if (player.Mode() != mpPlaying) return;
    if (first < 0) {
      first = frame;
      clock.start();
    }
    const double late = clock.nsecsElapsed() / 1e9 - (frame - first) * interval;
    result.WorstLateness = std::max(result.WorstLateness, late / interval);
    if (last >= 0) result.Dropped += frame - last - 1;
    last = frame;
    ++result.Shown;
  });
  QObject::connect(&player, &TMediaPlayer::PlayFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(static_cast<int>(result.Frames * interval * 1000) + 60000, &loop, &QEventLoop::quit);
  form.PlayButtonClick(nullptr);
  loop.exec();
  if (last >= 0) result.Dropped += result.Frames - 1 - last;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  SeekVideo = MakeVideo(QStringLiteral("seek-1280x720-gop300.avi"), QStringLiteral("1280x720"), 900, 300,
                        QStringLiteral("4M"));
  PlayVideo = MakeVideo(QStringLiteral("play-1920x1080.avi"), QStringLiteral("1920x1080"), 375, 250,
                        QStringLiteral("8M"));
  if (SeekVideo.isEmpty() || PlayVideo.isEmpty()) {
    std::fprintf(stderr, "ffmpeg with libxvid could not make the videos\n");
    return 1;
  }
  // Random targets at least 30 frames from the one before, so that no seek finds its picture
  // among those the last one kept.
  std::mt19937 random(2026);
  std::uniform_int_distribution<int32_t> pick(0, 899);
  for (int32_t last = -100; Targets.size() < 40;) {
    const int32_t f = pick(random);
    if (std::abs(f - last) < 30) continue;
    Targets.push_back(f);
    last = f;
  }

  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto seconds = [&](const char* name) { return reporter.Seconds[name]; };
  if (seconds("BM_KeyframeDecode") > 0)
    std::printf("seek_vs_keyframe_decode: ratio=%.3f (limit 1.2)\n",
                seconds("BM_PlayerSeek") / seconds("BM_KeyframeDecode"));
  std::printf("step_vs_frame_interval_25fps: ratio=%.3f (limit 1.0)  worst step %.1f ms\n",
              seconds("BM_Step") / 0.04, StepWorstSeconds * 1000);
  const TPlayback playback = MeasurePlayback();
  const double ratio = playback.Dropped > 0
                           ? std::max(1.0, playback.WorstLateness) + 1.0 * playback.Dropped / playback.Frames
                           : playback.WorstLateness;
  std::printf("playback_realtime: ratio=%.3f (limit 1.0)  %d of %d pictures shown, %d dropped\n", ratio,
              playback.Shown, playback.Frames, playback.Dropped);
  return 0;
}
