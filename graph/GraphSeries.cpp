// The series of the graph model: the first built from the frames when asked for, the further
// ones added and removed beside them, and how they are shown.

#include <array>

#include "core/Exceptions.h"
#include "graph/GraphModel.h"

// Serves the graph's series by index: 0 is built from the model's frames on demand, and index n
// above 0 sits at n - 1 in FSeries. Results derived from them are cached and recomputed when a
// revision counter or the index asked for has changed. The methods that change a series or its
// view therefore raise FSeriesRevision before they emit SeriesChanged, so a slot that reads back
// at once gets fresh results.
const TFrameSeries& TGraphModel::Series(int32_t Index) const {
  if (Index < 0 || Index >= SeriesCount())
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  if (Index > 0) return FSeries[static_cast<size_t>(Index - 1)].Series;
  if (FFirstRevision != FRevision || FFirst.FrameCount() != FrameCount() || FFirst.Name() != FFirstName) {
    FFirst = TFrameSeries::FromStats(FFirstName, FFrames, FLayout, FFirstSource);
    // The keyframes are renewed together with the series, so the two can't disagree.
    FFirstKeys = Keyframes(FFirst);
    FFirstRevision = FRevision;
  }
  return FFirst;
}

const std::vector<int32_t>& TGraphModel::FirstKeyframes() const {
  // Called for its side effect: it refreshes FFirstKeys if the frames or the name have changed.
  Series(0);
  return FFirstKeys;
}

// Holds the result for one index only: asking for 1, then 2, then 1 computes three times, and each
// computation overwrites what an earlier returned reference points to. Index 0 has nothing to
// differ from and gives empty marks.
const TSeriesMarks& TGraphModel::Marks(int32_t Index) const {
  const std::array<uint64_t, 3> key{FRevision, FSeriesRevision, static_cast<uint64_t>(Index)};
  if (key != FMarksKey) {
    FMarks = Index > 0 ? MarkDifferences(Series(0), Series(Index), Alignment(Index)) : TSeriesMarks{};
    FMarksKey = key;
  }
  return FMarks;
}

const std::vector<int64_t>& TGraphModel::QuantDiffSums(int32_t Index) const {
  const std::array<uint64_t, 3> key{FRevision, FSeriesRevision, static_cast<uint64_t>(Index)};
  if (key != FQuantDiffKey) {
    FQuantDiffSums =
        Index > 0 ? ::QuantDiffSums(Series(0), Series(Index), Alignment(Index)) : std::vector<int64_t>{};
    FQuantDiffKey = key;
  }
  return FQuantDiffSums;
}

TSeriesAlignment TGraphModel::Alignment(int32_t Index) const {
  return TSeriesAlignment{SeriesOffset(Index), FrameCount(), Series(Index).FrameCount()};
}

void TGraphModel::SetFirstSeries(std::string Name, TSeriesSource Source) {
  if (Name == FFirstName && Source == FFirstSource) return;
  FFirstName = std::move(Name);
  FFirstSource = Source;
  // Series(0) compares the name but not the source, so a change of source alone shows only through
  // this reset.
  FFirstRevision = 0;
  ++FSeriesRevision;
  emit SeriesChanged();
}

int32_t TGraphModel::AddSeries(TFrameSeries Series, int32_t Offset) {
  for (size_t i = 0; i < FSeries.size(); ++i)
    if (FSeries[i].Series.Source() == Series.Source() && FSeries[i].Series.Name() == Series.Name()) {
      // Same source and name: replaced in place, so the other indices stay valid.
      FSeries[i] = TPlacedSeries{std::move(Series), Offset};
      ++FSeriesRevision;
      emit SeriesChanged();
      return static_cast<int32_t>(i) + 1;
    }
  FSeries.push_back(TPlacedSeries{std::move(Series), Offset});
  ++FSeriesRevision;
  emit SeriesChanged();
  return SeriesCount() - 1;
}

void TGraphModel::RemoveSeries(int32_t Index) {
  if (Index < 1 || Index >= SeriesCount()) return;
  // Later series move down by one: after removing 2, the former 3 is 2, and FVbvSeries has to
  // follow.
  FSeries.erase(FSeries.begin() + (Index - 1));
  // The buffer stays with the series it followed, or goes back to the first with it.
  if (FVbvSeries == Index)
    FVbvSeries = 0;
  else if (FVbvSeries > Index)
    --FVbvSeries;
  ++FSeriesRevision;
  emit SeriesChanged();
}

int32_t TGraphModel::FindSeries(TSeriesSource Source) const {
  for (size_t i = 0; i < FSeries.size(); ++i)
    if (FSeries[i].Series.Source() == Source) return static_cast<int32_t>(i) + 1;
  // Not 0, which is the first series' index; that one isn't searched here.
  return -1;
}

void TGraphModel::SetSeriesOffset(int32_t Index, int32_t Offset) {
  if (Index < 1 || Index >= SeriesCount() || FSeries[static_cast<size_t>(Index - 1)].Offset == Offset) return;
  FSeries[static_cast<size_t>(Index - 1)].Offset = Offset;
  ++FSeriesRevision;
  emit SeriesChanged();
}

void TGraphModel::SetSeriesView(TSeriesView View, TAggregation Aggregation, int32_t Compared) {
  if (View == FSeriesView && Aggregation == FAggregation && Compared == FCompared) return;
  FSeriesView = View;
  FAggregation = Aggregation;
  FCompared = Compared;
  ++FSeriesRevision;
  emit SeriesChanged();
}

size_t TGraphModel::SeriesMemoryBytes() const {
  // Counts capacity, not size, as vectors keep their allocation when they shrink.
  size_t bytes = FFirst.MemoryBytes() + FFirstKeys.capacity() * sizeof(int32_t) +
                 (FMarks.ClassDiffers.capacity() + FMarks.KeyMoved.capacity() + FMarks.LowConfidence.capacity()) *
                     sizeof(int32_t) +
                 FQuantDiffSums.capacity() * sizeof(int64_t);
  for (const TPlacedSeries& placed : FSeries) bytes += placed.Series.MemoryBytes();
  return bytes;
}
