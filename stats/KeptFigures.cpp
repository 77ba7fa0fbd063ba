/*
 * Sums up each kept column of a log over a range of frames. KeptFigures makes one figure per
 * column and feeds it the frames in ascending order through AddFrame, which fills only the fields
 * of that column's kind; Mean then turns the sums into averages on request.
 */
#include "stats/KeptFigures.h"

#include <algorithm>

std::optional<double> TKeptFigure::Mean(TFrameClass Class) const {
  const size_t k = static_cast<size_t>(Class);
  if (Count[k] == 0) return std::nullopt;
  // Sums are in hundredths: 1707 and 1708 give 3415 / 2 / 100 = 17.075.
  return static_cast<double>(Sum[k]) / static_cast<double>(Count[k]) / 100;
}

namespace {

void AddFrame(TKeptFigure& figure, const TStatsLayout& layout, const TFrameInfo& info, int32_t frame) {
  const TKeptColumn& column = *figure.Column;
  switch (column.Kind()) {
    case TKeptKind::Hundredths:
      if (const std::optional<int64_t> value = layout.KeptNumber(column, frame)) {
        const size_t k = static_cast<size_t>(FrameClassOf(info.FrameType));
        ++figure.Count[k];
        figure.Sum[k] += *value;
        figure.Moved += column.Key() == "q-noVbv" && *value != info.QuantHundredths;
      }
      break;
    case TKeptKind::Flag:
      // A value without a number compares unequal to 1 and is not counted.
      if (layout.KeptNumber(column, frame) == 1) {
        if (figure.Set++ == 0) figure.FirstSet = frame;
      }
      break;
    case TKeptKind::Order:
      if (const std::optional<int64_t> out = layout.KeptNumber(column, frame)) {
        // Frame 8 with an out of 5 is 3 ahead. On a tie the earlier frame stays.
        if (!figure.MostAhead || frame - *out > *figure.MostAhead) {
          figure.MostAhead = frame - *out;
          figure.MostAheadFrame = frame;
        }
      }
      break;
    case TKeptKind::Counts: {
      const std::vector<int64_t> counts = column.Counts(frame);
      // Lists may differ in length: "10 4" and "6 1 2" sum to 16, 5, 2.
      if (figure.CountSums.size() < counts.size()) figure.CountSums.resize(counts.size());
      for (size_t i = 0; i < counts.size(); ++i) figure.CountSums[i] += counts[i];
      break;
    }
  }
}

}  // namespace

std::vector<TKeptFigure> KeptFigures(const TStatsLayout& Layout, const std::vector<TFrameInfo>& Frames,
                                     int32_t First, int32_t Last) {
  std::vector<TKeptFigure> figures;
  First = std::max(First, 0);
  Last = std::min(Last, static_cast<int32_t>(Frames.size()) - 1);
  for (const TKeptColumn& column : Layout.Kept) {
    TKeptFigure figure;
    // The figure points into Layout.Kept, so the layout must outlive it.
    figure.Column = &column;
    for (int32_t f = First; f <= Last; ++f) AddFrame(figure, Layout, Frames[static_cast<size_t>(f)], f);
    figures.push_back(std::move(figure));
  }
  return figures;
}
