// The media player against its limits, paired turn by turn in one run, on XviD AVIs made with
// ffmpeg's libxvid on the first run (bench/BenchVideos.h), in the video window on the offscreen
// platform, every turn with a fresh window and player:
//  - an exact seek to a random frame, until its picture is shown, against decoding alone from
//    the keyframe at or before the target up to it (the cost of any exact seek without a
//    cache), the two interleaved target by target: seek_vs_keyframe_decode (limit 1.2);
//  - holding Left at 25 fps at 1280x720 across a keyframe: the step back over the keyframe,
//    until its picture is shown, against the frame interval at 25 fps:
//    step_back_over_keyframe_vs_frame_interval_25fps (limit 1.0); and every other step of the
//    same holds (back within an interval, then forward): step_vs_frame_interval_25fps (limit 1.0);
//  - playing a 1920x1080 AVI with the window's 100 ms poll running: the lateness of every
//    picture against its due time, in frame intervals (a dropped picture counts as a whole
//    interval late): playback_realtime (limit 1.0).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchVideos.h"
#include "media/MediaPlayer.h"
#include "media/MediaSource.h"
#include "video/VideoPlayerForm.h"

namespace {

constexpr int SeekTargets = 30;
constexpr double FrameInterval25 = 0.040;
// A hold starts this many frames after the keyframe (about a second at 25 fps) and goes on
// this many frames past it, then turns and comes back as far.
constexpr int HoldBefore = 24;
constexpr int HoldAfter = 12;

// Runs the event loop until the player shows the picture of Frame and the display has had its
// paint; false after 10 s (every target lies inside the file, so that is a fault).
bool WaitForPicture(TMediaPlayer& player, int32_t frame) {
  if (player.PictureFrame() != frame) {
    QEventLoop loop;
    auto connection = QObject::connect(&player, &TMediaPlayer::PictureShown, &loop, [&](int shown) {
      if (shown == frame) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
  }
  QCoreApplication::processEvents();
  return player.PictureFrame() == frame;
}

// Lets the event loop run for the rest of a frame interval begun at start (a key held at 25 Hz).
void WaitRestOfInterval(const QElapsedTimer& start) {
  const qint64 rest = static_cast<qint64>(FrameInterval25 * 1000) - start.elapsed();
  if (rest <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(rest), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// A video window with the video open and its first picture shown, untimed.
std::unique_ptr<TVideoPlayerForm> OpenWindow(const QString& video) {
  auto form = std::make_unique<TVideoPlayerForm>();
  form->OpenVideo(video);
  form->show();
  WaitForPicture(*form->MediaPlayer, 0);
  return form;
}

double TimedSeek(TVideoPlayerForm& form, int32_t frame, bool& ok) {
  QElapsedTimer clock;
  clock.start();
  form.SeekFrame(frame);
  ok = WaitForPicture(*form.MediaPlayer, frame) && ok;
  return clock.nsecsElapsed() / 1e9;
}

void MeasureSeeks(const QString& video, int32_t length) {
  // Targets over the file's real length, at least 30 frames from the one before.
  std::mt19937 random(2026);
  std::uniform_int_distribution<int32_t> pick(0, length - 1);
  std::vector<int32_t> targets;
  for (int32_t last = -100; static_cast<int>(targets.size()) < SeekTargets;) {
    const int32_t f = pick(random);
    if (std::abs(f - last) < 30) continue;
    targets.push_back(f);
    last = f;
  }
  std::vector<double> ratios, seeks, decodes;
  bool ok = true;
  for (size_t i = 0; i < targets.size(); ++i) {
    const int32_t f = targets[i];
    double seek = 0, decode = 0;
    const auto measureSeek = [&] {
      const auto form = OpenWindow(video);
      seek = TimedSeek(*form, f, ok);
    };
    const auto measureDecode = [&] {
      TMediaSource source;
      source.Open(video);
      const double start = NowSeconds();
      if (source.DecodeFromKeyframe(f) <= 0) ok = false;
      decode = NowSeconds() - start;
    };
    if (i % 2 == 0) {
      measureSeek();
      measureDecode();
    } else {
      measureDecode();
      measureSeek();
    }
    ratios.push_back(seek / decode);
    seeks.push_back(seek);
    decodes.push_back(decode);
  }
  std::printf("exact seeks to %d random frames of %d, each in a fresh window:\n", SeekTargets, length);
  PrintSpread("seek until shown", seeks, 1e3, "ms");
  PrintSpread("decode from the keyframe", decodes, 1e3, "ms");
  if (!ok) std::printf("  a seek or a decode FAILED to deliver its picture\n");
  PrintRatio("seek_vs_keyframe_decode", ratios, 1.2);
}

void MeasureSteps(const QString& video, const TMediaSource& source) {
  std::vector<int32_t> keys;
  const TFrameTable& table = source.Table();
  for (int32_t f = 1; f < source.Info().Length; ++f)
    if (table.IsKey(f) && f - table.KeyBefore(f) >= HoldAfter && f + HoldBefore < source.Info().Length)
      keys.push_back(f);
  std::vector<double> crossings, steps;
  bool ok = true;
  for (const int32_t key : keys) {
    const auto form = OpenWindow(video);
    int32_t position = key + HoldBefore;
    form->SeekFrame(position);
    ok = WaitForPicture(*form->MediaPlayer, position) && ok;
    // Left held from a second past the keyframe to HoldAfter frames before it, then Right back.
    const int holdSteps = HoldBefore + HoldAfter;
    for (int step = 0; step < 2 * holdSteps; ++step) {
      position += step < holdSteps ? -1 : 1;
      QElapsedTimer interval;
      interval.start();
      const double seconds = TimedSeek(*form, position, ok);
      (position == key - 1 && step < holdSteps ? crossings : steps).push_back(seconds / FrameInterval25);
      WaitRestOfInterval(interval);
    }
  }
  std::printf("Left held at 25 Hz across %zu keyframes (from %d frames after to %d before, then back):\n",
              keys.size(), HoldBefore, HoldAfter);
  if (!ok) std::printf("  a step FAILED to deliver its picture\n");
  PrintRatio("step_back_over_keyframe_vs_frame_interval_25fps", crossings, 1.0);
  PrintRatio("step_vs_frame_interval_25fps", steps, 1.0);
}

// Plays the whole AVI in the video window, with its poll, and times every picture shown
// against its due time on the play's own clock (the first picture is due when it is shown).
void MeasurePlayback(const QString& video) {
  TVideoPlayerForm form;
  form.OpenVideo(video);
  form.show();
  TMediaPlayer& player = *form.MediaPlayer;
  const double interval = 1.0 / player.FrameRate();
  const int32_t frames = player.Length();
  std::vector<double> lateness;
  QElapsedTimer clock;
  int32_t first = -1;
  int32_t last = -1;
  int dropped = 0;
  QEventLoop loop;
  QObject::connect(&player, &TMediaPlayer::PictureShown, &loop, [&](int frame) {
    if (player.Mode() != mpPlaying) return;
    if (first < 0) {
      first = frame;
      clock.start();
    }
    lateness.push_back(std::max(0.0, clock.nsecsElapsed() / 1e9 - (frame - first) * interval) / interval);
    if (last >= 0) dropped += frame - last - 1;
    last = frame;
  });
  QObject::connect(&player, &TMediaPlayer::PlayFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(static_cast<int>(frames * interval * 1000) + 60000, &loop, &QEventLoop::quit);
  form.PlayButtonClick(nullptr);
  loop.exec();
  if (last >= 0) dropped += frames - 1 - last;
  const size_t shown = lateness.size();
  lateness.insert(lateness.end(), static_cast<size_t>(std::max(0, dropped)), 1.0);
  std::printf("playing %d frames at %.0f fps: %zu pictures shown, %d dropped\n", frames, 1 / interval, shown,
              dropped);
  PrintRatio("playback_realtime", lateness, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString seekVideo = MakeSeekVideo();
  const QString playVideo = MakeVideo(QStringLiteral("play-1920x1080.avi"), QStringLiteral("1920x1080"), 375, 250,
                                      QStringLiteral("8M"));
  if (seekVideo.isEmpty() || playVideo.isEmpty()) {
    std::fprintf(stderr, "ffmpeg with libxvid could not make the videos\n");
    return 1;
  }
  TMediaSource source;
  source.Open(seekVideo);
  std::printf("seek video: %s, %d frames of %d x %d\n", qPrintable(seekVideo), source.Info().Length,
              source.Info().FrameSize.width(), source.Info().FrameSize.height());
  MeasureSeeks(seekVideo, source.Info().Length);
  MeasureSteps(seekVideo, source);
  MeasurePlayback(playVideo);
  return 0;
}
