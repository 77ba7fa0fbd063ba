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
//    interval late): playback_realtime (limit 1.0);
//  - `brevantis --frame N --png` against `ffmpeg -ss T -i V -frames:v 1`, both fresh processes,
//    at random frames of the 1280x720 AVI, the pictures compared: frame_cli_vs_ffmpeg_ss_avi
//    (limit 1.0 at the median, 1.2 at the worst).

#include <QApplication>
#include <cstdio>

#include "bench/BenchVideos.h"
#include "bench/BenchWindow.h"

namespace {

constexpr int SeekTargets = 30;
// A hold starts this many frames after the keyframe (about a second at 25 fps) and goes on
// this many frames past it, then turns and comes back as far.
constexpr int HoldBefore = 24;
constexpr int HoldAfter = 12;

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
  MeasureSeeks("seek_vs_keyframe_decode", seekVideo, source.Info().Length, SeekTargets);
  MeasureSteps("", seekVideo, HoldBefore, HoldAfter);
  MeasurePlayback("playback_realtime", playVideo);
  MeasureFrameCli("frame_cli_vs_ffmpeg_ss_avi", seekVideo, source.Info().Length, source.Info().FrameRate, 20);
  return 0;
}
