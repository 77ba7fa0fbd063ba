// The graph model: frames, derived values, prefix sums, cursor, selection and zoom.

#include "graph/GraphModel.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "core/Busy.h"
#include "core/Exceptions.h"
#include "graph/LargePages.h"

namespace {

// One atomic counter serves all models, so two models, or two states of one model, don't share a
// revision number. The first number given out is 1, which leaves 0 free.
uint64_t NextRevision() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

// Even an empty model gets its sums: the single zero entry that later sums are added to.
TGraphModel::TGraphModel(QObject* Parent) : QObject(Parent) { BuildPrefixSums(); }

const TFrameInfo& TGraphModel::Frame(int32_t Index) const {
  // Checked while still signed; a negative index cast to size_t would become a huge one.
  if (Index < 0 || Index >= FrameCount())
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return FFrames[static_cast<size_t>(Index)];
}

void TGraphModel::AddFrame(const TFrameInfo& Info) {
  // The smoothing pass walks the list while progress handlers run; it must not move.
  TBusy::RefuseWhile(TWork::StatsLoad);
  // Asked before the frame goes in, while list and sums still match; FSums holds one entry more
  // than there are frames.
  const bool sums = HasPrefixSums();
  FFrames.push_back(Info);
  FRevision = NextRevision();
  if (sums) {
    // Entry i is the sum of the frames before i: lengths 100 and 50 give 0, 100, 150. A new frame
    // therefore only needs the last entry plus its own lengths.
    FSums.push_back({FSums.back().Length + Info.Length, FSums.back().Filtered + Info.FilteredLength});
  }
  FRangesStale = true;
  emit FramesChanged(FrameCount());
}

// Takes the totals and the average as the caller gives them and doesn't count them from the
// frames. The new revision comes from BuildPrefixSums.
void TGraphModel::Assign(std::vector<TFrameInfo> Frames, int32_t MaxFrameSize, int64_t TotalSize,
                         int32_t AverageSize) {
  TBusy::RefuseWhile(TWork::StatsLoad);
  FFrames = std::move(Frames);
  // At least 1, because the geometry divides by this value.
  FMaxFrameSize = std::max(1, MaxFrameSize);
  FTotalSize = TotalSize;
  BuildPrefixSums();
  SetAverageSize(AverageSize);
  FRangesStale = true;
  emit FramesChanged(FrameCount());
}

// Only shortens the list: a count that is negative, or not below the present one, changes nothing
// and emits nothing.
void TGraphModel::Truncate(int32_t Count) {
  TBusy::RefuseWhile(TWork::StatsLoad);
  if (Count < 0 || Count >= FrameCount()) return;
  FFrames.resize(static_cast<size_t>(Count));
  FRevision = NextRevision();
  // Each sum covers only the frames before it, so those kept stay right; a count of 3 keeps the
  // entries 0 ... 3.
  FSums.resize(FFrames.size() + 1);
  FRangesStale = true;
  emit FramesChanged(FrameCount());
}

void TGraphModel::SetAverageSize(int32_t Value) {
  if (Value == FAverageSize) return;
  FAverageSize = Value;
  emit AverageSizeChanged(Value);
}

void TGraphModel::SetThreshold(int32_t Value) {
  if (Value == FThreshold) return;
  FThreshold = Value;
  emit ThresholdChanged(Value);
}

// The first rate that applies wins: an override, the log's, the video's, then the plain setting. A
// log of 25 beats a video of 30, until OverrideFps(24) makes it 24.
Extended TGraphModel::Fps() const {
  if (FFpsOverridden) return FFps;
  if (FLayout.FrameRate > 0) return FLayout.FrameRate;
  return FVideoFps > 0 ? FVideoFps : FFps;
}

// Has to test in the same order as Fps, or the source named would not be that of the rate in use.
TRateSource TGraphModel::FpsSource() const {
  if (FFpsOverridden) return TRateSource::Settings;
  if (FLayout.FrameRate > 0) return TRateSource::Log;
  return FVideoFps > 0 ? TRateSource::Video : TRateSource::Settings;
}

// Without an override the new value shows only when neither the log nor the video gives a rate.
void TGraphModel::SetFps(Extended Value) {
  ChangeFps([&] { FFps = Value; });
}

void TGraphModel::SetVideoFps(Extended Value) {
  ChangeFps([&] { FVideoFps = Value; });
}

// Puts the value ahead of the log and the video until a load clears the flag.
void TGraphModel::OverrideFps(Extended Value) {
  ChangeFps([&] {
    FFps = Value;
    FFpsOverridden = true;
  });
}

// The ends may stand in either order, and the larger is left out: 20 and 10 give 10 ... 19. Equal
// ends mean no selection, and First and Last are then left untouched.
bool TGraphModel::SelectedFrames(int32_t& First, int32_t& Last) const {
  if (FSelStart == FSelEnd) return false;
  First = std::min(FSelStart, FSelEnd);
  Last = static_cast<int32_t>(std::max<int64_t>(FSelStart, FSelEnd) - 1);
  return true;
}

// The frame is stored as given, with no check against the list; range is up to the caller.
void TGraphModel::SetCursor(int32_t Frame) {
  if (Frame == FCursor) return;
  FCursor = Frame;
  emit CursorChanged(Frame);
}

void TGraphModel::SetSelection(int32_t Start, int32_t End) {
  if (Start == FSelStart && End == FSelEnd) return;
  FSelStart = Start;
  FSelEnd = End;
  emit SelectionChanged(Start, End);
}

void TGraphModel::SetZoom(int32_t Zoom) {
  // Frames are divided by the zoom to get columns, so it must not be 0. Clamping before the
  // comparison means that 0 at zoom 1 emits no signal.
  Zoom = std::max(1, Zoom);
  if (Zoom == FZoom) return;
  FZoom = Zoom;
  emit ZoomChanged(Zoom);
}

// Sums the frames from Lo up to but not including Hi, which needs 0 <= Lo <= Hi <= the frame
// count. With sums 0, 100, 150 the range 1 to 2 gives 50. While a load has cleared the sums, the
// frames are added one by one.
int64_t TGraphModel::LengthSum(int64_t Lo, int64_t Hi) const {
  if (HasPrefixSums()) return FSums[static_cast<size_t>(Hi)].Length - FSums[static_cast<size_t>(Lo)].Length;
  int64_t sum = 0;
  for (int64_t f = Lo; f < Hi; ++f) sum += FFrames[static_cast<size_t>(f)].Length;
  return sum;
}

int64_t TGraphModel::FilteredSum(int64_t Lo, int64_t Hi) const {
  if (HasPrefixSums())
    return FSums[static_cast<size_t>(Hi)].Filtered - FSums[static_cast<size_t>(Lo)].Filtered;
  int64_t sum = 0;
  for (int64_t f = Lo; f < Hi; ++f) sum += FFrames[static_cast<size_t>(f)].FilteredLength;
  return sum;
}

size_t TGraphModel::MemoryBytes() const {
  return FFrames.capacity() * sizeof(TFrameInfo) + FSums.capacity() * sizeof(TPrefixSum) +
         FRanges.MemoryBytes() + SeriesMemoryBytes();
}

// Brings the index up to date only when someone asks, so many changes in a row cost one build. A
// change of rate alone alters just the window and spares the full build.
const TRangeIndex& TGraphModel::Ranges() const {
  const int32_t window = TRangeIndex::WindowForRate(static_cast<double>(Fps()));
  if (FRangesStale || FRanges.FrameCount() != FrameCount()) {
    FRanges.Build(FFrames, window);
    FRangesStale = false;
  } else if (FRanges.WindowFrames() != window) {
    FRanges.SetWindow(window);
  }
  return FRanges;
}

void TGraphModel::ReservePrefixSums() {
  const size_t count = FFrames.size() + 1;
  // A long file's sums on large pages: they spare most of the faults of fresh memory, and the
  // painter, reading them a column apart, a miss of the address cache at every column.
  if (FSums.capacity() < count) ReserveOnLargePages(FSums, count);
}

void TGraphModel::BuildPrefixSums() {
  StartPrefixSums();
  AppendPrefixSums(0, FrameCount());
}

// For frames rewritten at an unchanged count, as by the smoothing, which the count comparison in
// Ranges can't notice.
void TGraphModel::FramesChangedInPlace() {
  FRangesStale = true;
  FRevision = NextRevision();
}

// Must run before AppendPrefixSums, which continues from the last entry and so needs the zero
// pushed here. Room for all sums is reserved first, so appending doesn't move the memory that
// FinishLoad has handed to its helper thread.
void TGraphModel::StartPrefixSums() {
  FramesChangedInPlace();
  // Each sum is written once, into memory not zeroed before.
  ReservePrefixSums();
  FSums.clear();
  FSums.push_back({0, 0});
}

// Runs must arrive in order and without gaps, since each continues from the last sum stored. 600
// frames in one call go in as 256, 256 and 88.
void TGraphModel::AppendPrefixSums(int32_t First, int32_t End) {
  // Summed in a small buffer of locals and appended a buffer at a time: the loop keeps no
  // pointer of the vector's in memory.
  constexpr int32_t Run = 256;
  std::array<TPrefixSum, Run> run;
  TPrefixSum sum = FSums.back();
  const TFrameInfo* const frames = FFrames.data();
  for (int32_t first = First; first < End; first += Run) {
    const int32_t n = std::min(Run, End - first);
    for (int32_t k = 0; k < n; ++k) {
      sum.Length += frames[first + k].Length;
      sum.Filtered += frames[first + k].FilteredLength;
      run[static_cast<size_t>(k)] = sum;
    }
    FSums.insert(FSums.end(), run.begin(), run.begin() + n);
  }
}

// The sums of a list being replaced would describe the old frames.
void TGraphModel::ClearPrefixSums() {
  FRangesStale = true;
  FRevision = NextRevision();
  // Clearing keeps the vector's capacity, so the next load can reuse the memory if it is large
  // enough.
  FSums.clear();
}
