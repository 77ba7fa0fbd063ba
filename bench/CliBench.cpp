// The command line as a build pipeline meets it: `brevantis --summary` and `--csv` on a
// million-frame statistics file, each a whole process started fresh, against `wc -l` and `cat`
// of the same file started the same way, in alternating turns. Prints min, median and max of
// the paired ratios, and the peak memory of --summary against the file's size.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"

extern char** environ;

namespace {

struct TRun {
  double Seconds = 0;
  long PeakKiB = 0;
};

// Runs the command with its output thrown away, as a script that pipes it on would not wait
// for a terminal; returns its wall time and peak resident memory.
TRun Spawn(const std::vector<std::string>& Command) {
  std::vector<char*> argv;
  for (const std::string& word : Command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

void Report(const char* name, std::vector<double> ratios, double limit) {
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s: ratio=%.2f (min %.2f, median %.2f, max %.2f over %zu pairs; limit %.1f)\n", name,
              ratios[ratios.size() / 2], ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size(), limit);
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("brevantis-cli-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "million.pass").string();
  WriteStatsFile(file, 1000000);
  const double fileKiB = static_cast<double>(std::filesystem::file_size(file)) / 1024;
  // An empty settings folder: the run reads the store, and must find nothing of the user's.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

  const std::string program = BREVANTIS_BINARY;
  const std::vector<std::string> summary = {program, "--summary", file};
  const std::vector<std::string> csv = {program, "--csv", file};
  const std::vector<std::string> wc = {"/usr/bin/wc", "-l", file};
  const std::vector<std::string> cat = {"/usr/bin/cat", file};

  // One of each first, so that the file is in the page cache for every timed run alike.
  Spawn(summary), Spawn(wc), Spawn(csv), Spawn(cat);
  std::vector<double> summaryRatios, csvRatios, memoryRatios;
  std::vector<double> summarySeconds, wcSeconds, csvSeconds, catSeconds;
  constexpr int Pairs = 9;
  for (int i = 0; i < Pairs; ++i) {
    // Alternating which goes first, so that neither always runs on a machine just woken.
    const bool programFirst = i % 2 == 0;
    TRun a, b;
    if (programFirst) a = Spawn(summary), b = Spawn(wc);
    else b = Spawn(wc), a = Spawn(summary);
    summaryRatios.push_back(a.Seconds / b.Seconds);
    memoryRatios.push_back(static_cast<double>(a.PeakKiB) / fileKiB);
    summarySeconds.push_back(a.Seconds), wcSeconds.push_back(b.Seconds);
    TRun c, d;
    if (programFirst) c = Spawn(csv), d = Spawn(cat);
    else d = Spawn(cat), c = Spawn(csv);
    csvRatios.push_back(c.Seconds / d.Seconds);
    csvSeconds.push_back(c.Seconds), catSeconds.push_back(d.Seconds);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] * 1000;
  };
  std::printf("file: %.1f MB, 1,000,000 frames\n", fileKiB / 1024);
  std::printf("median ms: --summary %.1f, wc -l %.1f, --csv %.1f, cat %.1f\n", median(summarySeconds),
              median(wcSeconds), median(csvSeconds), median(catSeconds));
  Report("summary_vs_wc", summaryRatios, 10);
  Report("csv_vs_cat", csvRatios, 10);
  Report("summary_peak_memory_vs_file_size", memoryRatios, 2);
  std::filesystem::remove_all(folder);
  return 0;
}
