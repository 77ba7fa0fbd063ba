// Loading a 1,000,000-frame x264 first-pass log (about 120 MB), side by side in one run with a
// bare parse of the same file that only sums tex+mv+misc of every row: the whole load from
// the file, and the load from the bytes of the file's one read (which the listing shows too).
// The three run in turns, each in a fresh child process, the order turning round from turn to
// turn; every turn gives one ratio of each load against the parse, and min/median/max of those
// are printed against the limit 2.0, with the bytes the records take per frame (limit 40) and
// those of the columns kept beside them (aq and the references; limit 8).

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchLogs.h"
#include "bench/BenchPairs.h"
#include "stats/EncoderLogs.h"
#include "stats/StatsFile.h"
#include "stats/StatsSource.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int Turns = 11;

// The floor: read the file in 1 MiB blocks and sum tex, mv and misc of every row, assuming the
// row layout of this file and checking nothing.
int64_t BareParse(const std::string& path) {
  constexpr size_t chunk = size_t{1} << 20;
  const int file = ::open(path.c_str(), O_RDONLY);
  std::unique_ptr<char[]> buffer(new char[chunk + 4096]());
  char* const buf = buffer.get();
  size_t carry = 0;
  bool header = true;
  int64_t sum = 0;
  const auto number = [](const char*& p) {
    int64_t value = 0;
    while (static_cast<unsigned>(*p - '0') < 10) value = value * 10 + (*p++ - '0');
    return value;
  };
  for (;;) {
    const ssize_t n = ::read(file, buf + carry, chunk);
    if (n <= 0) break;
    const size_t size = carry + static_cast<size_t>(n);
    const char* p = buf;
    const char* const last = static_cast<const char*>(memrchr(buf, '\n', size));
    const char* const end = last ? last + 1 : buf;
    if (header && p < end) {
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))) + 1;
      header = false;
    }
    while (p < end) {
      p = static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), " tex:", 5)) + 5;
      sum += number(p);
      p += 4;  // " mv:"
      sum += number(p);
      p += 6;  // " misc:"
      sum += number(p);
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))) + 1;
    }
    carry = static_cast<size_t>(buf + size - end);
    std::memmove(buf, end, carry);
  }
  ::close(file);
  return sum;
}

struct TLoadResult {
  int64_t TotalSize = 0;
  size_t Frames = 0;
  size_t Bytes = 0;      // the records and the line of every frame
  size_t KeptBytes = 0;  // the columns kept beside the records (aq, ref)
};

// What the graph window's load does, without the window: records, totals, smoothing. From
// the file (its one read included), or from the bytes of that read, which the program reads
// once for the listing and the parser alike. Into fresh lists that the caller releases after
// the clock has stopped: the release belongs to the next load.
TLoadResult Smoothed(std::vector<TFrameInfo>& frames, const TStatsTotals& totals,
                     const TStatsLayout& layout) {
  int lastPercent = -1;
  SmoothFrameLengths(frames, [&](int percent) { lastPercent = percent; });
  if (lastPercent < 0) std::abort();
  size_t kept = 0;
  for (const TKeptColumn& column : layout.Kept) kept += column.Bytes();
  return {totals.TotalSize, frames.size(),
          frames.capacity() * sizeof(TFrameInfo) + layout.Lines.capacity() * sizeof(int32_t), kept};
}

TLoadResult Load(const std::string& path, std::vector<TFrameInfo>& frames, TStatsLayout& layout) {
  TStatsTotals totals;
  ReadStatsFrames(path, frames, totals, layout);
  return Smoothed(frames, totals, layout);
}

TLoadResult LoadFromBytes(const TStatsText& text, std::vector<TFrameInfo>& frames, TStatsLayout& layout) {
  TStatsTotals totals;
  ReadStatsFrames(text, frames, totals, layout);
  return Smoothed(frames, totals, layout);
}

}  // namespace

int main() {
  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  const std::string path = folder + "/million-0.log";
  WriteX264Log(path, FrameCount);
  std::printf("file: %s, %d frames, %jd bytes\n", path.c_str(), FrameCount,
              static_cast<intmax_t>(std::filesystem::file_size(path)));

  // Both must agree on the file before they are timed: the bits summed are the sizes loaded.
  TLoadResult loaded;
  {
    std::vector<TFrameInfo> frames;
    TStatsLayout layout;
    loaded = Load(path, frames, layout);
  }
  const int64_t bits = BareParse(path);
  if (loaded.Frames != static_cast<size_t>(FrameCount) || loaded.TotalSize < bits / 8 - FrameCount ||
      loaded.TotalSize > bits / 8 + FrameCount) {
    std::fprintf(stderr, "load read %zu frames of %jd bytes; the bare parse %jd bits\n", loaded.Frames,
                 static_cast<intmax_t>(loaded.TotalSize), static_cast<intmax_t>(bits));
    return 1;
  }

  // The bytes of the file's one read, for the load from them: read here, untimed, and shared
  // with every child as the listing shares them with the parser.
  std::string bytes;
  const TStatsReadError readError = ReadStatsFile(path, bytes);
  // Three in each turn, the order turning round from turn to turn, each in a fresh child, so
  // that no load reuses memory an earlier one freed (as the window's first load meets it).
  std::vector<double> times[3], loadRatios, parseRatios;
  for (int turn = 0; turn < Turns; ++turn) {
    double seconds[3] = {};
    for (int step = 0; step < 3; ++step) {
      const int which = (step + turn) % 3;
      const TChildRun run = RunInChild([&](TChildRun& child) {
        // The lists outlive the timing, as the window keeps them: the child ends without
        // freeing them.
        static std::vector<TFrameInfo> frames;
        static TStatsLayout layout;
        if (which == 0)
          child.Values[0] = static_cast<double>(Load(path, frames, layout).Frames);
        else if (which == 1)
          child.Values[0] =
              static_cast<double>(LoadFromBytes(TStatsText{bytes, readError}, frames, layout).Frames);
        else
          child.Values[0] = static_cast<double>(BareParse(path));
      });
      const double want = which == 2 ? static_cast<double>(bits) : static_cast<double>(loaded.Frames);
      if (!run.Ok || run.Values[0] != want) return 1;
      seconds[which] = run.Seconds;
    }
    for (int which = 0; which < 3; ++which) times[which].push_back(seconds[which]);
    loadRatios.push_back(seconds[0] / seconds[2]);
    parseRatios.push_back(seconds[1] / seconds[2]);
  }
  const auto summary = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
  };
  const char* const names[3] = {"load from the file", "load from the read bytes", "bare parse"};
  for (int which = 0; which < 3; ++which) {
    const auto t = summary(times[which]);
    std::printf("%s: %.1f/%.1f/%.1f ms (min/median/max of %d turns)\n", names[which], t[0] * 1e3, t[1] * 1e3,
                t[2] * 1e3, Turns);
  }
  const auto l = summary(loadRatios), r = summary(parseRatios);
  std::printf("x264_log_load_vs_bare_parse: ratio=%.2f (min %.2f, median %.2f, max %.2f; limit 2.0)\n", l[1],
              l[0], l[1], l[2]);
  std::printf(
      "x264_log_load_from_read_bytes_vs_bare_parse: ratio=%.2f (min %.2f, median %.2f, max %.2f; limit "
      "2.0)\n",
      r[1], r[0], r[1], r[2]);
  std::printf("bytes_per_record: %.1f (limit 40)\n", static_cast<double>(loaded.Bytes) / loaded.Frames);
  std::printf("kept_column_bytes_per_frame: %.2f (limit 8)\n",
              static_cast<double>(loaded.KeptBytes) / loaded.Frames);

  std::filesystem::remove_all(folder);
  return 0;
}
