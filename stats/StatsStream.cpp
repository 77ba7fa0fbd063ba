#include "stats/StatsStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "stats/EncodeSettings.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameExport.h"
#include "stats/StatsFile.h"
#include "stats/StatsReader.h"
#include "stats/StatsSource.h"

namespace {

// Keeps the last Window lengths (growing to at most Window entries, so a window longer than
// the file costs only the file) and returns the one that drops out, or 0. Slot is the place
// of the oldest once the ring is full, moved on without a division.
int32_t PushRing(std::vector<int32_t>& Ring, int32_t Window, int32_t& Slot, int32_t Length) {
  if (static_cast<int64_t>(Ring.size()) < Window) {
    Ring.push_back(Length);
    return 0;
  }
  int32_t& slot = Ring[static_cast<size_t>(Slot)];
  if (++Slot == Window) Slot = 0;
  const int32_t out = slot;
  slot = Length;
  return out;
}

}  // namespace

TStatsFold::TStatsFold(int32_t WindowFrames) : FWindow(std::max<int32_t>(1, WindowFrames)) {}

void TStatsFold::Add(const TFrameInfo& Frame) {
  // The record's fields once, in registers: the stores below may not alias them.
  const int32_t index = static_cast<int32_t>(FCount);
  const int32_t length = Frame.Length;
  const TFrameClass frameClass = FrameClassOf(Frame.FrameType);
  const double quant = QuantValue(Frame);
  FStats.IntraBlocks += Frame.KBlocks;
  FStats.InterBlocks += Frame.MBlocks;
  FStats.SkippedBlocks += Frame.UBlocks;
  FBlock[static_cast<int>(frameClass)].Add(length, quant);
  FBlockSizes[FBlockCount] = length;
  FBlockQuants[FBlockCount] = quant;
  FBlockClasses[FBlockCount++] = frameClass;
  if (index == 0 || length > FStats.LargestSize) {
    FStats.LargestFrame = index;
    FStats.LargestSize = length;
  }
  if (index == 0 || length < FStats.SmallestSize) {
    FStats.SmallestFrame = index;
    FStats.SmallestSize = length;
  }
  if (frameClass == TFrameClass::I) {
    if (FLastKeyframe >= 0) {
      const int32_t interval = static_cast<int32_t>(FCount - FLastKeyframe);
      FShortest = std::min(FShortest, interval);
      FStats.LongestInterval = std::max(FStats.LongestInterval, interval);
    } else {
      FFirstKeyframe = FCount;
    }
    ++FStats.Intervals;
    FLastKeyframe = FCount;
  }
  // The window ending at this frame; the first of the most bytes wins.
  FWindowSum += length - PushRing(FWindowLengths, FWindow, FWindowSlot, length);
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
  FSum += Length - PushRing(FLengths, FWindow, FSlot, Length);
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

// Parses Text as ReadStatsRecords does, the header lines skipped when Header is set, passing
// every record to Add as it is read. Unless Final, it stops before a record that may run on
// past the bytes; returns the bytes consumed.
template <class TAdd>
size_t ParseBlock(const TStatsText& Text, bool Header, bool Final, TAdd& add) {
  TStatsReader reader;
  reader.Open(Text);
  if (Header)
    for (int line = 0; line < 3; ++line) {
      reader.SkipLine();
      reader.RaisePendingError();
    }
  const auto* const data = reinterpret_cast<const unsigned char*>(Text.Bytes.data());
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

namespace {

// The bytes of the blocks read and not yet parsed, grown without being filled first (the read
// fills them), a 0 after them.
std::string_view View(const TStatsBytes& Bytes) { return std::string_view(Bytes.data(), Bytes.size()); }

void DropFront(TStatsBytes& Bytes, size_t Count) {
  std::memmove(Bytes.data(), Bytes.data() + Count, Bytes.size() - Count);
  Bytes.resize(Bytes.size() - Count);
}

// A statistics file opened by the reader's rules, read a block at a time.
class TBlockFile {
public:
  explicit TBlockFile(const std::string& FileName)
      : FFile(StatsSourceDetail::OpenStatsFile(FileName, FSize)) {}
  ~TBlockFile() { StatsSourceDetail::CloseStatsFile(FFile); }
  TBlockFile(const TBlockFile&) = delete;
  TBlockFile& operator=(const TBlockFile&) = delete;

  // Appends up to Bytes to Buffer: until they are there, the file ends or a read fails (Error
  // then holds its error). Returns false once the file has ended.
  bool Fill(TStatsBytes& Buffer, size_t Bytes) {
    size_t used = Buffer.size();
    // Doubled where a line runs on over blocks, so that it is not copied at every block.
    if (used + Bytes > Buffer.capacity()) Buffer.reserve(std::max(used + Bytes, 2 * Buffer.capacity()));
    Buffer.resize(used + Bytes);
    bool more = true;
    while (used < Buffer.size()) {
      const ssize_t got = StatsSourceDetail::ReadBlock(FFile, Buffer.data() + used, Buffer.size() - used);
      if (got < 0) FError = StatsSourceDetail::ReadErrorOf(static_cast<int>(-got));
      if (got <= 0) {
        more = false;
        break;
      }
      used += static_cast<size_t>(got);
    }
    Buffer.resize(used);
    return more;
  }
  // The first block, which holds what tells the format: raises the error of a file that
  // could not be read at all, as a whole read does.
  TStatsFormat First(TStatsBytes& Buffer, size_t BlockBytes, bool& Ended) {
    Ended = !Fill(Buffer, std::max(BlockBytes, StatsFormatProbeBytes));
    if (Buffer.size() == 0 && FError.Code != 0) throw EInOutError(FError.Code, FError.Message);
    return DetectStatsFormat(View(Buffer).substr(0, StatsFormatProbeBytes));
  }
  const TStatsReadError& Error() const { return FError; }

private:
  int64_t FSize = 0;
  int FFile;
  TStatsReadError FError;
};

// The records of an XviD file whose first block is in Buffer, each passed to Add as it is read
// (folded there, never stored), and BlockDone called after every block, a failed one too.
template <class TAdd, class TBlockDone>
void StreamXvid(TBlockFile& File, TStatsBytes& Buffer, bool Ended, TAdd&& Add, TBlockDone&& BlockDone,
                size_t BlockBytes) {
  bool first = true;
  size_t kept = 0;
  for (;;) {
    // Ctrl+Z ends the data: the block that holds it is the last.
    if (View(Buffer).find(static_cast<char>(26), kept) != std::string_view::npos) Ended = true;
    const size_t cut = Ended ? Buffer.size() : WholeLines(View(Buffer), first);
    if (cut > 0 || Ended) {
      // The reader needs a byte after the data that is no digit.
      const char after = Buffer.data()[cut];
      Buffer.data()[cut] = 0;
      size_t consumed = 0;
      try {
        consumed = ParseBlock(
            TStatsText{std::string_view(Buffer.data(), cut), Ended ? File.Error() : TStatsReadError{}}, first,
            Ended, Add);
      } catch (...) {
        // The records before the line that failed count, as in a whole read.
        BlockDone();
        throw;
      }
      Buffer.data()[cut] = after;
      first = false;
      BlockDone();
      if (Ended) return;
      DropFront(Buffer, consumed);
    }
    kept = Buffer.size();
    Ended = !File.Fill(Buffer, BlockBytes);
  }
}

}  // namespace

bool StreamXvidRecords(const std::string& FileName,
                       const std::function<void(std::span<const TFrameInfo>)>& Add, size_t BlockBytes) {
  TBlockFile file(FileName);
  BlockBytes = std::max<size_t>(BlockBytes, 1);
  TStatsBytes buffer;
  bool ended = false;
  if (file.First(buffer, BlockBytes, ended) != TStatsFormat::XviD) return false;
  std::vector<TFrameInfo> records;
  const auto add = [&](const TFrameInfo& record) { records.push_back(record); };
  StreamXvid(
      file, buffer, ended, add,
      [&] {
        Add(records);
        records.clear();
      },
      BlockBytes);
  return true;
}

TPictureBlocksFold::TPictureBlocksFold(bool Counted) : FCounted(Counted) {}

void TPictureBlocksFold::Add(const TFrameInfo& Frame) {
  if (!FCounted) return;
  if (FrameClassOf(Frame.FrameType) == TFrameClass::I && Frame.KBlocks > FBlocks) {
    FBlocks = Frame.KBlocks;
    while (!FAbove.empty() && FAbove.top() <= FBlocks) {
      FSum += FAbove.top();
      ++FCount;
      FAbove.pop();
    }
  }
  const int64_t used = int64_t{Frame.KBlocks} + Frame.UBlocks;
  if (used <= FBlocks) {
    FSum += used;
    ++FCount;
  } else {
    FAbove.push(used);
  }
}

std::optional<int64_t> TPictureBlocksFold::InterBlocks() const {
  if (!FCounted || FBlocks < 0) return std::nullopt;
  return FCount * FBlocks - FSum;
}

namespace {

// Rows held back for a lower display number, and frames of FFmpeg waiting for the picture's
// block count, beyond which a log is read whole: far more than any encoder's reordering.
constexpr size_t MaxWaitingFrames = size_t{1} << 16;

// The folds of the figures asked for, made once the rate is known.
class TFigureFolds {
public:
  explicit TFigureFolds(const TStreamRequest& Request) : FRequest(Request) {}

  // The settings of the first line, from bytes that hold it whole.
  void Head(std::string_view Bytes) {
    FFigures.Settings = EncodeSettings(Bytes);
    FHeadRead = true;
  }
  bool HeadRead() const { return FHeadRead; }
  // Once the first row is read: the rate the file states and whether it has skipped blocks.
  void Begin(TStatsFormat Format, const TStatsLayout& Layout) {
    TStreamedFigures& f = FFigures;
    f.Format = Format;
    if (Layout.FrameRate > 0) f.StatedFps = static_cast<double>(Layout.FrameRate);
    f.Fps = FRequest.Rate(f.StatedFps);
    f.BlockMixKnown = Layout.HasSkippedBlocks;
    FStats.emplace(TRangeIndex::WindowForRate(f.Fps));
    if (FRequest.MaxKbps && f.Fps > 0)
      FCap.emplace(TRangeIndex::WindowForRate(FRequest.WindowSeconds * f.Fps), f.Fps, *FRequest.MaxKbps);
    if (FRequest.Vbv && f.Fps > 0) FVbv.emplace(*FRequest.Vbv, f.Fps);
    FBlocks.emplace(Format == TStatsFormat::FFmpeg && Layout.HasSkippedBlocks);
  }
  bool Begun() const { return FStats.has_value(); }
  bool WantsCodingOrder() const { return FRequest.Vbv.has_value(); }

  // A log's frames in display order; the buffer takes them in coding order, from Coded.
  void AddLogFrames(std::span<const TFrameInfo> Frames) {
    for (const TFrameInfo& frame : Frames) FStats->Add(frame);
    if (FCap)
      for (const TFrameInfo& frame : Frames) FCap->Add(frame.Length);
    if (FFigures.Format == TStatsFormat::FFmpeg)
      for (const TFrameInfo& frame : Frames) FBlocks->Add(frame);
  }
  // An XviD record: display order is the file's order. The folds not asked for are left out
  // of the loop that reads the records.
  void StartXvid() { FXvidExtra = FCap || FVbv; }
  void AddXvid(const TFrameInfo& Frame) {
    FStats->Add(Frame);
    if (FXvidExtra) [[unlikely]] {
      if (FCap) FCap->Add(Frame.Length);
      if (FVbv) FVbv->Add(FVbvFrames++, Frame.Length);
    }
  }
  void Coded(std::span<const TCodedFrame> Frames) {
    if (FVbv)
      for (const TCodedFrame& frame : Frames) FVbv->Add(frame.Frame, frame.Length);
  }
  size_t Held() const { return FBlocks ? FBlocks->Held() : 0; }

  TStreamedFigures Finish() {
    TStreamedFigures& f = FFigures;
    f.Stats = FStats->Finish();
    if (f.Format == TStatsFormat::FFmpeg) {
      const std::optional<int64_t> inter = FBlocks->InterBlocks();
      f.Stats.InterBlocks = inter.value_or(0);
      f.BlockMixKnown = inter.has_value();
    }
    if (FCap) f.Cap = FCap->Finish();
    if (FVbv) f.Vbv = FVbv->Result();
    return std::move(f);
  }

private:
  const TStreamRequest& FRequest;
  TStreamedFigures FFigures;
  std::optional<TStatsFold> FStats;
  std::optional<TCapFold> FCap;
  std::optional<TVbvFold> FVbv;
  std::optional<TPictureBlocksFold> FBlocks;
  int32_t FVbvFrames = 0;
  bool FHeadRead = false;
  bool FXvidExtra = false;
};

// The frames the log's rows have made ready, folded once the first row is read (the folds
// need what it tells); false when too many wait.
bool TakeReady(TEncoderLogStream& Log, TStatsFormat Format, TFigureFolds& Folds, bool AtEnd) {
  if (!Folds.Begun() && (AtEnd || !Log.Ready().empty())) Folds.Begin(Format, Log.Layout());
  if (Folds.Begun()) {
    Folds.AddLogFrames(Log.Ready());
    Log.Release();
    Folds.Coded(Log.Coded());
    Log.Coded().clear();
  }
  return Log.Waiting() <= MaxWaitingFrames && Log.Coded().size() <= MaxWaitingFrames &&
         Folds.Held() <= MaxWaitingFrames;
}

// An encoder log whose first block is in Buffer, folded a block of lines at a time; false when
// its figures need the whole read.
bool StreamLog(TBlockFile& File, TStatsBytes& Buffer, bool Ended, TStatsFormat Format, TFigureFolds& Folds,
               size_t BlockBytes) {
  TEncoderLogStream log(Format, Folds.WantsCodingOrder());
  const size_t mark = Buffer.size() - SkipByteOrderMark(View(Buffer)).size();
  size_t from = mark, kept = mark;
  for (;;) {
    const size_t ctrlZ = View(Buffer).find('\x1a', kept);
    if (ctrlZ != std::string_view::npos) {
      // The first line's settings are read from the bytes of the whole file, a Ctrl+Z in it
      // included.
      if (!Folds.HeadRead() && View(Buffer).find('\n', from) > ctrlZ) return false;
      Buffer.resize(ctrlZ);
      Ended = true;
    }
    const size_t lines = View(Buffer).rfind('\n') + 1;  // 0 when there is no line end
    if (lines > from) {
      if (!Folds.HeadRead()) Folds.Head(View(Buffer));
      log.Feed(View(Buffer).substr(from, lines - from));
      if (!TakeReady(log, Format, Folds, false)) return false;
    }
    if (Ended) {
      log.End(View(Buffer).substr(std::max(from, lines)),
              ctrlZ == std::string_view::npos ? File.Error() : TStatsReadError{});
      if (!Folds.HeadRead()) Folds.Head(View(Buffer));
      TakeReady(log, Format, Folds, true);
      return true;
    }
    if (lines > from) {
      DropFront(Buffer, lines);
      from = 0;
    }
    kept = Buffer.size();
    Ended = !File.Fill(Buffer, BlockBytes);
  }
}

}  // namespace

std::optional<TStreamedFigures> StreamFigures(const std::string& FileName, const TStreamRequest& Request,
                                              size_t BlockBytes) {
  TBlockFile file(FileName);
  BlockBytes = std::max<size_t>(BlockBytes, 1);
  TStatsBytes buffer;
  bool ended = false;
  const TStatsFormat format = file.First(buffer, BlockBytes, ended);
  TFigureFolds folds(Request);
  if (format != TStatsFormat::XviD) {
    try {
      if (!StreamLog(file, buffer, ended, format, folds, BlockBytes)) return std::nullopt;
    } catch (const ELogBeyondWindow&) {
      return std::nullopt;
    }
    return folds.Finish();
  }
  folds.Begin(format, TStatsLayout{});
  folds.StartXvid();
  StreamXvid(
      file, buffer, ended, [&](const TFrameInfo& record) { folds.AddXvid(record); }, [] {}, BlockBytes);
  return folds.Finish();
}

namespace {

// The export's rows from frames that come in order, holding a chunk of them: a row is written
// once no frame still to come changes its smoothed size or its second (every frame within the
// smoothing's reach and a second's window of it is read), the rest at the end of the file.
class TCsvStream {
public:
  TCsvStream(double Fps, const std::function<void(std::string_view)>& Write)
      : FCsv(FLayout, Fps, Write),
        FFps(Fps),
        FWindow(TRangeIndex::WindowForRate(Fps)),
        FLag(std::max(SmoothingRadius, FWindow) + 1) {}

  void Add(const TFrameInfo& Frame) {
    FFrames.push_back(Frame);
    if (FFrames.size() >= ChunkFrames + 2 * static_cast<size_t>(FLag)) [[unlikely]]
      Emit(false);
  }
  void Finish() {
    Emit(true);
    FCsv.Finish();
  }

private:
  static constexpr size_t ChunkFrames = size_t{1} << 16;

  // The frames held are FBase on; rows FNext on are still to be written. The smoothing of the
  // held frames cuts their windows at both ends of the chunk: only the file's own ends are
  // written from there, the chunk's are context for the rows beside them.
  void Emit(bool AtEnd) {
    SmoothFrameLengths(FFrames, nullptr);
    const int64_t count = FBase + static_cast<int64_t>(FFrames.size());
    const int64_t end = AtEnd ? count : count - FLag;
    int64_t from = -1, to = -1, sum = 0;
    for (int64_t i = FNext; i < end; ++i) {
      // Before the end the window is the file's whole one: the frames to come lie beyond it.
      const TFrameWindow window = SurroundingWindow(i, count, FWindow);
      if (from < 0) from = to = window.From;
      while (to < window.To) sum += At(to++).Length;
      while (from < window.From) sum -= At(from++).Length;
      const double kbps = to > from ? WindowKbps(sum, to - from, FFps) : 0;
      FCsv.Row(static_cast<int32_t>(i), At(i), kbps);
    }
    FNext = end;
    const int64_t drop = std::max<int64_t>(0, end - FLag - FBase);
    FFrames.erase(FFrames.begin(), FFrames.begin() + static_cast<ptrdiff_t>(drop));
    FBase += drop;
  }
  const TFrameInfo& At(int64_t Frame) const { return FFrames[static_cast<size_t>(Frame - FBase)]; }

  const TStatsLayout FLayout;  // an XviD file's
  TFramesCsv FCsv;
  double FFps;
  int32_t FWindow;
  int32_t FLag;
  std::vector<TFrameInfo> FFrames;
  int64_t FBase = 0, FNext = 0;
};

}  // namespace

bool StreamXvidCsv(const std::string& FileName, double Fps,
                   const std::function<void(std::string_view)>& Write, size_t BlockBytes) {
  TBlockFile file(FileName);
  BlockBytes = std::max<size_t>(BlockBytes, 1);
  TStatsBytes buffer;
  bool ended = false;
  if (file.First(buffer, BlockBytes, ended) != TStatsFormat::XviD) return false;
  TCsvStream csv(Fps, Write);
  StreamXvid(
      file, buffer, ended, [&](const TFrameInfo& record) { csv.Add(record); }, [] {}, BlockBytes);
  csv.Finish();
  return true;
}
