/*
 * Answers range means of one kept column in constant time, however many frames a painted column
 * spans. LaneAq holds one table per thread, and Build refills it whenever the model's address,
 * revision or frame count differs from the last build.
 */
#include "graph/LaneAq.h"

#include <algorithm>

#include "graph/GraphModel.h"

bool TLaneAq::Matches(const TGraphModel& Model) const {
  return FModel == &Model && FRevision == Model.Revision() && FCount == Model.FrameCount();
}

void TLaneAq::Build(const TGraphModel& Model) {
  FModel = &Model;
  FRevision = Model.Revision();
  FCount = Model.FrameCount();
  FKey.clear();
  FSums.clear();
  FFrames.clear();
  FMin = FMax = 0;
  const TStatsLayout& layout = Model.Layout();
  const TKeptColumn* column = layout.KeptColumn("aq");
  if (!column) column = layout.KeptColumn("q-aq");
  if (!column || column->Kind() != TKeptKind::Hundredths || FCount <= 0) return;
  FKey = column->Key();
  // One entry more than there are frames, so a range is one subtraction. Values 150, none, 250
  // give sums 0, 150, 150, 400 and counts 0, 1, 1, 2, hence a mean of 400 / 2 = 200.
  FSums.assign(static_cast<size_t>(FCount) + 1, 0);
  if (column->TextCount() > 0) FFrames.assign(static_cast<size_t>(FCount) + 1, 0);
  bool first = true;
  for (int32_t f = 0; f < FCount; ++f) {
    const auto i = static_cast<size_t>(f);
    const std::optional<int64_t> value = layout.KeptNumber(*column, f);
    FSums[i + 1] = FSums[i] + value.value_or(0);
    if (!FFrames.empty()) FFrames[i + 1] = FFrames[i] + (value ? 1 : 0);
    if (!value) continue;
    const auto v = static_cast<int32_t>(std::clamp<int64_t>(*value, INT32_MIN, INT32_MAX));
    FMin = first ? v : std::min(FMin, v);
    FMax = first ? v : std::max(FMax, v);
    first = false;
  }
}

std::optional<int64_t> TLaneAq::Mean(int64_t Lo, int64_t Hi) const {
  // Hi and Lo index the sums unchecked, so they must lie within 0 ... FCount.
  if (FSums.empty() || Hi <= Lo) return std::nullopt;
  const int64_t frames =
      FFrames.empty() ? Hi - Lo : FFrames[static_cast<size_t>(Hi)] - FFrames[static_cast<size_t>(Lo)];
  if (frames <= 0) return std::nullopt;
  return (FSums[static_cast<size_t>(Hi)] - FSums[static_cast<size_t>(Lo)]) / frames;
}

const TLaneAq& LaneAq(const TGraphModel& Model) {
  thread_local TLaneAq aq;
  if (!aq.Matches(Model)) aq.Build(Model);
  return aq;
}
