// Graph navigation: holding Right on a 1,000,000-frame file at zoom 1 in a 1920 x 1000 view
// (one cursor move per key event, each shown on the surface) against one full repaint of the
// same view, side by side in one run on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/BenchSupport.h"
#include "graph/GraphForm.h"
#include "platform/Application.h"
#include "platform/PaintScrollBox.h"
#include "stats/StatsFile.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;

TGraphForm* Form = nullptr;

// Frames as an XviD first pass writes them: a keyframe every 250 frames, P-frames and
// B-frames of varying size; loaded into the window as a load leaves them.
void FillFrames(TGraphForm& form) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> spread(0, 999);
  form.FFrames.resize(FrameCount);
  int64_t total = 0;
  int32_t maxSize = 1;
  for (int i = 0; i < FrameCount; ++i) {
    TFrameInfo& info = form.FFrames[static_cast<size_t>(i)];
    const bool key = i % 250 == 0;
    info.FrameType = key ? 'i' : (i % 3 == 0 ? 'p' : 'b');
    info.Quant = 2;
    info.Length = (key ? 30000 : info.FrameType == 'p' ? 6000 : 2500) + spread(random) * 4;
    info.KBlocks = key ? 3600 : 200;
    info.MBlocks = 3000;
    info.UBlocks = 100;
    info.HLength = 40;
    total += info.Length;
    maxSize = std::max(maxSize, info.Length);
  }
  SmoothFrameLengths(form.FFrames, nullptr);
  form.FMaxFrameSize = maxSize;
  form.FTotalSize = total;
  form.FAverageSize = static_cast<int32_t>(total / FrameCount);
  form.FThreshold = form.FAverageSize * 2;
  form.RedrawAxis();
  form.MoveCursor(0);
}

void SendKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

void BM_FullRepaint(benchmark::State& state) {
  for (auto _ : state) RepaintView(*Form);
}

// Right held down: every key event moves the cursor by one frame and the surface shows it;
// the view scrolls (and repaints in full) whenever the cursor leaves it, as it does for a user.
void BM_CursorMove(benchmark::State& state) {
  for (auto _ : state) {
    if (Form->FCursor == Form->LastFrame()) {
      state.PauseTiming();
      Form->MoveCursor(0);
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
    SendKey(Form->FPaintBox, Qt::Key_Right);
    QCoreApplication::processEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  TGuardedApplication app(argc, argv);
  TGraphForm form;
  Form = &form;
  ShowView(form, ViewWidth, ViewHeight);
  FillFrames(form);
  ShowView(form, ViewWidth, ViewHeight);
  QCoreApplication::processEvents();
  std::printf("view: %d x %d, %d frames, zoom %d\n", form.FPaintBox->ClientWidth(),
              form.FPaintBox->ClientHeight(), form.FrameCount(), form.FZoom);
  if (form.FPaintBox->ClientWidth() != ViewWidth || form.FPaintBox->ClientHeight() != ViewHeight) {
    std::fprintf(stderr, "the view could not be sized to %d x %d\n", ViewWidth, ViewHeight);
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("FullRepaint", BM_FullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("CursorMove", BM_CursorMove)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double repaint = reporter.Seconds["FullRepaint"];
  const double move = reporter.Seconds["CursorMove"];
  std::printf("full repaint: %.3f ms, cursor move: %.3f ms\n", repaint * 1e3, move * 1e3);
  if (repaint > 0) std::printf("cursor_move_vs_full_repaint: ratio=%.4f (limit 0.05)\n", move / repaint);
  return 0;
}
