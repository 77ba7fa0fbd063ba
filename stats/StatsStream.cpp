#include "stats/StatsStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "stats/EncoderLogs.h"
#include "stats/StatsReader.h"
#include "stats/StatsSource.h"

namespace {

// Keeps the last Window lengths (growing to at most Window entries, so a window longer than
// the file costs only the file) and returns the one that drops out, or 0.
int32_t PushRing(std::vector<int32_t>& Ring, int32_t Window, int64_t Count, int32_t Length) {
  if (static_cast<int64_t>(Ring.size()) < Window) {
    Ring.push_back(Length);
    return 0;
  }
  int32_t& slot = Ring[static_cast<size_t>(Count % Window)];
  const int32_t out = slot;
  slot = Length;
  return out;
}

}  // namespace

TStatsFold::TStatsFold(int32_t WindowFrames) : FWindow(std::max<int32_t>(1, WindowFrames)) {}

void TStatsFold::Add(const TFrameInfo& Frame) {
  const int32_t index = static_cast<int32_t>(FCount);
  const TFrameClass frameClass = FrameClassOf(Frame.FrameType);
  FBlock[static_cast<int>(frameClass)].Add(Frame.Length, QuantValue(Frame));
  FBlockSizes[FBlockCount] = Frame.Length;
  FBlockQuants[FBlockCount] = QuantValue(Frame);
  FBlockClasses[FBlockCount++] = frameClass;
  if (FStats.LargestFrame < 0 || Frame.Length > FStats.LargestSize) {
    FStats.LargestFrame = index;
    FStats.LargestSize = Frame.Length;
  }
  if (FStats.SmallestFrame < 0 || Frame.Length < FStats.SmallestSize) {
    FStats.SmallestFrame = index;
    FStats.SmallestSize = Frame.Length;
  }
  FStats.IntraBlocks += Frame.KBlocks;
  FStats.InterBlocks += Frame.MBlocks;
  FStats.SkippedBlocks += Frame.UBlocks;
  if (frameClass == TFrameClass::I) {
    if (FLastKeyframe >= 0) {
      const int32_t length = static_cast<int32_t>(FCount - FLastKeyframe);
      FShortest = std::min(FShortest, length);
      FStats.LongestInterval = std::max(FStats.LongestInterval, length);
    } else {
      FFirstKeyframe = FCount;
    }
    ++FStats.Intervals;
    FLastKeyframe = FCount;
  }
  // The window ending at this frame; the first of the most bytes wins.
  FWindowSum += Frame.Length - PushRing(FWindowLengths, FWindow, FCount, Frame.Length);
  ++FCount;
  if (FCount >= FWindow && (FStats.PeakStart < 0 || FWindowSum > FStats.PeakBytes)) {
    FStats.PeakBytes = FWindowSum;
    FStats.PeakStart = static_cast<int32_t>(FCount - FWindow);
  }
  if (FBlockCount == BlockSize) MergeBlock();
}

void TStatsFold::MergeBlock() {
  for (int c = 0; c < FrameClassCount; ++c) FStats.Classes[c].Merge(FBlock[c]);
  FBlock = {};
  FBlockCount = 0;
}

TRangeStats TStatsFold::Finish() const {
  TRangeStats stats = FStats;
  stats.First = 0;
  stats.Last = static_cast<int32_t>(FCount - 1);
  stats.Frames = FCount;
  if (FCount == 0) return TRangeStats{};
  // The frames after the last whole block count one by one, as the index's query adds them.
  for (int32_t i = 0; i < FBlockCount; ++i)
    stats.Classes[static_cast<int>(FBlockClasses[i])].Add(FBlockSizes[i], FBlockQuants[i]);
  for (const TClassStats& c : stats.Classes) stats.TotalBytes += c.Bytes;
  if (FLastKeyframe >= 0) {
    const int32_t length = static_cast<int32_t>(FCount - FLastKeyframe);
    stats.ShortestInterval = std::min(FShortest, length);
    stats.LongestInterval = std::max(stats.LongestInterval, length);
    // The lengths telescope: from the first keyframe to the end of the file.
    stats.IntervalFrames = FCount - FFirstKeyframe;
  }
  if (FCount <= FWindow) {
    stats.PeakStart = 0;
    stats.PeakFrames = static_cast<int32_t>(FCount);
    stats.PeakBytes = stats.TotalBytes;
  } else {
    stats.PeakFrames = FWindow;
  }
  return stats;
}

TCapFold::TCapFold(int32_t Window, double Fps, double Cap)
    : FWindow(std::max<int32_t>(1, Window)), FFps(Fps), FCap(Cap) {}

void TCapFold::Consider(int64_t Start, int64_t Frames, int64_t Bytes) {
  if (FResult.Exceeded) return;
  const double kbps = *Kbps(Bytes, Frames, FFps);
  const TResult here{kbps > FCap, static_cast<int32_t>(Start), static_cast<int32_t>(Frames), kbps};
  if (here.Exceeded || FResult.Start < 0 || kbps > FResult.Kbps) FResult = here;
}

void TCapFold::Add(int32_t Length) {
  FSum += Length - PushRing(FLengths, FWindow, FCount, Length);
  ++FCount;
  if (FCount >= FWindow) Consider(FCount - FWindow, FWindow, FSum);
}

TCapFold::TResult TCapFold::Finish() const {
  if (FCount == 0 || FCount >= FWindow) return FResult;
  // A file shorter than the window is one window of all its frames.
  TCapFold whole(static_cast<int32_t>(FCount), FFps, FCap);
  whole.Consider(0, FCount, FSum);
  return whole.FResult;
}

namespace {

// True when the record that starts at P ends before End: a type byte, six tokens as the
// reader cuts them (at most 32 bytes, after any blanks and line ends) and the line end after
// them. A record that does not may run on into the next block, so it waits for it.
bool RecordFits(const unsigned char* P, const unsigned char* End) {
  if (P == End) return false;
  ++P;
  for (int token = 0; token < 6; ++token) {
    while (P < End && *P <= 32) ++P;
    for (int length = 0; P<End&& * P> 32 && length < 32; ++length) ++P;
    if (P == End) return false;
  }
  return std::memchr(P, '\n', static_cast<size_t>(End - P)) != nullptr;
}

// Parses Text as ReadStatsRecords does, the header lines skipped when Header is set, into
// Records, Count of them. Unless Final, it stops before a record that may run on past the bytes; returns the
// bytes consumed.
size_t ParseBlock(const TStatsText& Text, bool Header, bool Final, std::vector<TFrameInfo>& Records,
                  size_t& Count) {
  TStatsReader reader;
  reader.Open(Text);
  if (Header)
    for (int line = 0; line < 3; ++line) {
      reader.SkipLine();
      reader.RaisePendingError();
    }
  const auto* const data = reinterpret_cast<const unsigned char*>(Text.Bytes.data());
  // Every record but the last takes at least 13 bytes: the list never grows here.
  Records.resize(std::max(Records.size(), Text.Bytes.size() / 13 + 2));
  Count = 0;
  TFrameInfo* const records = Records.data();
  const auto add = [&](const TFrameInfo& info) { records[Count++] = info; };
  for (;;) {
    reader.ReadPlainLines(add);
    if (reader.AtEnd()) break;
    const size_t at = static_cast<size_t>(reader.Position());
    if (!Final && !RecordFits(data + at, data + Text.Bytes.size())) return at;
    TFrameInfo info;
    ReadStatsLine(info, reader);
    add(info);
  }
  reader.RaisePendingError();
  return Text.Bytes.size();
}

// Where the whole lines of Bytes end: after the last LF, and after the third for the block
// with the header; 0 when there is none such.
size_t WholeLines(std::string_view Bytes, bool Header) {
  const size_t last = Bytes.rfind('\n');
  if (last == std::string_view::npos) return 0;
  if (Header) {
    size_t lf = 0;
    for (int line = 0; line < 3; ++line, ++lf)
      if ((lf = Bytes.find('\n', lf)) == std::string_view::npos || lf > last) return 0;
  }
  return last + 1;
}

}  // namespace

bool StreamXvidRecords(const std::string& FileName,
                       const std::function<void(std::span<const TFrameInfo>)>& Add, size_t BlockBytes) {
  using namespace StatsSourceDetail;
  int64_t size = 0;
  const int file = OpenStatsFile(FileName, size);
  struct TCloser {
    int File;
    ~TCloser() { CloseStatsFile(File); }
  } closer{file};
  BlockBytes = std::max<size_t>(BlockBytes, 1);
  std::string buffer;
  std::vector<TFrameInfo> records;
  size_t count = 0;
  bool first = true, ended = false;
  TStatsReadError error;
  while (!ended) {
    // Reads until a block is full (the first holds what tells the format), the file ends or a
    // read fails.
    const size_t kept = buffer.size();
    buffer.resize(kept + (first ? std::max(BlockBytes, StatsFormatProbeBytes) : BlockBytes));
    size_t used = kept;
    while (used < buffer.size()) {
      const ssize_t got = ReadBlock(file, buffer.data() + used, buffer.size() - used);
      if (got < 0) error = ReadErrorOf(static_cast<int>(-got));
      if (got <= 0) {
        ended = true;
        break;
      }
      used += static_cast<size_t>(got);
    }
    buffer.resize(used);
    if (first) {
      if (buffer.empty() && error.Code != 0) throw EInOutError(error.Code, error.Message);
      if (DetectStatsFormat(std::string_view(buffer).substr(0, StatsFormatProbeBytes)) != TStatsFormat::XviD)
        return false;
    }
    // Ctrl+Z ends the data: the block that holds it is the last.
    const size_t eof = buffer.find(static_cast<char>(26), kept);
    if (eof != std::string::npos) ended = true;
    const size_t cut = ended ? buffer.size() : WholeLines(buffer, first);
    if (cut == 0 && !ended) continue;
    // The reader needs a byte after the data that is no digit.
    const char after = buffer[cut];
    buffer[cut] = 0;
    size_t consumed = 0;
    try {
      consumed =
          ParseBlock(TStatsText{std::string_view(buffer.data(), cut), ended ? error : TStatsReadError{}},
                     first, ended, records, count);
    } catch (...) {
      // The records before the line that failed count, as in a whole read.
      Add(std::span<const TFrameInfo>(records.data(), count));
      throw;
    }
    buffer[cut] = after;
    first = false;
    Add(std::span<const TFrameInfo>(records.data(), count));
    buffer.erase(0, consumed);
  }
  return true;
}
