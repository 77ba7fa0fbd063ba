#include "stats/StatsFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "stats/Prefault.h"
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
  StatsSourceDetail::AdviseHugePages(frames.data(), frames.capacity() * sizeof(TFrameInfo));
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
