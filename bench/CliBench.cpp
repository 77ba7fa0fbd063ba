// The command line as a build pipeline meets it: `brevantis --summary` and `--csv` on a
// million-frame statistics file, each a whole process started fresh, against `wc -l` and `cat`
// of the same file started the same way, in alternating turns. Prints min, median and max of
// the paired ratios, and the peak memory of --summary against the file's size.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchPairs.h"

namespace {

// A run that fails makes every figure meaningless: the benchmark stops there.
TProcessRun Run(const std::vector<std::string>& Command) {
  const TProcessRun run = RunProcess(Command, false);
  if (!run.Ok) {
    std::fprintf(stderr, "%s failed\n", Command.front().c_str());
    std::exit(1);
  }
  return run;
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("brevantis-cli-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "million.pass").string();
  WriteStatsFile(file, 1000000);
  const double fileBytes = static_cast<double>(std::filesystem::file_size(file));
  // An empty settings folder: the run reads the store, and must find nothing of the user's.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

  const std::string program = BREVANTIS_BINARY;
  const std::vector<std::string> summary = {program, "--summary", file};
  const std::vector<std::string> csv = {program, "--csv", file};
  const std::vector<std::string> wc = {"/usr/bin/wc", "-l", file};
  const std::vector<std::string> cat = {"/usr/bin/cat", file};

  // One of each first, so that the file is in the page cache for every timed run alike.
  Run(summary), Run(wc), Run(csv), Run(cat);
  std::vector<double> summaryRatios, csvRatios, memoryRatios;
  std::vector<double> summarySeconds, wcSeconds, csvSeconds, catSeconds;
  constexpr int Pairs = 9;
  for (int i = 0; i < Pairs; ++i) {
    // Alternating which goes first, so that neither always runs on a machine just woken.
    const bool programFirst = i % 2 == 0;
    TProcessRun a, b;
    if (programFirst) a = Run(summary), b = Run(wc);
    else b = Run(wc), a = Run(summary);
    summaryRatios.push_back(a.Seconds / b.Seconds);
    memoryRatios.push_back(static_cast<double>(a.PeakBytes) / fileBytes);
    summarySeconds.push_back(a.Seconds), wcSeconds.push_back(b.Seconds);
    TProcessRun c, d;
    if (programFirst) c = Run(csv), d = Run(cat);
    else d = Run(cat), c = Run(csv);
    csvRatios.push_back(c.Seconds / d.Seconds);
    csvSeconds.push_back(c.Seconds), catSeconds.push_back(d.Seconds);
  }
  std::printf("file: %.1f MB, 1,000,000 frames\n", fileBytes / (1 << 20));
  std::printf("median ms: --summary %.1f, wc -l %.1f, --csv %.1f, cat %.1f\n", Spread(summarySeconds).Median * 1000,
              Spread(wcSeconds).Median * 1000, Spread(csvSeconds).Median * 1000, Spread(catSeconds).Median * 1000);
  PrintRatio("summary_vs_wc", summaryRatios, 10);
  PrintRatio("csv_vs_cat", csvRatios, 10);
  PrintRatio("summary_peak_memory_vs_file_size", memoryRatios, 2);
  std::filesystem::remove_all(folder);
  return 0;
}
