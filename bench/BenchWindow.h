#pragma once
// The video window as the media benchmarks drive it, every turn with a fresh window and player
// on the offscreen platform, and the command line's --frame against ffmpeg's own seek, both as
// processes. Shared by MediaBench (XviD AVIs) and ContainerBench (H.264 and HEVC in MKV and MP4).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "media/MediaPlayer.h"
#include "media/MediaSource.h"
#include "video/VideoPlayerForm.h"

inline constexpr double FrameInterval25 = 0.040;

// Runs the event loop until the player shows the picture of Frame and the display has had its
// paint; false after 10 s (every target lies inside the file, so that is a fault).
inline bool WaitForPicture(const TMediaPlayer& player, int32_t frame) {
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
inline void WaitRestOfInterval(const QElapsedTimer& start) {
  const qint64 rest = static_cast<qint64>(FrameInterval25 * 1000) - start.elapsed();
  if (rest <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(rest), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// A video window with the video open and its first picture shown, untimed.
inline std::unique_ptr<TVideoPlayerForm> OpenWindow(const QString& video) {
  auto form = std::make_unique<TVideoPlayerForm>();
  form->OpenVideo(video);
  form->show();
  WaitForPicture(form->Player(), 0);
  return form;
}

inline double TimedSeek(TVideoPlayerForm& form, int32_t frame, bool& ok) {
  QElapsedTimer clock;
  clock.start();
  form.SeekFrame(frame);
  ok = WaitForPicture(form.Player(), frame) && ok;
  return clock.nsecsElapsed() / 1e9;
}

// Count random targets over the file's real length, each at least 30 frames from the one before.
inline std::vector<int32_t> RandomTargets(int32_t length, int count, unsigned seed = 2026) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> pick(0, length - 1);
  std::vector<int32_t> targets;
  for (int32_t last = -100; static_cast<int>(targets.size()) < count;) {
    const int32_t f = pick(random);
    if (std::abs(f - last) < 30 && length > 90) continue;
    targets.push_back(f);
    last = f;
  }
  return targets;
}

// An exact seek in a fresh window until its picture is shown, against decoding alone (in a fresh
// source, with the threads the player decodes with) from the keyframe at or before the target up
// to it: the cost of any exact seek without a cache. The two alternate which goes first.
inline void MeasureSeeks(const std::string& name, const QString& video, int32_t length, int count) {
  std::vector<double> ratios, seeks, decodes;
  bool ok = true;
  const std::vector<int32_t> targets = RandomTargets(length, count);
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
  std::printf("%s: exact seeks to %d random frames of %d, each in a fresh window:\n", name.c_str(), count, length);
  PrintSpread("seek until shown", seeks, 1e3, "ms");
  PrintSpread("decode from the keyframe", decodes, 1e3, "ms");
  if (!ok) std::printf("  a seek or a decode FAILED to deliver its picture\n");
  PrintRatio(name, ratios, 1.2);
}

// Left held at 25 Hz across every keyframe: from Before frames after it to After frames before
// it, then Right back, each hold in a fresh window. The step back over the keyframe and every
// other step, until its picture is shown, against the frame interval.
inline void MeasureSteps(const std::string& prefix, const QString& video, int Before, int After) {
  TMediaSource source;
  source.Open(video);
  const TFrameTable& table = source.Table();
  const int32_t length = source.Info().Length;
  std::vector<int32_t> keys;
  for (int32_t f = 1; f < length; ++f)
    if (table.IsKey(f) && f - table.KeyBefore(f) >= After && f + Before < length) keys.push_back(f);
  std::vector<double> crossings, steps;
  bool ok = true;
  for (const int32_t key : keys) {
    const auto form = OpenWindow(video);
    int32_t position = key + Before;
    form->SeekFrame(position);
    ok = WaitForPicture(form->Player(), position) && ok;
    const int holdSteps = Before + After;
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
              keys.size(), Before, After);
  if (!ok) std::printf("  a step FAILED to deliver its picture\n");
  PrintRatio(prefix + "step_back_over_keyframe_vs_frame_interval_25fps", crossings, 1.0);
  PrintRatio(prefix + "step_vs_frame_interval_25fps", steps, 1.0);
}

// Plays the whole video in the video window, with its poll, and times every picture shown
// against its due time on the play's own clock (the first picture is due when it is shown); a
// dropped picture counts as a whole interval late.
inline void MeasurePlayback(const std::string& name, const QString& video) {
  TVideoPlayerForm form;
  form.OpenVideo(video);
  form.show();
  const TMediaPlayer& player = form.Player();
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
  PrintRatio(name, lateness, 1.0);
}

// The mean difference of two pictures' channels (0 to 255), or 255 when their sizes differ.
inline double PictureDifference(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const uint8_t*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const uint8_t*>(y.constScanLine(row));
    for (int i = 0; i < x.width() * 4; ++i)
      if (i % 4 != 3) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (double(x.width()) * x.height() * 3);
}

// ffprobe's output for one entry, one value a line.
inline std::vector<double> Probe(const QString& video, const QStringList& entries) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-select_streams", "v"} + entries +
                                             QStringList{"-of", "csv=p=0", video});
  probe.waitForFinished(600000);
  std::vector<double> values;
  for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty()) values.push_back(std::atof(line.constData()));
  return values;
}

// The time of every frame in decode output from the file's start, as ffmpeg's -ss counts it
// (packed B-frames and start offsets make it other than N / rate); empty when ffprobe fails.
inline std::vector<double> FrameTimes(const QString& video) {
  std::vector<double> times = Probe(video, {"-show_entries", "frame=best_effort_timestamp_time"});
  const std::vector<double> start = Probe(video, {"-show_entries", "format=start_time"});
  for (double& t : times) t -= start.empty() ? 0 : start.front();
  return times;
}

// `brevantis --frame N --png` against `ffmpeg -ss T -i V -frames:v 1` writing a PNG too
// (accurate seek, its default threads; T is frame N's own time), both as fresh processes, the
// pair alternating which runs first; each pair's pictures are compared (the same frame differs
// only by rounding). The frame table comes from the cache, as on any open after the first.
inline void MeasureFrameCli(const std::string& name, const QString& video, int32_t length, double rate, int count) {
  const QString dir = QDir::temp().filePath(QStringLiteral("brevantis-frame-cli-bench"));
  QDir().mkpath(dir);
  const std::string ours = (dir + QStringLiteral("/ours.png")).toStdString();
  const std::string theirs = (dir + QStringLiteral("/theirs.png")).toStdString();
  const std::string path = video.toStdString();
  std::vector<double> ratios, own, peer;
  int failed = 0, differ = 0;
  double worstDifference = 0;
  const std::vector<int32_t> targets = RandomTargets(length, count, 2027);
  const std::vector<double> times = FrameTimes(video);
  for (size_t i = 0; i < targets.size(); ++i) {
    const int32_t f = targets[i];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", f < static_cast<int32_t>(times.size()) ? times[f] : f / rate);
    const auto runOurs = [&] {
      return RunProcess({BREVANTIS_BINARY, "--frame", std::to_string(f), "--png", ours, path}, false);
    };
    const auto runTheirs = [&] {
      return RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-ss", seconds, "-i", path,
                         "-frames:v", "1", theirs},
                        false);
    };
    TProcessRun a, b;
    if (i % 2 == 0) {
      a = runOurs();
      b = runTheirs();
    } else {
      b = runTheirs();
      a = runOurs();
    }
    if (!a.Ok || !b.Ok) {
      ++failed;
      continue;
    }
    const double difference =
        PictureDifference(QImage(QString::fromStdString(ours)), QImage(QString::fromStdString(theirs)));
    worstDifference = std::max(worstDifference, difference);
    if (difference > 2.0) ++differ;
    ratios.push_back(a.Seconds / b.Seconds);
    own.push_back(a.Seconds);
    peer.push_back(b.Seconds);
  }
  std::printf("%s: --frame N --png against ffmpeg -ss at %d random frames of %d, fresh processes:\n", name.c_str(),
              count, length);
  PrintSpread("brevantis --frame N --png", own, 1e3, "ms");
  PrintSpread("ffmpeg -ss T -i V -frames:v 1", peer, 1e3, "ms");
  std::printf("  pictures: %d of %zu differ from ffmpeg's (worst mean difference %.2f of 255); %d runs failed\n",
              differ, ratios.size(), worstDifference, failed);
  PrintRatio(name, ratios, 1.0);
  std::printf("  (worst pair limit 1.2: %s)\n",
              !ratios.empty() && Spread(ratios).Max <= 1.2 ? "passes" : "MISSES");
}
