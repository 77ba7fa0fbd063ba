// The buffer line's cost: a full repaint of a 1920 x 1000 plot of a 1,000,000-frame x264 log
// whose options line states a rate cap, against the same log without the cap in a second
// window, turn by turn (the side that goes first alternates), at zoom 1, 16, 256 and the zoom
// at which the whole file fits the view. The trace is built by a paint before the turns, as
// the first paint after a load builds it. Prints the repaints' spreads and
// vbv_line_zoom<Z>_vs_60hz_frame, the repaint with the line over 1/60 s (limit 1). The line reads
// every shown frame's fill, so unlike the bars its cost grows with the frames in the view.
// A third window shows the log without the cap under the graph options' cap, with a
// 1,000,000-frame further series (the video's frames) whose buffer the line follows; it prints
// vbv_series_line_zoom<Z>_vs_60hz_frame (limit 1), its repaint with the series' outline too.

#include <QApplication>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "graph/GraphForm.h"
#include "stats/FrameSeries.h"
#include "platform/Application.h"
#include "stats/StatsSource.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;
constexpr int Turns = 20;
constexpr int RepaintsPerTurn = 10;

// An x264 log in display order, a keyframe every 250 frames, sizes around 2,000 bytes.
std::string MakeLog(bool Capped) {
  std::string log = "#options: 1920x1080 fps=25/1 bframes=0 keyint=250 rc=abr bitrate=400";
  log += Capped ? " vbv_maxrate=450 vbv_bufsize=900\n" : "\n";
  std::mt19937 random(7);
  std::uniform_int_distribution<int> tex(200, 3800);
  for (int f = 0; f < FrameCount; ++f)
    log += "in:" + std::to_string(f) + " out:" + std::to_string(f) + (f % 250 ? " type:P" : " type:I") +
           " dur:2 cpbdur:2 q:30.00 aq:30.00 tex:" + std::to_string(tex(random) * 8) +
           " mv:800 misc:400 imb:10 pmb:100 smb:190 d:- ref:0 ;\n";
  return log;
}

double RepaintSeconds(TGraphForm& form) {
  const double start = NowSeconds();
  for (int i = 0; i < RepaintsPerTurn; ++i) RepaintView(form);
  return (NowSeconds() - start) / RepaintsPerTurn;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  TGuardedApplication app(argc, argv);
  TGraphForm on, off, series;
  for (TGraphForm* form : {&on, &off, &series}) {
    const std::string log = MakeLog(form == &on);
    form->LoadStats(TStatsText{log, {}});
  }
  // The video's frames: the log's sizes a tenth larger, each frame its own packet.
  std::vector<TSeriesFrame> video;
  for (const TFrameInfo& info : series.Model().Frames())
    video.push_back(TSeriesFrame{info.Length + info.Length / 10, 0, info.FrameType, info.FrameType == 'I'});
  series.Model().SetVbvFallback(TVbvSettings{450, 900, 810});
  series.Model().SetVbvSeries(series.Model().AddSeries(
      TFrameSeries::FromFrames("video.mkv", TSeriesSource::VideoFrames, std::move(video), false)));
  std::printf("%d frames; view %d x %d; buffer line %s; of the further series %s\n", on.Model().FrameCount(),
              ViewWidth, ViewHeight, on.Model().VbvTrace() ? "on" : "OFF (the log's cap was not read)",
              series.Model().VbvSeries() == 1 && series.Model().VbvTrace() ? "on" : "OFF");
  const int32_t whole = (FrameCount + ViewWidth - 1) / ViewWidth;
  for (const int32_t zoom : {1, 16, 256, whole}) {
    on.SetZoom(zoom);
    off.SetZoom(zoom);
    series.SetZoom(zoom);
    if (!ShowView(on, ViewWidth, ViewHeight) || !ShowView(off, ViewWidth, ViewHeight) ||
        !ShowView(series, ViewWidth, ViewHeight)) {
      std::printf("vbv_line_zoom%d_vs_off: not measured (the view could not be sized)\n", zoom);
      continue;
    }
    RepaintSeconds(on);
    RepaintSeconds(off);
    RepaintSeconds(series);
    std::vector<double> ratios, ons, offs, seriesTimes, seriesRatios;
    for (int turn = 0; turn < Turns; ++turn) {
      const bool onFirst = turn % 2 == 0;
      const double first = RepaintSeconds(onFirst ? on : off);
      const double second = RepaintSeconds(onFirst ? off : on);
      ons.push_back(onFirst ? first : second);
      offs.push_back(onFirst ? second : first);
      ratios.push_back(ons.back() * 60);
      seriesTimes.push_back(RepaintSeconds(series));
      seriesRatios.push_back(seriesTimes.back() * 60);
    }
    std::printf("zoom %d (%d columns):\n", zoom, on.Geometry().FramesToPixels(on.Model().FrameCount()));
    PrintSpread("repaint with the buffer line", ons, 1e3, "ms");
    PrintSpread("repaint without a cap", offs, 1e3, "ms");
    PrintRatio("vbv_line_zoom" + std::to_string(zoom) + "_vs_60hz_frame", ratios, 1.0);
    PrintSpread("repaint with the further series' buffer line and outline", seriesTimes, 1e3, "ms");
    PrintRatio("vbv_series_line_zoom" + std::to_string(zoom) + "_vs_60hz_frame", seriesRatios, 1.0);
  }
  return 0;
}
