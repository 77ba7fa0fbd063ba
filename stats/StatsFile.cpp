#include "stats/StatsFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
// length gives the number of lines still to come, so that the list grows at most once more
// and ends close to its size. The estimate is capped so that a huge file that is no
// statistics file cannot reserve gigabytes before one of its lines fails.
constexpr size_t SampleFrames = 4096;
constexpr int64_t MaxReservedFrames = int64_t{1} << 22;

void ReserveFromSample(std::vector<TFrameInfo>& frames, const TStatsReader& reader, int64_t recordsStart) {
  const int64_t sampleBytes = reader.Position() - recordsStart;
  if (sampleBytes <= 0) return;
  const int64_t remaining =
      (reader.FileSize() - reader.Position()) * static_cast<int64_t>(frames.size()) / sampleBytes;
  const int64_t estimate =
      std::min(static_cast<int64_t>(frames.size()) + remaining + remaining / 32 + 64, MaxReservedFrames);
  if (estimate > static_cast<int64_t>(frames.capacity())) frames.reserve(static_cast<size_t>(estimate));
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
  try {
    const auto add = [&](const TFrameInfo& info) {
      if (frames.size() == SampleFrames) ReserveFromSample(frames, reader, recordsStart);
      frames.push_back(info);
      totals.TotalSize += info.Length;
      totals.MaxFrameSize = std::max(totals.MaxFrameSize, info.Length);
    };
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
    TrimToSize(frames);
    throw;
  }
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
