#pragma once
// The graph's data without any widget: the frames of a statistics file and what the load
// derives from them (totals, maximum, average, threshold, smoothed sizes), prefix sums of the
// sizes and smoothed sizes so that the mean of any run of frames costs two subtractions, the
// frame rate, and the cursor, the selection and the zoom. Every change of a value is one
// signal carrying the new value; setting a value it already holds emits nothing.

#include <QObject>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Busy.h"
#include "core/Numbers.h"
#include "settings/SettingsSchema.h"
#include "stats/BufferModel.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameInfo.h"
#include "stats/RangeReport.h"
#include "stats/RangeStats.h"
#include "stats/SeriesCompare.h"

struct TStatsText;

class TGraphModel : public QObject {
  Q_OBJECT
public:
  explicit TGraphModel(QObject* Parent = nullptr);

  // Frame list.
  int32_t FrameCount() const { return static_cast<int32_t>(FFrames.size()); }
  int32_t LastFrame() const { return FrameCount() - 1; }
  // EListError "List index out of bounds (%d)" outside 0 ... LastFrame.
  const TFrameInfo& Frame(int32_t Index) const;
  const std::vector<TFrameInfo>& Frames() const { return FFrames; }
  // Appends a record (its sizes join the prefix sums); refused while a load runs.
  void AddFrame(const TFrameInfo& Info);
  // Replaces the frames and their derived totals, as a load leaves them, without a load.
  void Assign(std::vector<TFrameInfo> Frames, int32_t MaxFrameSize, int64_t TotalSize, int32_t AverageSize);
  // Keeps the first Count frames only, the derived values as they are.
  void Truncate(int32_t Count);

  // Reads the statistics file into the model: records and totals, the average and the
  // default threshold, then the smoothed sizes with Progress (0 ... 99, then 100), then the
  // prefix sums. A line that fails keeps the records before it, with totals that cover
  // exactly those, and raises its error. A load asked for while one runs is refused.
  void LoadStats(const std::string& FileName, const std::function<void(int)>& Progress);
  // The same from the bytes of one read of the file, with the read's error after them.
  void LoadStats(const TStatsText& Text, const std::function<void(int)>& Progress);
  // Frames that no statistics file holds (a video's own, as the first series), loaded as a
  // file's are: totals, average, threshold, smoothed sizes, prefix sums; the layout of a file
  // without header lines or block counts.
  void LoadFrames(std::vector<TFrameInfo> Frames, const std::function<void(int)>& Progress);

  // Derived values.
  int32_t MaxFrameSize() const { return FMaxFrameSize; }
  int64_t TotalSize() const { return FTotalSize; }
  int32_t AverageSize() const { return FAverageSize; }
  void SetAverageSize(int32_t Value);
  int32_t Threshold() const { return FThreshold; }
  void SetThreshold(int32_t Value);
  // The rate the bitrate figures use: the one the file shown states (an x264 or x265 log),
  // else the open video's, else the stored rate; the stored rate alone once the user has set
  // one for the file shown (OverrideFps).
  Extended Fps() const;
  // Where Fps() comes from: the log, the video, or the settings (the stored rate, the user's too).
  TRateSource FpsSource() const;
  // The stored rate, kept in the settings.
  Extended StoredFps() const { return FFps; }
  void SetFps(Extended Value);
  // The rate of the open video; 0 when none is open.
  void SetVideoFps(Extended Value);
  // The user's rate for the file shown: stored, and used until the next load.
  void OverrideFps(Extended Value);

  // What the file shown tells beyond its records: its format, its header lines, the file line
  // of every frame, the rate it states.
  const TStatsLayout& Layout() const { return FLayout; }
  // The rate cap the buffer view uses: the one the file shown states on its options line, else
  // the one the options give (SetVbvFallback); nothing when neither gives one (the view is
  // then off and nothing of it is computed).
  std::optional<TVbvSettings> Vbv() const { return FVbv ? FVbv : FVbvFallback; }
  // The cap the file's options line states, which wins over the options'.
  const std::optional<TVbvSettings>& LogVbv() const { return FVbv; }
  // The options' cap, for files whose line states none.
  void SetVbvFallback(const std::optional<TVbvSettings>& Settings);
  // The series the buffer follows: the one chosen, the first while that one is not shown.
  int32_t VbvSeries() const { return FVbvSeries < SeriesCount() ? FVbvSeries : 0; }
  void SetVbvSeries(int32_t Index);
  // The order in which the first series' frames were coded where its rows do not tell it (a
  // video's frames in the order of their packets), until the next load; one that does not hold
  // each frame once is not taken.
  void SetFirstCodingOrder(std::vector<int32_t> Order);
  // The buffer over that series' frames under Vbv() at the rate in use, by the series' own
  // frame numbers (frame k of a further series stands at frame k + its offset), frames leaving
  // in its coding order: the file's for the first series, a further one's own, display order
  // where it has none. Computed on first use after the frames, the series, the cap or the rate
  // changed. Null when off.
  const TVbvTrace* VbvTrace() const;
  // The fill before the followed series' frame at frame Frame of the axis; nothing where the
  // view is off or that series has no frame there.
  std::optional<float> VbvFill(int32_t Frame) const;
  // The lowest fill after a frame's bits left over the followed series' frames at frames
  // First ... Last of the axis, with its frame on the axis.
  std::optional<TLowestFill> VbvLowest(int32_t First, int32_t Last) const;

  // Sums of Length and FilteredLength over frames Lo ... Hi - 1 (0 <= Lo <= Hi <= FrameCount),
  // from the prefix sums when they cover the frames, from the records otherwise (while a load
  // smooths them, or after the list was cut short).
  int64_t LengthSum(int64_t Lo, int64_t Hi) const;
  int64_t FilteredSum(int64_t Lo, int64_t Hi) const;
  bool HasPrefixSums() const { return FSums.size() == FFrames.size() + 1; }
  // A number that changes whenever the frames may have changed, unique across models, so that
  // what a painter derives from the frames can be kept until it does.
  uint64_t Revision() const { return FRevision; }
  // Bytes held for the frames, their prefix sums and the range index.
  size_t MemoryBytes() const;

  // What any range of the frames holds (classes, keyframes, the peak one-second window at the
  // model's rate), summarised once per change of the frames and answered in well under a
  // millisecond; brought up to date on first use after a change.
  const TRangeIndex& Ranges() const;

  // Series on the frame axis. Series 0 is the frames above (the statistics file, or a video's
  // own frames shown as the first series), as a series built when first asked for after a
  // change; series 1 ... SeriesCount() - 1 are further series, each with the offset that places
  // it (its frame k at frame k + offset), added and removed without touching the frames.
  int32_t SeriesCount() const { return 1 + static_cast<int32_t>(FSeries.size()); }
  // Index must lie in 0 ... SeriesCount() - 1.
  const TFrameSeries& Series(int32_t Index) const;
  int32_t SeriesOffset(int32_t Index) const {
    return Index <= 0 ? 0 : FSeries[static_cast<size_t>(Index - 1)].Offset;
  }
  TSeriesAlignment Alignment(int32_t Index) const;
  // The name and source of series 0, kept until the next call (a load leaves them).
  void SetFirstSeries(std::string Name, TSeriesSource Source);
  // Adds a further series; a series of the same source and name is replaced in its place.
  // Returns its index.
  int32_t AddSeries(TFrameSeries Series, int32_t Offset = 0);
  void RemoveSeries(int32_t Index);
  // The first further series from Source, -1 when there is none.
  int32_t FindSeries(TSeriesSource Source) const;
  void SetSeriesOffset(int32_t Index, int32_t Offset);
  // How the further series are shown against series 0: which one (1 when there is one), the
  // view and the aggregation of the bars.
  enum class TSeriesView : uint8_t { Overlay, Difference, Ratio, QuantDifference };
  TSeriesView SeriesView() const { return FSeriesView; }
  TAggregation Aggregation() const { return FAggregation; }
  int32_t ComparedSeries() const { return FSeries.empty() ? 0 : std::clamp(FCompared, 1, SeriesCount() - 1); }
  void SetSeriesView(TSeriesView View, TAggregation Aggregation, int32_t Compared);
  // The frames where series Index and series 0 differ in class or keyframe, kept until either
  // changes.
  const TSeriesMarks& Marks(int32_t Index) const;
  // Prefix sums of series Index's quantizer less series 0's over the frames of series 0
  // (QuantDiffSums), built when first asked for after either changes.
  const std::vector<int64_t>& QuantDiffSums(int32_t Index) const;
  // A's keyframes (of series 0), ascending, for the interval aggregation.
  const std::vector<int32_t>& FirstKeyframes() const;

  // Cursor, selection, zoom. The model stores what it is given; the window clamps.
  int32_t Cursor() const { return FCursor; }
  void SetCursor(int32_t Frame);
  int32_t SelStart() const { return FSelStart; }
  int32_t SelEnd() const { return FSelEnd; }
  void SetSelection(int32_t Start, int32_t End);
  // The frames of the selection (end exclusive, in either order) as First ... Last; false, and
  // nothing set, when the selection is empty.
  bool SelectedFrames(int32_t& First, int32_t& Last) const;
  int32_t Zoom() const { return FZoom; }
  // At least 1.
  void SetZoom(int32_t Zoom);

signals:
  // A load has read its records and knows the file's totals (before smoothing).
  void TotalsChanged(int64_t TotalSize, int32_t FrameCount);
  // The frame list was replaced or cut short; after a load, once the smoothed sizes are in.
  void FramesChanged(int32_t FrameCount);
  void ThresholdChanged(int32_t Threshold);
  void AverageSizeChanged(int32_t AverageSize);
  void FpsChanged(Extended Fps);
  void CursorChanged(int32_t Cursor);
  void SelectionChanged(int32_t SelStart, int32_t SelEnd);
  void ZoomChanged(int32_t Zoom);
  // A series was added, removed or moved, or the way they are shown changed.
  void SeriesChanged();

private:
  void BuildPrefixSums();
  // Room for the sums of the frames, without writing it.
  void ReservePrefixSums();
  // The sums of no frame, then of frames First ... End - 1 following those summed (the sums are
  // present once they reach the last frame).
  void StartPrefixSums();
  void AppendPrefixSums(int32_t First, int32_t End);
  // The frames changed where they are (their smoothed sizes set): what was derived from them is
  // out of date.
  void FramesChangedInPlace();
  // Runs Change and signals the rate in use if it or where it comes from changed.
  template <class TChange>
  void ChangeFps(TChange&& Change);
  void ClearPrefixSums();
  void FinishLoad(const std::function<void(int)>& Progress);
  size_t SeriesMemoryBytes() const;

  std::vector<TFrameInfo> FFrames;
  // FSums[i]: Length and FilteredLength of frames 0 ... i - 1 summed, side by side.
  struct TPrefixSum {
    int64_t Length;
    int64_t Filtered;
  };
  std::vector<TPrefixSum> FSums;
  int32_t FMaxFrameSize = 1;
  int64_t FTotalSize = 0;
  int32_t FAverageSize = 0;
  int32_t FThreshold = 0;
  Extended FFps = Settings::Fps.Default;
  Extended FVideoFps = 0;
  bool FFpsOverridden = false;
  TStatsLayout FLayout;
  std::optional<TVbvSettings> FVbv;
  std::optional<TVbvSettings> FVbvFallback;
  int32_t FVbvSeries = 0;
  std::vector<int32_t> FFirstOrder;  // empty: the rows' order
  uint64_t FVbvChange = 0;           // counts changes of the fallback and of the series followed
  mutable TVbvTrace FVbvTrace;
  // The frames' revision, the series' revision and change count, and the rate the trace is of.
  mutable std::array<uint64_t, 3> FVbvKey{};
  mutable Extended FVbvFps = 0;
  int32_t FCursor = 0;
  int32_t FSelStart = 0;
  int32_t FSelEnd = 0;
  int32_t FZoom = 1;
  mutable TRangeIndex FRanges;
  mutable bool FRangesStale = true;
  uint64_t FRevision = 0;

  struct TPlacedSeries {
    TFrameSeries Series;
    int32_t Offset = 0;
  };
  std::vector<TPlacedSeries> FSeries;
  std::string FFirstName;
  TSeriesSource FFirstSource = TSeriesSource::Statistics;
  mutable TFrameSeries FFirst;
  mutable std::vector<int32_t> FFirstKeys;
  mutable uint64_t FFirstRevision = 0;
  mutable TSeriesMarks FMarks;
  mutable std::array<uint64_t, 3> FMarksKey{};
  mutable std::vector<int64_t> FQuantDiffSums;
  mutable std::array<uint64_t, 3> FQuantDiffKey{};  // the revision, series change and index the marks are of
  uint64_t FSeriesRevision = 1;
  TSeriesView FSeriesView = TSeriesView::Overlay;
  TAggregation FAggregation = TAggregation::Frame;
  int32_t FCompared = 1;
};

template <class TChange>
inline void TGraphModel::ChangeFps(TChange&& Change) {
  const Extended before = Fps();
  const TRateSource sourceBefore = FpsSource();
  Change();
  const Extended after = Fps();
  // Bitwise: a NaN is a change from a number, and from another NaN nothing.
  if ((after == before || (after != after && before != before)) && FpsSource() == sourceBefore) return;
  emit FpsChanged(after);
}
