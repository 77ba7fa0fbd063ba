// Loading a statistics file of 1M, 4M, 5.2M and 16M frames, paired turn by turn in one run with
//  - a bare parse of the same file that only sums the six integers of every line, and (at 1M)
//  - pandas read_csv plus the same smoothing with numpy (bench/stats_peer.py).
// Every load and every bare parse runs in a forked child of its own, so no turn reuses memory
// that an earlier one freed. Prints, per size, load_vs_bare_parse (limit 2.0) and
// peak_memory_vs_limit (the load's peak resident growth against 40 bytes a frame plus the
// file's size; limit 1.0), then pandas_vs_load (limit >= 5.0).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchPairs.h"
#include "stats/StatsFile.h"

namespace {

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

// What the graph window's load does, without the window: records, totals, smoothing. The
// child sends back the frames, the length sum, the smoothed sum and the list's bytes.
void Load(const std::string& path, TChildRun& run) {
  // The list outlives the timing, as the window keeps it: the child ends without freeing it.
  static std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(path, frames, totals);
  int lastPercent = -1;
  SmoothFrameLengths(frames, [&](int percent) { lastPercent = percent; });
  benchmark::DoNotOptimize(lastPercent);
  int64_t smoothed = 0;
  for (const TFrameInfo& f : frames) smoothed += f.FilteredLength;
  run.Values[0] = static_cast<double>(frames.size());
  run.Values[1] = static_cast<double>(totals.TotalSize);
  run.Values[2] = static_cast<double>(smoothed);
  run.Values[3] = static_cast<double>(frames.capacity() * sizeof(TFrameInfo));
}

TChildRun LoadInChild(const std::string& path) {
  return RunInChild([&](TChildRun& run) { Load(path, run); });
}

TChildRun BareInChild(const std::string& path) {
  return RunInChild([&](TChildRun& run) { run.Values[0] = static_cast<double>(BareParse(path)); });
}

struct TSize {
  int Frames;
  const char* Label;
  int Turns;
};

// The peer's own timer covers read_csv and the smoothing, after the interpreter and its imports
// have started; the start is the rest of the process's wall time, printed beside.
void MeasurePandas(const std::string& path, int turns) {
  const std::string script = BenchSourceFile(__FILE__, "stats_peer.py");
  std::vector<double> ratios, peerSeconds, loadSeconds, startSeconds, processRatios;
  std::string firstOutput;
  double frames = 0, lengthSum = 0, smoothedSum = 0;
  for (int turn = 0; turn < turns; ++turn) {
    TChildRun load;
    TProcessRun peer;
    // The order alternates, so neither side always runs on a cache the other warmed.
    if (turn % 2 == 0) {
      load = LoadInChild(path);
      peer = RunProcess({"/usr/bin/python3", script, path});
    } else {
      peer = RunProcess({"/usr/bin/python3", script, path});
      load = LoadInChild(path);
    }
    const std::string seconds = OutputValue(peer.Output, "peer_seconds");
    if (!load.Ok || !peer.Ok || seconds.empty()) {
      std::printf("pandas_vs_load: not measured (the %s did not run)\n", load.Ok ? "peer script" : "load");
      return;
    }
    if (firstOutput.empty()) {
      firstOutput = peer.Output;
      frames = load.Values[0], lengthSum = load.Values[1], smoothedSum = load.Values[2];
    }
    const double own = std::stod(seconds);
    ratios.push_back(own / load.Seconds);
    peerSeconds.push_back(own);
    loadSeconds.push_back(load.Seconds);
    startSeconds.push_back(peer.Seconds - own);
  }
  std::printf("pandas (read_csv and numpy smoothing, its own timer) against a load in a fresh child:\n");
  PrintSpread("pandas", peerSeconds, 1e3, "ms");
  PrintSpread("load", loadSeconds, 1e3, "ms");
  PrintSpread("the interpreter's start and imports, beside (not counted)", startSeconds, 1e3, "ms");
  PrintRatio("pandas_vs_load", ratios, 5.0, true, "%.2f");
  const auto same = [&](const char* key, double value) {
    return OutputValue(firstOutput, key) == std::to_string(static_cast<int64_t>(value)) ? "yes" : "NO";
  };
  std::printf("  peer agrees: frames %s, length sum %s, smoothed sum %s\n", same("peer_frames", frames),
              same("peer_length_sum", lengthSum), same("peer_smoothed_sum", smoothedSum));
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  // --small keeps to the 1M-frame file (a quick look while working).
  const bool small = argc > 1 && std::string(argv[1]) == "--small";
  const TSize sizes[] = {{1000000, "1M", 9}, {4000000, "4M", 7}, {5184000, "5.2M", 7}, {16000000, "16M", 5}};
  int status = 0;
  for (const TSize& size : sizes) {
    if (small && size.Frames != 1000000) continue;
    const std::string path = folder + "/frames-" + size.Label + ".pass";
    WriteStatsFile(path, size.Frames);
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    std::printf("file: %s, %d frames, %.0f bytes\n", path.c_str(), size.Frames, fileBytes);

    // The check comes first: the load must read every frame before it is timed.
    const TChildRun check = LoadInChild(path);
    if (!check.Ok || check.Values[0] != size.Frames) {
      std::fprintf(stderr, "load read %.0f frames\n", check.Values[0]);
      status = 1;
      break;
    }
    std::vector<double> ratios, memory, loads, bares, peaks;
    for (int turn = 0; turn < size.Turns; ++turn) {
      TChildRun load, bare;
      if (turn % 2 == 0) {
        load = LoadInChild(path);
        bare = BareInChild(path);
      } else {
        bare = BareInChild(path);
        load = LoadInChild(path);
      }
      if (!load.Ok || !bare.Ok) {
        std::fprintf(stderr, "a child failed\n");
        return 1;
      }
      ratios.push_back(load.Seconds / bare.Seconds);
      memory.push_back(static_cast<double>(load.PeakGrowthBytes) / (40.0 * size.Frames + fileBytes));
      loads.push_back(load.Seconds);
      bares.push_back(bare.Seconds);
      peaks.push_back(static_cast<double>(load.PeakGrowthBytes) / size.Frames);
    }
    PrintSpread("load", loads, 1e3, "ms");
    PrintSpread("bare parse", bares, 1e3, "ms");
    PrintSpread("load's peak resident growth", peaks, 1, "bytes a frame");
    std::printf("  record list: %.1f bytes a frame\n", check.Values[3] / size.Frames);
    PrintRatio(std::string("load_vs_bare_parse_") + size.Label, ratios, 2.0);
    PrintRatio(std::string("peak_memory_vs_limit_") + size.Label, memory, 1.0);
    if (size.Frames == 1000000) MeasurePandas(path, 9);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(folder);
  return status;
}
