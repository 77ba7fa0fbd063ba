// The statistics listing on a 1,000,000-line statistics file, paired turn by turn in one run:
//  - its first open in a fresh process of its own, until it has painted its first page and,
//    scrolled to the end, its last, against `wc -l` on the same file run as a process, each
//    side net of its process's start: listing_first_open_vs_wc (limit 5.0);
//  - the graph's selection of 100,000 frames reaching the listing (GraphSelectionChanged:
//    highlight, scroll the caret into view, paint), against one frame of a 60 Hz display:
//    listing_highlight_vs_frame (limit 1.0);
//  - the memory the listing holds, against the file's size: listing_memory_vs_file (limit 2.0).

#include <stdlib.h>

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/BrevantisForm.h"
#include "bench/BenchFiles.h"
#include "bench/BenchPairs.h"
#include "graph/GraphForm.h"
#include "platform/Application.h"
#include "platform/TextView.h"
#include "stats/StatsSource.h"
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
  TStatsReadError readError;
  view.SetText(ReadStatsFileBytes(QString::fromStdString(StatsPath), readError));
  view.viewport()->repaint();
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  view.viewport()->repaint();
  QCoreApplication::processEvents();
}

// One highlight: a selection far from the last one reaches the listing and is painted.
double TimedHighlight(int32_t start) {
  const double begin = NowSeconds();
  Form->Graph()->Model().SetSelection(start, Form->Graph()->Model().SelEnd());
  Form->Graph()->Model().SetSelection(Form->Graph()->Model().SelStart(), start + SelectedFrames);
  Form->GraphSelectionChanged(Form->Graph());
  Listing().viewport()->repaint();
  QCoreApplication::processEvents();
  return NowSeconds() - begin;
}

// The child of a turn: a fresh process that opens the file in the listing once and prints the
// time from the start of the open to the last page painted.
int FirstOpen() {
  const double start = NowSeconds();
  OpenAndScroll();
  std::printf("open_seconds=%.6f lines=%jd\n", NowSeconds() - start, static_cast<intmax_t>(Listing().LineCount()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool child = argc == 3 && std::string(argv[1]) == "--first-open";
  std::string folder;
  if (child) {
    StatsPath = argv[2];
  } else {
    folder = (std::filesystem::temp_directory_path() / "brevantis-listing-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    // The settings store of this run (and its children) is its own, so the user's is neither
    // read nor written.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder + "/config"));
    StatsPath = folder + "/million.pass";
    WriteStatsFile(StatsPath, FrameLines);
  }
  TGuardedApplication app(argc, argv);
  auto form = std::make_unique<TBrevantisForm>(QStringList());
  Form = form.get();
  if (child) return FirstOpen();

  const auto fileSize = std::filesystem::file_size(StatsPath);
  std::printf("file: %s, %d frame lines, %ju bytes\n", StatsPath.c_str(), FrameLines,
              static_cast<uintmax_t>(fileSize));
  // The checks come first: the listing and wc must agree on the file before they are timed.
  OpenAndScroll();
  const TProcessRun check = RunProcess({"/usr/bin/wc", "-l", StatsPath});
  const long long wc = check.Ok ? std::stoll(check.Output) : -1;
  if (Listing().LineCount() != FrameLines + 4 || wc != FrameLines + 3) {
    std::fprintf(stderr, "listing has %jd lines, wc counts %lld\n", static_cast<intmax_t>(Listing().LineCount()), wc);
    return 1;
  }
  const double memory = static_cast<double>(Listing().MemoryUsage());

  // Each turn: the listing's first open in a fresh process and wc -l on the file, in
  // alternating order, with wc -l on an empty file beside. Both sides count from their
  // process's start on: the listing by its own clock from the open on, wc by its wall time less
  // the cost of starting it (the least time wc took on the empty file over all turns, so that
  // one slow start cannot make wc's side vanish).
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<double> opens, processes, wcs, starts;
  for (int turn = 0; turn < 9; ++turn) {
    TProcessRun open, count, empty;
    const auto runOpen = [&] { open = RunProcess({self, "--first-open", StatsPath}); };
    const auto runWc = [&] {
      count = RunProcess({"/usr/bin/wc", "-l", StatsPath});
      empty = RunProcess({"/usr/bin/wc", "-l", "/dev/null"});
    };
    if (turn % 2 == 0) {
      runOpen();
      runWc();
    } else {
      runWc();
      runOpen();
    }
    const std::string seconds = OutputValue(open.Output, "open_seconds");
    if (!open.Ok || !count.Ok || !empty.Ok || seconds.empty() ||
        OutputValue(open.Output, "lines") != std::to_string(FrameLines + 4)) {
      std::fprintf(stderr, "a first open or wc failed\n");
      return 1;
    }
    opens.push_back(std::stod(seconds));
    processes.push_back(open.Seconds);
    wcs.push_back(count.Seconds);
    starts.push_back(empty.Seconds);
  }
  const double start = *std::min_element(starts.begin(), starts.end());
  std::vector<double> ratios;
  for (size_t turn = 0; turn < opens.size(); ++turn) ratios.push_back(opens[turn] / (wcs[turn] - start));
  PrintSpread("listing's first open (its own clock, in a fresh process)", opens, 1e3, "ms");
  PrintSpread("that whole process, start-up and closing included (beside)", processes, 1e3, "ms");
  PrintSpread("wc -l as a process", wcs, 1e3, "ms");
  PrintSpread("wc -l /dev/null, its start (the least taken off)", starts, 1e3, "ms");
  PrintRatio("listing_first_open_vs_wc", ratios, 5.0);

  constexpr double frame = 1.0 / 60;
  std::vector<double> highlights;
  TStatsReadError readError;
  Listing().SetText(ReadStatsFileBytes(QString::fromStdString(StatsPath), readError));
  for (int turn = 0; turn < 40; ++turn) highlights.push_back(TimedHighlight(turn % 2 ? 650000 : 200000) / frame);
  PrintRatio("listing_highlight_vs_frame", highlights, 1.0);
  PrintRatio("listing_memory_vs_file", {memory / static_cast<double>(fileSize)}, 2.0);

  form.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
