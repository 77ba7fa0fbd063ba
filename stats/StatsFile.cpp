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

// Real encodes write about 20 to 30 bytes a line; reserving from the file size avoids most
// regrowth of the list, and the list is trimmed afterwards if the guess was far too high. The
// cap keeps a huge file that is no statistics file from reserving gigabytes before its first
// line fails.
constexpr int64_t TypicalLineBytes = 20;
constexpr int64_t MaxReservedFrames = int64_t{1} << 22;

void ReserveFor(std::vector<TFrameInfo>& frames, int64_t fileSize) {
  const int64_t estimate = std::min(fileSize / TypicalLineBytes, MaxReservedFrames);
  if (estimate > static_cast<int64_t>(frames.capacity())) frames.reserve(static_cast<size_t>(estimate));
}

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
  ReserveFor(frames, reader.FileSize());
  try {
    while (!reader.AtEnd()) {
      TFrameInfo info;
      ReadStatsLine(info, reader);
      frames.push_back(info);
      totals.TotalSize += info.Length;
      totals.MaxFrameSize = std::max(totals.MaxFrameSize, info.Length);
    }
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
