// The Statistics window following a selection of 1,000,000 frames: each update queries the
// range and shows it (the labels set and the window painted, on the offscreen platform),
// against one frame of a 60 Hz screen. Selections start at random frames of a 1,200,000-frame
// file, so every update has new figures. Before that, the load a user waits for with the
// prefix sums and the range index built, against the load of records and smoothed sizes
// alone, each in a forked child (fresh memory), in alternating turns.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchPairs.h"
#include "graph/GraphModel.h"
#include "graph/StatisticsForm.h"
#include "platform/Application.h"
#include "stats/StatsFile.h"

namespace {

void PairLoads() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("brevantis-statistics-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "million.pass").string();
  WriteStatsFile(file, 1000000);
  auto withIndex = [&](TChildRun&) {
    TGraphModel model;
    model.LoadStats(file, nullptr);
    model.Ranges();
  };
  auto plain = [&](TChildRun&) {
    std::vector<TFrameInfo> frames;
    TStatsTotals totals;
    ReadStatsRecords(file, frames, totals);
    SmoothFrameLengths(frames, nullptr);
  };
  std::vector<double> ratios;
  for (int i = 0; i < 9; ++i) {
    TChildRun a, b;
    if (i % 2 == 0) a = RunInChild(withIndex), b = RunInChild(plain);
    else b = RunInChild(plain), a = RunInChild(withIndex);
    if (a.Ok && b.Ok) ratios.push_back(a.Seconds / b.Seconds);
  }
  PrintRatio("load_with_prefix_sums_and_range_index_vs_plain_load", ratios, 1.2);
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  PairLoads();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TGuardedApplication app(argc, argv);
  constexpr int FrameCount = 1200000;
  constexpr int Selected = 1000000;
  std::mt19937 random(20261224);
  int64_t total = 0;
  int32_t maxSize = 1;
  std::vector<TFrameInfo> frames = MakeBenchFrames(FrameCount, total, maxSize);
  TGraphModel model;
  model.SetFps(25);
  model.Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / FrameCount));
  const auto buildStart = std::chrono::steady_clock::now();
  model.Ranges();
  const double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count();
  TStatisticsForm form;
  form.SetModel(&model);
  form.show();
  QApplication::processEvents();

  constexpr double FrameMs = 1000.0 / 60;
  std::vector<double> ratios;
  for (int i = 0; i < 41; ++i) {
    const int32_t start = static_cast<int32_t>(random() % (FrameCount - Selected));
    const auto t0 = std::chrono::steady_clock::now();
    model.SetSelection(start, start + Selected);
    form.repaint();
    QApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ratios.push_back(ms / FrameMs);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("range index build for %d frames (once after a load): %.2f ms\n", FrameCount, buildMs);
  std::printf("statistics_update_vs_60hz_frame: ratio=%.3f (min %.3f, median %.3f, max %.3f over %zu updates; limit 1.0)\n",
              ratios[ratios.size() / 2], ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
  return 0;
}
