// The statistics listing on a 1,000,000-line statistics file, side by side in one run:
//  - opening it in the listing until it has painted its first page and, scrolled to the end,
//    its last, against `wc -l` on the same file;
//  - the graph's selection of 100,000 frames reaching the listing (GraphSelectionChanged:
//    highlight, scroll the caret into view, paint), against one frame of a 60 Hz display;
//  - the memory the listing holds, against the file's size.
// Prints listing_open_vs_wc (limit 5.0), listing_highlight_vs_frame (limit 1.0) and
// listing_memory_vs_file (limit 2.0).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "app/BrevantisForm.h"
#include "bench/BenchFiles.h"
#include "graph/GraphForm.h"
#include "platform/Application.h"
#include "platform/TextView.h"
#include "ui_BrevantisForm.h"

namespace {

constexpr int FrameLines = 1000000;
constexpr int SelectedFrames = 100000;
std::string StatsPath;
TBrevantisForm* Form = nullptr;

TTextView& Listing() { return *Form->FUi->StatsMemo; }

// Opens the file and paints the first page, then the last one.
void OpenAndScroll() {
  TTextView& view = Listing();
  view.LoadFromFile(QString::fromStdString(StatsPath));
  view.viewport()->repaint();
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  view.viewport()->repaint();
  QCoreApplication::processEvents();
}

int64_t WcLines() {
  const std::string command = "wc -l '" + StatsPath + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  long long lines = -1;
  if (std::fscanf(pipe, "%lld", &lines) != 1) lines = -1;
  ::pclose(pipe);
  return lines;
}

void BM_ListingOpen(benchmark::State& state) {
  for (auto _ : state) OpenAndScroll();
}

double ChildrenSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The wall time includes starting the shell and wc, as a user pays it; their own processor
// time is kept beside it.
double WcOwnSeconds = 0;

void BM_WcLines(benchmark::State& state) {
  const double before = ChildrenSeconds();
  int64_t runs = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WcLines());
    ++runs;
  }
  WcOwnSeconds = (ChildrenSeconds() - before) / static_cast<double>(std::max<int64_t>(runs, 1));
}

// Alternates between two selections far apart, so that every iteration moves and scrolls.
void BM_Highlight(benchmark::State& state) {
  Listing().LoadFromFile(QString::fromStdString(StatsPath));
  int32_t start = 200000;
  for (auto _ : state) {
    GraphForm->FSelStart = start;
    GraphForm->FSelEnd = start + SelectedFrames;
    Form->GraphSelectionChanged(GraphForm);
    Listing().viewport()->repaint();
    QCoreApplication::processEvents();
    start = start == 200000 ? 650000 : 200000;
  }
}


}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-listing-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  // The settings store of this run is its own, so the user's is neither read nor written.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder + "/config"));
  StatsPath = folder + "/million.pass";
  WriteStatsFile(StatsPath, FrameLines);
  const auto fileSize = std::filesystem::file_size(StatsPath);
  std::printf("file: %s, %d frame lines, %ju bytes\n", StatsPath.c_str(), FrameLines,
              static_cast<uintmax_t>(fileSize));

  TGuardedApplication app(argc, argv);
  auto form = std::make_unique<TBrevantisForm>(QStringList());
  Form = form.get();

  // The checks come first: the listing and wc must agree on the file before they are timed.
  OpenAndScroll();
  const int64_t wc = WcLines();
  if (Listing().LineCount() != FrameLines + 4 || wc != FrameLines + 3) {
    std::fprintf(stderr, "listing has %jd lines, wc counts %jd\n",
                 static_cast<intmax_t>(Listing().LineCount()), static_cast<intmax_t>(wc));
    return 1;
  }
  const double memory = static_cast<double>(Listing().MemoryUsage());

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("ListingOpen", BM_ListingOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("WcLines", BM_WcLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("Highlight", BM_Highlight)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double open = reporter.Seconds["ListingOpen"];
  const double wcSeconds = reporter.Seconds["WcLines"];
  const double highlight = reporter.Seconds["Highlight"];
  constexpr double frame = 1.0 / 60;
  std::printf(
      "open and scroll: %.2f ms, wc -l: %.2f ms, highlight %d frames: %.3f ms, 60 Hz frame: %.1f ms\n",
      open * 1e3, wcSeconds * 1e3, SelectedFrames, highlight * 1e3, frame * 1e3);
  std::printf("wc -l processor time of its own processes: %.2f ms (open against it: %.2f)\n",
              WcOwnSeconds * 1e3, open / WcOwnSeconds);
  std::printf("listing_open_vs_wc: ratio=%.2f (limit 5.0)\n", open / wcSeconds);
  std::printf("listing_highlight_vs_frame: ratio=%.3f (limit 1.0)\n", highlight / frame);
  std::printf("listing_memory_vs_file: ratio=%.3f (limit 2.0)\n", memory / static_cast<double>(fileSize));

  form.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
