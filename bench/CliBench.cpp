// The command line as a build pipeline meets it: `brevantis --summary` and `--csv` on a
// million-frame statistics file, each a whole process started fresh, against `wc -l`, `cat`
// and a tight one-pass parser of the summary's figures (this program run as `CliBench
// --one-pass FILE`) started the same way, in alternating turns. Prints min, median and max of
// the paired ratios, the peak memory of --summary against the file's size, and the peaks of
// --summary, --csv and --vbv at 16M frames and of --summary and --vbv on x264 logs of 1M and 4M rows.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchLogs.h"
#include "bench/BenchPairs.h"

namespace {

// A run that fails makes every figure meaningless: the benchmark stops there.
TProcessRun Run(const std::vector<std::string>& Command, const char* OutputFile = nullptr) {
  const TProcessRun run = RunProcess(Command, false, OutputFile);
  if (!run.Ok) {
    std::fprintf(stderr, "%s failed\n", Command.front().c_str());
    std::exit(1);
  }
  return run;
}

// The figures --summary prints, folded in one pass over blocks of the file with the least
// parsing that reads plain decimal lines: the floor a streaming summary is measured against.
struct TOnePass {
  int64_t Frames = 0, Bytes = 0, Blocks[3] = {}, ClassCount[4] = {}, ClassBytes[4] = {}, QuantSum[4] = {};
  int32_t ClassMin[4] = {}, ClassMax[4] = {}, Largest = -1, Smallest = -1, LargestSize = 0, SmallestSize = 0;
  int64_t Intervals = 0, FirstKey = -1, LastKey = -1, ShortestInterval = 0, LongestInterval = 0;
  int64_t Ring[25] = {}, WindowSum = 0, PeakBytes = -1, PeakStart = -1;

  void Add(char Type, const int32_t* V) {
    const int c = Type == 'i' || Type == 'I'   ? 0
                  : Type == 'p' || Type == 'P' ? 1
                  : Type == 'b' || Type == 'B' ? 2
                                               : 3;
    const int32_t length = V[4];
    if (ClassCount[c]++ == 0) ClassMin[c] = ClassMax[c] = length;
    ClassMin[c] = std::min(ClassMin[c], length), ClassMax[c] = std::max(ClassMax[c], length);
    ClassBytes[c] += length, QuantSum[c] += V[0], Bytes += length;
    Blocks[0] += V[1], Blocks[1] += V[2], Blocks[2] += V[3];
    if (Largest < 0 || length > LargestSize) Largest = static_cast<int32_t>(Frames), LargestSize = length;
    if (Smallest < 0 || length < SmallestSize) Smallest = static_cast<int32_t>(Frames), SmallestSize = length;
    if (c == 0) {
      if (LastKey >= 0) {
        const int64_t interval = Frames - LastKey;
        ShortestInterval = Intervals == 1 ? interval : std::min(ShortestInterval, interval);
        LongestInterval = std::max(LongestInterval, interval);
      } else {
        FirstKey = Frames;
      }
      ++Intervals, LastKey = Frames;
    }
    int64_t& slot = Ring[Frames % 25];
    WindowSum += length - slot, slot = length;
    ++Frames;
    if (Frames >= 25 && WindowSum > PeakBytes) PeakBytes = WindowSum, PeakStart = Frames - 25;
  }
};

int OnePass(const char* Path) {
  const int file = ::open(Path, O_RDONLY);
  if (file < 0) return 1;
  TOnePass fold;
  std::vector<char> buffer(size_t{1} << 20);
  size_t kept = 0;
  int headerLines = 3;
  for (;;) {
    const ssize_t got = ::read(file, buffer.data() + kept, buffer.size() - kept);
    if (got < 0) return 1;
    const size_t end = kept + static_cast<size_t>(got);
    size_t pos = 0;
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(buffer.data() + pos, '\n', end - pos));
      if (!lf) break;
      const char* p = buffer.data() + pos;
      pos = static_cast<size_t>(lf - buffer.data()) + 1;
      if (headerLines > 0) {
        --headerLines;
        continue;
      }
      const char type = *p++;
      int32_t values[6];
      for (int32_t& value : values) {
        while (*p == ' ') ++p;
        value = 0;
        while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
      }
      fold.Add(type, values);
    }
    kept = end - pos;
    std::memmove(buffer.data(), buffer.data() + pos, kept);
    if (got == 0) break;
  }
  ::close(file);
  std::printf("frames %lld bytes %lld largest %d smallest %d intervals %lld (%lld..%lld) peak %lld at %lld\n",
              static_cast<long long>(fold.Frames), static_cast<long long>(fold.Bytes), fold.Largest,
              fold.Smallest, static_cast<long long>(fold.Intervals),
              static_cast<long long>(fold.ShortestInterval), static_cast<long long>(fold.LongestInterval),
              static_cast<long long>(fold.PeakBytes), static_cast<long long>(fold.PeakStart));
  for (int c = 0; c < 4; ++c)
    std::printf("class %d: %lld frames, %lld bytes, %d..%d, quant %.2f\n", c,
                static_cast<long long>(fold.ClassCount[c]), static_cast<long long>(fold.ClassBytes[c]),
                fold.ClassMin[c], fold.ClassMax[c],
                fold.ClassCount[c]
                    ? static_cast<double>(fold.QuantSum[c]) / static_cast<double>(fold.ClassCount[c])
                    : 0.0);
  std::printf("blocks %lld %lld %lld\n", static_cast<long long>(fold.Blocks[0]),
              static_cast<long long>(fold.Blocks[1]), static_cast<long long>(fold.Blocks[2]));
  return 0;
}

// Paired runs of A against B, the order turning round every turn.
std::vector<double> Pairs(const std::vector<std::string>& A, const std::vector<std::string>& B, int Turns,
                          std::vector<int64_t>* PeakA = nullptr, const char* OutputFile = nullptr) {
  std::vector<double> ratios;
  for (int i = 0; i < Turns; ++i) {
    TProcessRun a, b;
    if (i % 2 == 0)
      a = Run(A, OutputFile), b = Run(B, OutputFile);
    else
      b = Run(B, OutputFile), a = Run(A, OutputFile);
    ratios.push_back(a.Seconds / b.Seconds);
    if (PeakA) PeakA->push_back(a.PeakBytes);
  }
  return ratios;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--one-pass") == 0) return OnePass(argv[2]);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("brevantis-cli-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "million.pass").string();
  WriteStatsFile(file, 1000000);
  const double fileBytes = static_cast<double>(std::filesystem::file_size(file));
  // An empty settings folder: the run reads the store, and must find nothing of the user's.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

  const std::string program = BREVANTIS_BINARY;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::vector<std::string> summary = {program, "--summary", file};
  const std::vector<std::string> csv = {program, "--csv", file};
  const std::vector<std::string> wc = {"/usr/bin/wc", "-l", file};
  const std::vector<std::string> cat = {"/usr/bin/cat", file};
  const std::vector<std::string> onePass = {self, "--one-pass", file};
  const std::string csvFile = (folder / "out.csv").string();

  // One of each first, so that the file is in the page cache for every timed run alike.
  Run(summary), Run(wc), Run(csv), Run(cat), Run(onePass);
  constexpr int Turns = 9;
  std::vector<int64_t> peaks;
  const std::vector<double> summaryRatios = Pairs(summary, wc, Turns, &peaks);
  const std::vector<double> csvRatios = Pairs(csv, cat, Turns);
  const std::vector<double> parserRatios = Pairs(summary, onePass, Turns);
  const std::vector<double> csvFileRatios = Pairs(csv, cat, Turns, nullptr, csvFile.c_str());
  std::vector<double> memoryRatios;
  for (int64_t peak : peaks) memoryRatios.push_back(static_cast<double>(peak) / fileBytes);
  std::printf("file: %.1f MB, 1,000,000 frames\n", fileBytes / (1 << 20));
  PrintRatio("summary_vs_wc", summaryRatios, 10);
  PrintRatio("csv_vs_cat", csvRatios, 10);
  PrintRatio("summary_vs_one_pass_parser", parserRatios, 1.3);
  PrintRatio("csv_to_file_vs_cat", csvFileRatios, 10);
  PrintRatio("summary_peak_memory_vs_file_size", memoryRatios, 2);

  // The peak at 16M frames: constant in the file's length, so a few runs tell it.
  const std::string large = (folder / "16M.pass").string();
  std::filesystem::remove(csvFile);
  WriteStatsFile(large, 16000000);
  const auto peakMib = [&](const std::vector<std::string>& command) {
    std::vector<double> mib;
    for (int i = 0; i < 3; ++i) mib.push_back(static_cast<double>(Run(command).PeakBytes) / (1 << 20));
    return mib;
  };
  PrintRatio("summary_peak_memory_16M_mib", peakMib({program, "--summary", large}), 32, false, "%.1f");
  PrintRatio("csv_peak_memory_16M_mib", peakMib({program, "--csv", large}), 32, false, "%.1f");
  PrintRatio("vbv_peak_memory_16M_mib", peakMib({program, "--vbv", "100000:100000", "--fps", "25", large}),
             32, false, "%.1f");
  std::filesystem::remove(large);
  // An x264 log in coding order at 1M and 4M rows (124 and 500 MB): the same peak at both
  // lengths shows it constant, without a 16M-row log of 2 GB.
  for (const int rows : {1000000, 4000000}) {
    const std::string log = (folder / "rows-0.log").string();
    WriteX264Log(log, rows);
    const std::string label = std::to_string(rows / 1000000) + "M";
    PrintRatio("log_summary_peak_memory_" + label + "_mib",
               peakMib({program, "--summary", "--max-kbps", "1000000", log}), 32, false, "%.1f");
    PrintRatio("log_vbv_peak_memory_" + label + "_mib", peakMib({program, "--vbv", "1000000:1000000", log}),
               32, false, "%.1f");
    std::filesystem::remove(log);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
