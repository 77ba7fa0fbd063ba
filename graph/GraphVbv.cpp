// The buffer view of the graph model: the cap in use, the series it follows and its trace; and
// the cap of the graph options.

#include <cmath>

#include "graph/GraphModel.h"
#include "graph/VbvOptions.h"

// A cap needs a finite rate and size, both above zero; otherwise there is none. An initial fill
// outside the range above 0 up to the size is replaced by nine tenths of the size: with a size of
// 2000, an initial 0 or 2500 becomes 1800, while 500 stays.
std::optional<TVbvSettings> VbvOfOptions(const TGraphColors& Colors) {
  const auto rate = static_cast<double>(Colors.VbvMaxKbps), size = static_cast<double>(Colors.VbvBufferKbits);
  if (!(rate > 0 && size > 0 && std::isfinite(rate) && std::isfinite(size))) return std::nullopt;
  const auto initial = static_cast<double>(Colors.VbvInitialKbits);
  return TVbvSettings{rate, size, initial > 0 && initial <= size ? initial : 0.9 * size};
}

void TGraphModel::SetVbvFallback(const std::optional<TVbvSettings>& Settings) {
  // The first comparison keeps the dereferences below in bounds: they are reached only when both
  // sides hold a value.
  const bool same = Settings.has_value() == FVbvFallback.has_value() &&
                    (!Settings || (Settings->MaxKbps == FVbvFallback->MaxKbps &&
                                   Settings->BufferKbits == FVbvFallback->BufferKbits &&
                                   Settings->InitialKbits == FVbvFallback->InitialKbits));
  if (same) return;
  FVbvFallback = Settings;
  // The counter is part of the trace's cache key, so it must step with each change to what the
  // trace is computed from.
  ++FVbvChange;
  // Shown only where the log states no cap of its own.
  if (!FVbv) emit SeriesChanged();
}

void TGraphModel::SetVbvSeries(int32_t Index) {
  // An index outside the further series falls back to 0, the first series.
  Index = Index > 0 && Index < SeriesCount() ? Index : 0;
  if (Index == VbvSeries() && Index == FVbvSeries) return;
  FVbvSeries = Index;
  ++FVbvChange;
  emit SeriesChanged();
}

void TGraphModel::SetFirstCodingOrder(std::vector<int32_t> Order) {
  FFirstOrder = KeptCodingOrder(std::move(Order), FFrames.size());
  ++FVbvChange;
  // Without a cap there is no trace to redraw, so the new order is only kept for later.
  if (Vbv()) emit SeriesChanged();
}

// Computes the trace on demand and keeps it until the key, the rate or the frame count differs.
// The pointer is to the one cached trace, so a later call may overwrite what it shows.
const TVbvTrace* TGraphModel::VbvTrace() const {
  const std::optional<TVbvSettings> settings = Vbv();
  if (!settings) return nullptr;
  const Extended fps = Fps();
  const int32_t followed = VbvSeries();
  const std::array<uint64_t, 3> key{FRevision, followed > 0 ? FSeriesRevision : 0, FVbvChange};
  const size_t count = static_cast<size_t>(followed > 0 ? Series(followed).FrameCount() : FrameCount());
  if (key != FVbvKey || FVbvFps != fps || FVbvTrace.FillKbits.size() != count) {
    // The order set from outside is used only when it has one entry per frame; otherwise the order
    // is derived from the layout.
    FVbvTrace = followed > 0
                    ? TraceVbv(Series(followed), *settings, static_cast<double>(fps))
                    : TraceVbv(FFrames,
                               FFirstOrder.size() == FFrames.size() ? FFirstOrder
                                                                    : CodingOrder(FLayout, FrameCount()),
                               *settings, static_cast<double>(fps));
    FVbvKey = key;
    FVbvFps = fps;
  }
  return &FVbvTrace;
}

std::optional<float> TGraphModel::VbvFill(int32_t Frame) const {
  const TVbvTrace* trace = VbvTrace();
  if (!trace || Frame < 0 || Frame >= FrameCount()) return std::nullopt;
  // From the axis number to the series' own: with an offset of 100, frame 130 reads entry 30 and
  // frame 90 has none.
  const int64_t k = static_cast<int64_t>(Frame) - SeriesOffset(VbvSeries());
  if (k < 0 || k >= static_cast<int64_t>(trace->FillKbits.size())) return std::nullopt;
  return trace->FillKbits[static_cast<size_t>(k)];
}

std::optional<TLowestFill> TGraphModel::VbvLowest(int32_t First, int32_t Last) const {
  const TVbvTrace* trace = VbvTrace();
  if (!trace) return std::nullopt;
  const int32_t followed = VbvSeries();
  if (followed == 0) return LowestFill(*trace, FFrames, First, Last);
  // The further series' frames on the axis range, by its own numbers, and back.
  const int64_t offset = SeriesOffset(followed);
  // With an offset of 100, axis frames 50 to 180 become -50 to 80 and are then cut to 0 to 80; a
  // lowest fill found at 30 is returned as frame 130.
  const int64_t first = std::max<int64_t>(First, 0) - offset;
  const int64_t last = std::min<int64_t>(Last, FrameCount() - 1) - offset;
  if (last < 0 || first >= Series(followed).FrameCount()) return std::nullopt;
  std::optional<TLowestFill> lowest =
      LowestFill(*trace, Series(followed), static_cast<int32_t>(std::max<int64_t>(first, 0)),
                 static_cast<int32_t>(std::min<int64_t>(last, Series(followed).FrameCount() - 1)));
  if (lowest) lowest->Frame = static_cast<int32_t>(lowest->Frame + offset);
  return lowest;
}
