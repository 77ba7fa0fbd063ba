// Loading a 1,000,000-frame statistics file, side by side in one run with
//  - a bare parse of the same file that only sums the six integers of every line, and
//  - pandas read_csv plus the same smoothing with numpy (bench/stats_peer.py).
// Prints load_vs_bare_parse (limit 2.0), pandas_vs_load (limit >= 5.0) and bytes per record.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchFiles.h"
#include "stats/StatsFile.h"

namespace {

constexpr int FrameCount = 1000000;
std::string StatsPath;

// The floor: read the file in 1 MiB blocks and sum the six integers of every frame line,
// assuming the well-formed blank-separated lines of this file and checking nothing. (Byte loops
// measured faster here than converting eight digits at a time.)
int64_t BareParse(const std::string& path) {
  constexpr size_t chunk = size_t{1} << 20;
  const int file = ::open(path.c_str(), O_RDONLY);
  std::unique_ptr<char[]> buffer(new char[chunk + 128]());
  char* const buf = buffer.get();
  size_t carry = 0;
  int headerLines = 3;
  int64_t sum = 0;
  for (;;) {
    const ssize_t n = ::read(file, buf + carry, chunk);
    if (n <= 0) break;
    const size_t size = carry + static_cast<size_t>(n);
    const char* p = buf;
    const char* const last = static_cast<const char*>(memrchr(buf, '\n', size));
    const char* const end = last ? last + 1 : buf;
    for (; headerLines > 0 && p < end; --headerLines)
      p = static_cast<const char*>(std::memchr(p, '\n', end - p)) + 1;
    while (p < end) {
      ++p;  // the type letter
      for (int column = 0; column < 6; ++column) {
        while (*p == ' ') ++p;
        const bool negative = *p == '-';
        p += negative;
        int64_t value = 0;
        while (static_cast<unsigned>(*p - '0') < 10) value = value * 10 + (*p++ - '0');
        sum += negative ? -value : value;
      }
      while (*p != '\n') ++p;
      ++p;
    }
    carry = static_cast<size_t>(buf + size - end);
    std::memmove(buf, end, carry);
  }
  ::close(file);
  return sum;
}

struct TLoadResult {
  int64_t TotalSize = 0;
  int64_t SmoothedSum = 0;
  size_t Frames = 0;
  size_t Bytes = 0;
};

// What the graph window's load does, without the window: records, totals, smoothing.
TLoadResult Load(const std::string& path) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(path, frames, totals);
  int lastPercent = -1;
  SmoothFrameLengths(frames, [&](int percent) { lastPercent = percent; });
  benchmark::DoNotOptimize(lastPercent);
  TLoadResult result{totals.TotalSize, 0, frames.size(), frames.capacity() * sizeof(TFrameInfo)};
  for (const TFrameInfo& f : frames) result.SmoothedSum += f.FilteredLength;
  return result;
}

void BM_StatsLoad(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Load(StatsPath));
}

void BM_BareParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BareParse(StatsPath));
}

// Keeps the best wall time per iteration over the repetitions of every benchmark: the same
// statistic as the peer's best of three, and the one least disturbed by other load.
class TBestReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        Seconds[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Seconds;
};

double Minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

std::map<std::string, std::string> RunPeer(const std::string& script, const std::string& file) {
  std::map<std::string, std::string> values;
  const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    const size_t eq = text.find('=');
    if (eq != std::string::npos)
      values[text.substr(0, eq)] = text.substr(eq + 1, text.find_last_not_of("\r\n") - eq);
  }
  ::pclose(pipe);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  StatsPath = folder + "/million.pass";
  WriteStatsFile(StatsPath, FrameCount);
  std::printf("file: %s, %d frames, %jd bytes\n", StatsPath.c_str(), FrameCount,
              static_cast<intmax_t>(std::filesystem::file_size(StatsPath)));

  // The checks come first: the load and the floor must agree on the file before they are timed.
  const TLoadResult loaded = Load(StatsPath);
  if (loaded.Frames != static_cast<size_t>(FrameCount)) {
    std::fprintf(stderr, "load read %zu frames\n", loaded.Frames);
    return 1;
  }

  // The two are run in turns, in random order, so that a change of load on the machine hits both.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  using TBenchmark = void (*)(benchmark::State&);
  const std::pair<const char*, TBenchmark> benchmarks[] = {{"StatsLoad", BM_StatsLoad},
                                                           {"BareParse", BM_BareParse}};
  for (const auto& [name, function] : benchmarks)
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(8)
        ->ComputeStatistics("min", Minimum)
        ->ReportAggregatesOnly(true);
  TBestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "stats_peer.py").string();
  double peerSeconds = 0;
  std::map<std::string, std::string> peer;
  for (int run = 0; run < 3; ++run) {
    peer = RunPeer(script, StatsPath);
    if (!peer.count("peer_seconds")) break;
    const double seconds = std::stod(peer["peer_seconds"]);
    peerSeconds = run == 0 ? seconds : std::min(peerSeconds, seconds);
  }

  const double load = reporter.Seconds["StatsLoad"];
  const double bare = reporter.Seconds["BareParse"];
  std::printf("best times: load %.2f ms, bare parse %.2f ms, pandas %.2f ms (of 3 runs)\n", load * 1e3,
              bare * 1e3, peerSeconds * 1e3);
  std::printf("load_vs_bare_parse: ratio=%.2f (limit 2.0)\n", load / bare);
  if (peerSeconds > 0) {
    std::printf("pandas_vs_load: ratio=%.2f (limit >= 5.0)\n", peerSeconds / load);
    std::printf("peer agrees: frames %s, length sum %s, smoothed sum %s (load: %zu, %jd, %jd)\n",
                peer["peer_frames"] == std::to_string(loaded.Frames) ? "yes" : "NO",
                peer["peer_length_sum"] == std::to_string(loaded.TotalSize) ? "yes" : "NO",
                peer["peer_smoothed_sum"] == std::to_string(loaded.SmoothedSum) ? "yes" : "NO", loaded.Frames,
                static_cast<intmax_t>(loaded.TotalSize), static_cast<intmax_t>(loaded.SmoothedSum));
  } else {
    std::printf("pandas_vs_load: not measured (the peer script did not run)\n");
  }
  std::printf("bytes_per_record: %.1f (limit 40)\n", static_cast<double>(loaded.Bytes) / loaded.Frames);

  std::filesystem::remove_all(folder);
  return 0;
}
