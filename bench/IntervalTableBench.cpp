// The Statistics window's table of keyframe intervals over a 1,200,000-frame file with a
// keyframe every 25 frames (48,000 intervals), made in memory, on the offscreen platform:
// selections of 1,000,000 frames (40,000 intervals) at random starts, the window shown and
// painted, the table in the order of the starts and sorted by bytes; a sort by a header click
// over those rows; each against one frame of a 60 Hz screen. Beside: the rows' computation alone.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchPairs.h"
#include "graph/GraphModel.h"
#include "graph/IntervalTable.h"
#include "graph/StatisticsForm.h"
#include "platform/Application.h"

namespace {

constexpr int FrameCount = 1200000;
constexpr int Selected = 1000000;
constexpr double FrameMs = 1000.0 / 60;

double MsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

std::vector<double> Updates(TGraphModel& Model, TStatisticsForm& Form, std::mt19937& Random) {
  std::vector<double> ratios;
  for (int i = 0; i < 41; ++i) {
    const int32_t start = static_cast<int32_t>(Random() % (FrameCount - Selected));
    const auto t0 = std::chrono::steady_clock::now();
    Model.SetSelection(start, start + Selected);
    Form.repaint();
    QApplication::processEvents();
    ratios.push_back(MsSince(t0) / FrameMs);
  }
  return ratios;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TGuardedApplication app(argc, argv);
  std::mt19937 random(20270102);
  int64_t total = 0;
  int32_t maxSize = 1;
  std::vector<TFrameInfo> frames = MakeBenchFrames(FrameCount, total, maxSize);
  for (size_t i = 0; i < frames.size(); ++i)
    if (i % 25 == 0)
      frames[i].FrameType = 'i';
    else if (frames[i].FrameType == 'i')
      frames[i].FrameType = 'p';
  TGraphModel model;
  model.SetFps(25);
  model.Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / FrameCount));
  model.Ranges();
  TStatisticsForm form;
  form.SetModel(&model);
  form.resize(1280, 600);
  form.show();
  QApplication::processEvents();
  TIntervalTable& table = form.Intervals();

  std::vector<double> rows;
  for (int i = 0; i < 21; ++i) {
    const int32_t start = static_cast<int32_t>(random() % (FrameCount - Selected));
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<TGopRow> intervals = KeyframeIntervals(model.Frames(), start, start + Selected - 1);
    rows.push_back(MsSince(t0));
  }
  PrintSpread("KeyframeIntervals over 1,000,000 frames (40,000 intervals)", rows, 1, "ms");

  PrintRatio("interval_table_update_vs_60hz_frame", Updates(model, form, random), 1.0);
  table.sortByColumn(TIntervalTableModel::Bytes, Qt::DescendingOrder);
  PrintRatio("interval_table_update_sorted_by_bytes_vs_60hz_frame", Updates(model, form, random), 1.0);

  std::vector<double> sorts;
  for (int i = 0; i < 21; ++i) {
    const int column = i % 2 ? TIntervalTableModel::Bitrate : TIntervalTableModel::QuantB;
    const auto t0 = std::chrono::steady_clock::now();
    table.sortByColumn(column, i % 4 < 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
    form.repaint();
    QApplication::processEvents();
    sorts.push_back(MsSince(t0) / FrameMs);
  }
  std::printf("rows shown: %d\n", table.Intervals().rowCount());
  PrintRatio("interval_table_sort_vs_60hz_frame", sorts, 1.0);
  return 0;
}
