#include "stats/StatsFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <system_error>
#include <thread>

#include "stats/StatsReader.h"

void ReadStatsLine(TFrameInfo& Info, TStatsReader& Reader) {
  // Column order of the file: type, Quant, KBlocks, MBlocks, UBlocks, Length, HLength.
  Info.FrameType = Reader.ReadChar();
  Info.Quant = Reader.ReadInteger();
  Info.KBlocks = Reader.ReadInteger();
  Info.MBlocks = Reader.ReadInteger();
  Info.UBlocks = Reader.ReadInteger();
  Info.Length = Reader.ReadInteger();
  Info.HLength = Reader.ReadInteger();
  Reader.SkipLine();
  Reader.RaisePendingError();
}

namespace {

// The list is sized from the file: after the first SampleFrames records their average line
// length gives the number of lines still to come, with a margin, so that a statistics file's
// list is allocated once more and never copied again however long the file. A file whose later
// lines are shorter than the sample's outgrows it; the list then grows by a new estimate from
// the bytes still unread, at least an eighth at a time (a file still being written may go past
// the size it had when opened).
constexpr size_t SampleFrames = 4096;
// Every record but the last takes at least 13 bytes (a type byte and six one-digit numbers,
// each ended by a blank or the line end), so no file of that size holds more.
constexpr double MinRecordBytes = 13;

// A fresh page costs a fault the first time it is written, on some machines as much time as
// parsing the lines that fill it. A helper thread makes the list's reserved pages resident
// ahead of the parser, so that the two run side by side; where the system cannot do that
// (MADV_POPULATE_WRITE is Linux 5.14 on), the parser takes the faults itself.
class TPrefault {
public:
  TPrefault() = default;
  TPrefault(const TPrefault&) = delete;
  TPrefault& operator=(const TPrefault&) = delete;
  ~TPrefault() { Stop(); }

  // Prefaults the pages of [begin, end) from the first whole page on; small lists are left to
  // the parser, where a thread would cost more than it saves.
  void Start([[maybe_unused]] void* begin, [[maybe_unused]] void* end) {
    Stop();
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t minimum = uintptr_t{8} << 20;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (last <= first || last - first < minimum) return;
    FStop = false;
    try {
      FThread = std::thread([this, first, last] {
        constexpr uintptr_t chunk = uintptr_t{1} << 20;
        for (uintptr_t p = first; p < last && !FStop.load(std::memory_order_relaxed); p += chunk)
          if (::madvise(reinterpret_cast<void*>(p), std::min(chunk, last - p), MADV_POPULATE_WRITE) != 0) break;
      });
    } catch (const std::system_error&) {
      // No thread to be had: the parser takes the faults.
    }
#endif
  }
  // Returns once the helper has let go of the pages; before the list moves or is freed.
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Out of line, so that the loop that adds the records stays small.
[[gnu::noinline]] void GrowFromFile(std::vector<TFrameInfo>& frames, const TStatsReader& reader,
                                    int64_t recordsStart, TPrefault& prefault) {
  prefault.Stop();
  const double done = static_cast<double>(frames.size());
  const double consumed = static_cast<double>(std::max<int64_t>(1, reader.Position() - recordsStart));
  const double remaining = static_cast<double>(std::max<int64_t>(0, reader.FileSize() - reader.Position()));
  const double estimate = std::min(remaining / MinRecordBytes + 1, remaining * done / consumed * (1 + 1.0 / 16) + 64);
  const double capacity = done + std::max(estimate, done / 8 + 64);
  frames.reserve(static_cast<size_t>(std::min(capacity, static_cast<double>(frames.max_size()))));
  prefault.Start(frames.data() + frames.size(), frames.data() + frames.capacity());
}

// The records take at most 40 bytes a frame however the list grew.
void TrimToSize(std::vector<TFrameInfo>& frames) {
  if (frames.capacity() > frames.size() + frames.size() / 4) frames.shrink_to_fit();
}

}  // namespace

void ReadStatsRecords(TStatsReader& reader, std::vector<TFrameInfo>& frames, TStatsTotals& totals) {
  for (int line = 0; line < 3; ++line) {
    reader.SkipLine();
    reader.RaisePendingError();
  }
  totals.MaxFrameSize = 1;
  frames.clear();
  totals.TotalSize = 0;
  const int64_t recordsStart = reader.Position();
  TPrefault prefault;
  try {
    const auto add = [&](const TFrameInfo& info) {
      if (frames.size() == frames.capacity()) [[unlikely]]
        GrowFromFile(frames, reader, recordsStart, prefault);
      frames.push_back(info);
      totals.TotalSize += info.Length;
      totals.MaxFrameSize = std::max(totals.MaxFrameSize, info.Length);
    };
    frames.reserve(SampleFrames);
    for (;;) {
      reader.ReadPlainLines(add);
      if (reader.AtEnd()) break;
      TFrameInfo info;
      ReadStatsLine(info, reader);
      add(info);
    }
    // A read that failed on a line boundary ends the data there; it fails the load all the same.
    reader.RaisePendingError();
  } catch (...) {
    prefault.Stop();
    TrimToSize(frames);
    throw;
  }
  prefault.Stop();
  TrimToSize(frames);
}

void ReadStatsRecords(const std::string& fileName, std::vector<TFrameInfo>& frames, TStatsTotals& totals) {
  TStatsReader reader;
  reader.Open(fileName);
  ReadStatsRecords(reader, frames, totals);
}

Extended Gaussian(Extended x, Extended mu, Extended sigma) {
  const Extended d = x - mu;
  return std::exp(-(d * d) / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi_v<Extended>));
}
