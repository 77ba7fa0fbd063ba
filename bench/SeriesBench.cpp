// Two series on one frame axis. A full repaint of a 1920 x 1000 plot of a 1,000,000-frame
// statistics file with a second series of as many frames overlaid (its step outline, the marks
// of differing frames and the legend), paired turn by turn with the repaint of the first
// series alone (the side that goes first alternates), at zoom 1, 16, 256 and the zoom at which
// the whole file fits the view; then the comparison figures of a 1,000,000-frame selection of
// the two series (what the Statistics window asks for) against one 60 Hz frame, and the bytes
// a further series adds a frame; and the Statistics window updated for such a selection.
// Prints repaint_two_series_vs_one_zoom<Z> (limit 1.3), compare_1M_vs_60hz_frame (limit 1),
// statistics_two_series_update_vs_60hz_frame (limit 1) and series_bytes_per_frame_vs_24
// (limit 1).

#include <QApplication>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "graph/GraphForm.h"
#include "graph/StatisticsForm.h"
#include "platform/Application.h"
#include "stats/SeriesCompare.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;
constexpr int Turns = 30;
constexpr int RepaintsPerTurn = 10;

// The same encode planned again: sizes moved by up to a quarter, every 40th frame's class
// changed, the keyframes three frames later.
TFrameSeries SecondSeries(const std::vector<TFrameInfo>& Frames) {
  std::mt19937 random(7);
  std::vector<TSeriesFrame> frames(Frames.size());
  for (size_t i = 0; i < Frames.size(); ++i) {
    const TFrameInfo& info = Frames[i];
    const int32_t size = info.Length + static_cast<int32_t>(random() % (info.Length / 2 + 1)) - info.Length / 4;
    const char type = i % 250 == 3 ? 'i' : info.FrameType == 'i' ? 'p' : i % 40 == 0 ? 'p' : info.FrameType;
    frames[i] = TSeriesFrame{size, static_cast<int16_t>(info.Quant * 100 + 50), type, type == 'i'};
  }
  return TFrameSeries::FromFrames("second.pass", TSeriesSource::Statistics, std::move(frames), true);
}

double RepaintSeconds(TGraphForm& form) {
  const double start = NowSeconds();
  for (int i = 0; i < RepaintsPerTurn; ++i) RepaintView(form);
  return (NowSeconds() - start) / RepaintsPerTurn;
}

// The Statistics window following a selection of 1,000,000 frames of a 1,200,000-frame file
// with a second series (the range's figures, the comparison's and every series' bytes set and
// the window painted), each update against one frame of a 60 Hz screen.
void StatisticsWindow() {
  constexpr int Count = 1200000, Selected = 1000000;
  int64_t total = 0;
  int32_t maxSize = 1;
  std::vector<TFrameInfo> frames = MakeBenchFrames(Count, total, maxSize);
  TFrameSeries second = SecondSeries(frames);
  TGraphModel model;
  model.SetFps(25);
  model.Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / Count));
  model.AddSeries(std::move(second), 2);
  model.Ranges();
  model.Series(0);
  TStatisticsForm form;
  form.SetModel(&model);
  form.show();
  QApplication::processEvents();
  std::mt19937 random(20270102);
  std::vector<double> ratios, times;
  for (int i = 0; i < 41; ++i) {
    const int32_t start = static_cast<int32_t>(random() % (Count - Selected));
    const double t0 = NowSeconds();
    model.SetSelection(start, start + Selected);
    form.repaint();
    QApplication::processEvents();
    const double seconds = NowSeconds() - t0;
    times.push_back(seconds);
    ratios.push_back(seconds * 60);
  }
  PrintSpread("Statistics window update, two series, 1,000,000 frames selected", times, 1e3, "ms");
  PrintRatio("statistics_two_series_update_vs_60hz_frame", ratios, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  TGuardedApplication app(argc, argv);
  int64_t total = 0;
  int32_t maxSize = 1;
  std::vector<TFrameInfo> frames = MakeBenchFrames(FrameCount, total, maxSize);
  TFrameSeries second = SecondSeries(frames);
  const size_t secondBytes = second.MemoryBytes();
  TGraphForm form;
  form.Model().Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / FrameCount));
  form.Model().SetFirstSeries("first.pass", TSeriesSource::Statistics);
  ShowView(form, ViewWidth, ViewHeight);
  const int32_t whole = (FrameCount + ViewWidth - 1) / ViewWidth;
  std::printf("%d frames; view %d x %d\n", FrameCount, ViewWidth, ViewHeight);
  for (const int32_t zoom : {1, 16, 256, whole}) {
    form.SetZoom(zoom);
    if (!ShowView(form, ViewWidth, ViewHeight)) {
      std::printf("repaint_two_series_vs_one_zoom%d: not measured (the view could not be sized)\n", zoom);
      continue;
    }
    std::vector<double> ratios, twos, ones;
    for (int turn = 0; turn < Turns; ++turn) {
      double two = 0, one = 0;
      for (int side = 0; side < 2; ++side) {
        const bool withSecond = (turn + side) % 2 == 0;
        if (withSecond) form.Model().AddSeries(second);
        else if (form.Model().SeriesCount() > 1) form.Model().RemoveSeries(1);
        // The compare bar shows or hides with the series: the plot keeps its size.
        ShowView(form, ViewWidth, ViewHeight);
        RepaintView(form);  // the marks of a series just added are found on its first paint
        (withSecond ? two : one) = RepaintSeconds(form);
      }
      ratios.push_back(two / one);
      twos.push_back(two);
      ones.push_back(one);
    }
    std::printf("zoom %d (%d columns):\n", zoom, form.Geometry().FramesToPixels(form.Model().FrameCount()));
    PrintSpread("repaint, two series", twos, 1e3, "ms");
    PrintSpread("repaint, one series", ones, 1e3, "ms");
    PrintRatio("repaint_two_series_vs_one_zoom" + std::to_string(zoom), ratios, 1.3);
  }

  const TFrameSeries& first = form.Model().Series(0);
  const TSeriesAlignment alignment{0, first.FrameCount(), second.FrameCount()};
  std::vector<double> ratios, times;
  for (int turn = 0; turn < Turns; ++turn) {
    const double start = NowSeconds();
    const TSeriesComparison c = CompareSeries(first, second, alignment, 25.0, 0, FrameCount - 1);
    const double seconds = NowSeconds() - start;
    if (c.Frames != FrameCount) std::printf("compared %lld frames\n", static_cast<long long>(c.Frames));
    times.push_back(seconds);
    ratios.push_back(seconds / (1.0 / 60));
  }
  PrintSpread("comparison of a 1,000,000-frame selection", times, 1e3, "ms");
  PrintRatio("compare_1M_vs_60hz_frame", ratios, 1.0);
  StatisticsWindow();
  const double perFrame = static_cast<double>(secondBytes) / FrameCount;
  std::printf("a further series holds %.2f bytes a frame\n", perFrame);
  PrintRatio("series_bytes_per_frame_vs_24", {perFrame / 24}, 1.0);
  return 0;
}
