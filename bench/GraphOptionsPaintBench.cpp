// The painting options' cost: a full repaint of a 1920 x 1000 plot of a 1,000,000-frame file
// with the bars in their frame classes' colours, the quantizer and block-mix lane and the
// bitrate line all on, paired turn by turn with the same repaint with every option off (the
// side that goes first alternates), at zoom 1, 16, 256, 4096 and the zoom at which the whole
// file fits the view. The options' tables are built by a paint before the turns, as the first
// paint after a load builds them.
// Prints painting_options_on_vs_off_zoom<Z> (limit 1.5).

#include <QApplication>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "graph/GraphForm.h"
#include "platform/Application.h"
#include "stats/StatsFile.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;
constexpr int Turns = 30;
constexpr int RepaintsPerTurn = 10;

void SetOptions(TGraphForm& form, bool on) {
  TGraphColors colors = form.Colors();
  colors.ClassColors = colors.QuantLane = colors.BitrateLine = on;
  form.SetColors(colors);
}

double RepaintSeconds(TGraphForm& form, bool on) {
  SetOptions(form, on);
  const double start = NowSeconds();
  for (int i = 0; i < RepaintsPerTurn; ++i) RepaintView(form);
  return (NowSeconds() - start) / RepaintsPerTurn;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  TGuardedApplication app(argc, argv);
  int64_t total = 0;
  int32_t maxSize = 1;
  std::vector<TFrameInfo> frames = MakeBenchFrames(FrameCount, total, maxSize);
  TGraphForm form;
  form.Model().Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / FrameCount));
  ShowView(form, ViewWidth, ViewHeight);
  const int32_t whole = (FrameCount + ViewWidth - 1) / ViewWidth;
  std::printf("%d frames; view %d x %d\n", FrameCount, ViewWidth, ViewHeight);
  for (const int32_t zoom : {1, 16, 256, 4096, whole}) {
    form.SetZoom(zoom);
    if (!ShowView(form, ViewWidth, ViewHeight)) {
      std::printf("painting_options_on_vs_off_zoom%d: not measured (the view could not be sized)\n", zoom);
      continue;
    }
    const double buildStart = NowSeconds();
    RepaintSeconds(form, true);
    const double firstPaint = NowSeconds() - buildStart;
    RepaintSeconds(form, false);
    std::vector<double> ratios, ons, offs;
    for (int turn = 0; turn < Turns; ++turn) {
      double on = 0, off = 0;
      if (turn % 2 == 0) {
        on = RepaintSeconds(form, true);
        off = RepaintSeconds(form, false);
      } else {
        off = RepaintSeconds(form, false);
        on = RepaintSeconds(form, true);
      }
      ratios.push_back(on / off);
      ons.push_back(on);
      offs.push_back(off);
    }
    std::printf("zoom %d (%d columns; first paint with the options, tables built: %.1f ms for %d paints):\n",
                zoom, form.Geometry().FramesToPixels(form.Model().FrameCount()), firstPaint * 1e3,
                RepaintsPerTurn);
    PrintSpread("repaint, options on", ons, 1e3, "ms");
    PrintSpread("repaint, options off", offs, 1e3, "ms");
    PrintRatio("painting_options_on_vs_off_zoom" + std::to_string(zoom), ratios, 1.5);
  }
  return 0;
}
