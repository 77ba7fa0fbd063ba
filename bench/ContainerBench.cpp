// The media player on videos beyond AVI, against its limits and against ffmpeg, side by side
// in one run, on 1920x1080 videos made with ffmpeg at start (kept in a temporary folder): H.264
// by libx264 with its B-pyramid and HEVC by libx265 with open GOPs, keyframes every 250 frames,
// each in Matroska and (the same packets) in MP4. Every turn has a fresh window and player;
// every figure is a list of paired ratios (each pair measured back to back, alternating which
// side goes first):
//  - frame_cli_vs_ffmpeg_ss_<video>: `brevantis --frame N --png` against
//    `ffmpeg -ss T -i V -frames:v 1` writing a PNG (accurate seek, its default threads), both
//    fresh processes, at random frames of the file's real length, the pictures compared
//    (limit 1.0 at the median, 1.2 at the worst);
//  - seek_vs_keyframe_decode_threaded_<video>: an exact seek in a fresh window until its picture
//    is shown, against a threaded decode alone from the keyframe the seek starts from up to the
//    target (limit 1.2);
//  - goto_end_of_gop_<video>_seconds: Go to the last frame of a 250-frame keyframe interval in a
//    fresh window, from the request to the picture shown, in seconds (limit 0.35 s; printed
//    with the cores and the load average), and goto_end_of_gop_<video>_vs_ffmpeg_interval_decode
//    against ffmpeg decoding those 250 frames as a process (limit 1.0);
//  - <video>_step_vs_frame_interval_25fps and <video>_step_back_over_keyframe_vs_frame_interval_25fps:
//    Left held at 25 Hz across the keyframe and back, each step until its picture is shown,
//    against 40 ms (limit 1.0);
//  - playback_<video>_realtime: playing the whole video in the video window with its poll:
//    the lateness of each picture against the frame interval, a dropped picture a whole
//    interval (limit 1.0);
//  - open_cached_vs_avi_open: opening the H.264 video whose frame table is cached, against
//    opening an XviD AVI of the same number of frames (limit 2.0).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/BenchWindow.h"

namespace {

constexpr int Frames = 500;
constexpr int KeyInterval = 250;

// Makes a video with ffmpeg from the numbered test pattern, or with From's packets copied
// into the container the name asks for.
QString MakeVideo(const QString& name, const QStringList& codec, const QString& from = {}) {
  const QString dir = QDir::temp().filePath(QStringLiteral("brevantis-container-bench"));
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name;
  if (QFileInfo::exists(path)) return path;
  const QString source = QStringLiteral(
      "testsrc2=size=1920x1080:rate=25,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
      "text=%{frame_num}:x=20:y=20:fontsize=64:fontcolor=white:box=1:boxcolor=black");
  std::fprintf(stderr, "making %s\n", qPrintable(path));
  const QString part = dir + QStringLiteral("/part-") + name;
  QStringList args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  if (from.isEmpty())
    args += QStringList{"-f", "lavfi", "-i", source, "-frames:v", QString::number(Frames)} + codec;
  else
    args += QStringList{"-i", from, "-c", "copy"} + codec;
  args += part;
  if (QProcess::execute(QStringLiteral("ffmpeg"), args) != 0) return {};
  QFile::rename(part, path);
  return path;
}

// Go to the last frame of each keyframe interval, each in a fresh window; paired with ffmpeg
// decoding the same interval from its keyframe (its default threads, a fresh process), which
// shows what the machine's load leaves of the cores at the time.
void MeasureGoTo(const std::string& name, const QString& video, int32_t length) {
  std::vector<double> seconds, ratios;
  bool ok = true;
  for (int turn = 0; turn < 6; ++turn)
    for (int32_t f = KeyInterval - 1; f < length; f += KeyInterval) {
      char start[32];
      std::snprintf(start, sizeof start, "%.3f", (f + 1 - KeyInterval) / 25.0);
      const auto peer = [&] {
        return RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-ss", start, "-i", video.toStdString(),
                           "-frames:v", std::to_string(KeyInterval), "-f", "null", "-"},
                          false)
            .Seconds;
      };
      const double before = turn % 2 ? peer() : 0;
      const auto form = OpenWindow(video);
      const double own = TimedSeek(*form, f, ok);
      const double decode = turn % 2 ? before : peer();
      seconds.push_back(own);
      ratios.push_back(own / decode);
    }
  if (!ok) std::printf("  a Go to FAILED to deliver its picture\n");
  double load[3] = {};
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(file);
  }
  std::printf("Go to the end of a %d-frame interval on %u cores (%d decode threads; load average %.1f):\n",
              KeyInterval, std::thread::hardware_concurrency(), TMediaSource::DecodeThreads(), load[0]);
  PrintRatio("goto_end_of_gop_" + name + "_seconds", seconds, 0.35);
  PrintRatio("goto_end_of_gop_" + name + "_vs_ffmpeg_interval_decode", ratios, 1.0);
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
    return clock.nsecsElapsed() / 1e9;
  };
  for (int i = 0; i < 16; ++i) {
    const double cached = i % 2 ? open(mkv) : 0;
    const double plain = open(avi);
    ratios.push_back((i % 2 ? cached : open(mkv)) / plain);
  }
  PrintRatio("open_cached_vs_avi_open", ratios, 2.0);
}

// Figure names the one group of figures to measure (frame, seek, goto, steps, playback), or is
// empty for all of them.
void MeasureVideo(const std::string& name, const QString& video, const std::string& figure) {
  TMediaSource source;
  source.Open(video);  // scanned once: every open after this one finds its table in the cache
  const int32_t length = source.Info().Length;
  std::printf("%s: %s, %d frames\n", name.c_str(), qPrintable(video), length);
  const auto wanted = [&](const char* group) { return figure.empty() || figure == group; };
  if (wanted("frame"))
    MeasureFrameCli("frame_cli_vs_ffmpeg_ss_" + name, video, length, source.Info().FrameRate, 20);
  if (wanted("seek")) MeasureSeeks("seek_vs_keyframe_decode_threaded_" + name, video, length, 20);
  if (wanted("goto")) MeasureGoTo(name, video, length);
  if (wanted("steps")) MeasureSteps(name + "_", video, 24, 12);
  if (wanted("playback")) MeasurePlayback("playback_" + name + "_realtime", video);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The cache of frame tables of this run only, not the user's (the command line's too).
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
  const QString h264mp4 = MakeVideo(QStringLiteral("h264-1080p-bpyramid.mp4"), {}, h264);
  const QString hevcmp4 = MakeVideo(QStringLiteral("hevc-1080p-opengop.mp4"), {"-tag:v", "hvc1"}, hevc);
  const QString avi =
      MakeVideo(QStringLiteral("xvid-1080p.avi"), {"-c:v", "libxvid", "-bf", "2", "-g", "250"});
  if (h264.isEmpty() || hevc.isEmpty() || h264mp4.isEmpty() || hevcmp4.isEmpty() || avi.isEmpty()) {
    std::fprintf(stderr, "ffmpeg could not make the videos\n");
    return 1;
  }
  const std::string only = argc > 1 ? argv[1] : "";
  const std::string figure = argc > 2 ? argv[2] : "";
  const std::pair<std::string, QString> videos[] = {
      {"h264_mkv", h264}, {"h264_mp4", h264mp4}, {"hevc_mkv", hevc}, {"hevc_mp4", hevcmp4}};
  for (const auto& [name, video] : videos)
    if (only.empty() || name == only) MeasureVideo(name, video, figure);
  if (only.empty()) MeasureCachedOpen(h264, avi);
  return 0;
}
