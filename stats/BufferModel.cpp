/*
 * Models a decoder buffer that fills at a capped rate and loses each frame's bits as the frame
 * leaves. The settings come from a log's options or from typed text, and the leaving order from
 * the log's row layout. Both TraceVbv overloads hand their sizes to one template, which feeds a
 * TVbvFold in that order and files each fill under the frame's display number. LowestFill then
 * searches a display range of the finished trace, and needs the same frame sizes the trace was
 * made from.
 */
#include "stats/BufferModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "stats/FrameSeries.h"
#include "stats/LogOptions.h"
#include "stats/RangeReport.h"

namespace {

// The finite check matters for typed text, as from_chars accepts "inf" as a number.
bool Positive(double Value) { return std::isfinite(Value) && Value > 0; }

// The buffer over Count frames whose sizes in bytes Bytes(f) gives by display number.
template <class TBytes>
TVbvTrace Trace(size_t Count, const TBytes& Bytes, const std::vector<int32_t>& Order,
                const TVbvSettings& Settings, double Fps) {
  TVbvTrace trace;
  trace.FillKbits.assign(Count, 0.0f);
  // Written as a negation so that NaN stops here too. The trace then holds zero fills and no
  // lowest frame.
  if (!(Fps > 0)) return trace;
  TVbvFold fold(Settings, Fps);
  for (const int32_t f : Order) {
    if (f < 0 || static_cast<size_t>(f) >= Count) continue;
    trace.FillKbits[static_cast<size_t>(f)] = fold.Add(f, Bytes(static_cast<size_t>(f)));
  }
  // The fold keeps totals but no fills of its own, so the fills are set aside while its result
  // replaces the trace, then put back.
  std::vector<float> fill = std::move(trace.FillKbits);
  trace = fold.Result();
  trace.FillKbits = std::move(fill);
  return trace;
}

template <class TBytes>
std::optional<TLowestFill> Lowest(const TVbvTrace& Trace, size_t Count, const TBytes& Bytes, int32_t First,
                                  int32_t Last) {
  First = std::max(First, 0);
  // Bounded by both the sizes and the trace, since the loop indexes both. With either empty, Last
  // becomes -1 and the range is empty.
  Last = std::min<int32_t>(Last, static_cast<int32_t>(std::min(Count, Trace.FillKbits.size())) - 1);
  if (Last < First) return std::nullopt;
  TLowestFill lowest{0, -1};
  for (int32_t f = First; f <= Last; ++f) {
    const double after = Trace.FillKbits[static_cast<size_t>(f)] - Bytes(static_cast<size_t>(f)) * 8.0 / 1000;
    // The first frame is taken whatever its value. After it only a strictly lower fill wins, so a
    // tie keeps the earliest display frame.
    if (lowest.Frame < 0 || after < lowest.Kbits) lowest = {after, f};
  }
  return lowest;
}

}  // namespace

std::optional<TVbvSettings> VbvFromOptions(const TLogOptions& Options) {
  const double rate = Options.Number({"vbv_maxrate", "vbv-maxrate"}).value_or(0);
  const double size = Options.Number({"vbv_bufsize", "vbv-bufsize"}).value_or(0);
  if (!Positive(rate) || !Positive(size)) return std::nullopt;
  double initial = Options.Number({"vbv_init", "vbv-init"}).value_or(0.9);
  if (!(initial > 0)) initial = 0.9;
  // For a buffer of 2000 kbits, an initial value of 0.9 gives 1800, 1500 stays 1500, and 3000 is
  // cut to 2000.
  return TVbvSettings{rate, size, std::min(size, initial <= 1 ? initial * size : initial)};
}

std::optional<TVbvSettings> ParseVbv(std::string_view Text) {
  double values[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    const size_t colon = Text.find(':');
    const std::string_view part = Text.substr(0, colon);
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The number must use up its whole part, so "5000k" is refused, as is the empty part that a
    // trailing colon leaves.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || !Positive(value))
      return std::nullopt;
    values[count++] = value;
    if (colon == std::string_view::npos) break;
    Text.remove_prefix(colon + 1);
    // A colon after the third value means a fourth part, even an empty one, and refuses the text.
    if (count == 3) return std::nullopt;
  }
  if (count < 2) return std::nullopt;
  // "5000:10000" starts at 9000 kbits. A stated fill above the buffer is refused here, whereas
  // VbvFromOptions cuts it down.
  const double initial = count == 3 ? values[2] : 0.9 * values[1];
  if (initial > values[1]) return std::nullopt;
  return TVbvSettings{values[0], values[1], initial};
}

std::vector<int32_t> CodingOrder(const TStatsLayout& Layout, int32_t FrameCount) {
  std::vector<int32_t> order(static_cast<size_t>(std::max(0, FrameCount)));
  std::iota(order.begin(), order.end(), 0);
  if (!Layout.Lines.empty() && Layout.Lines.size() >= order.size())
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return Layout.Lines[static_cast<size_t>(a)] < Layout.Lines[static_cast<size_t>(b)];
    });
  return order;
}

// The refill is worked out per frame, so Fps must not be zero; Trace checks this before it builds
// a fold. 5000 kbps at 25 fps adds 200 kbits a frame.
TVbvFold::TVbvFold(const TVbvSettings& Settings, double Fps)
    : FPerFrame(Settings.MaxKbps / Fps), FBufferKbits(Settings.BufferKbits), FFill(Settings.InitialKbits) {}

float TVbvFold::Add(int32_t Frame, int32_t Length) {
  const double kbits = Length * 8.0 / 1000;
  const double before = FFill;
  const double after = FFill - kbits;
  // With 300 kbits in the buffer, a frame of 50000 bytes takes 400 and leaves -100, a deficit of
  // 12500 bytes.
  if (after < 0) {
    if (FResult.FirstUnderflow < 0) {
      FResult.FirstUnderflow = Frame;
      FResult.FirstDeficitBytes = -after * 1000 / 8;
    }
    ++FResult.Underflows;
  }
  if (FResult.LowestFrame < 0 || after < FResult.LowestKbits) {
    FResult.LowestKbits = after;
    FResult.LowestFrame = Frame;
  }
  // Only the top is capped. A negative fill carries over, so after -100 and a refill of 200 the
  // next frame finds 100, and one large frame can make later ones underflow as well.
  FFill = std::min(FBufferKbits, after + FPerFrame);
  return static_cast<float>(before);
}

std::vector<int32_t> KeptCodingOrder(std::vector<int32_t> Order, size_t Count) {
  if (Order.size() != Count) return {};
  std::vector<bool> seen(Count);
  bool display = true;
  for (size_t i = 0; i < Count; ++i) {
    const int32_t f = Order[i];
    // Equal size, numbers in range and no repeats together prove that each frame appears exactly
    // once.
    if (f < 0 || static_cast<size_t>(f) >= Count || seen[static_cast<size_t>(f)]) return {};
    seen[static_cast<size_t>(f)] = true;
    display = display && static_cast<size_t>(f) == i;
  }
  return display ? std::vector<int32_t>{} : Order;
}

TVbvTrace TraceVbv(const std::vector<TFrameInfo>& Frames, const std::vector<int32_t>& Order,
                   const TVbvSettings& Settings, double Fps) {
  return Trace(
      Frames.size(), [&](size_t f) { return Frames[f].Length; }, Order, Settings, Fps);
}

TVbvTrace TraceVbv(const TFrameSeries& Series, const TVbvSettings& Settings, double Fps) {
  const std::vector<TSeriesFrame>& frames = Series.Frames();
  std::vector<int32_t> display;
  // An empty coding order stands for display order, the same convention KeptCodingOrder returns,
  // so the plain sequence is built here.
  if (Series.CodingOrder().empty()) {
    display.resize(frames.size());
    std::iota(display.begin(), display.end(), 0);
  }
  return Trace(
      frames.size(), [&](size_t f) { return frames[f].Size; },
      Series.CodingOrder().empty() ? display : Series.CodingOrder(), Settings, Fps);
}

std::optional<TLowestFill> LowestFill(const TVbvTrace& Trace, const std::vector<TFrameInfo>& Frames,
                                      int32_t First, int32_t Last) {
  return Lowest(
      Trace, Frames.size(), [&](size_t f) { return Frames[f].Length; }, First, Last);
}

std::optional<TLowestFill> LowestFill(const TVbvTrace& Trace, const TFrameSeries& Series, int32_t First,
                                      int32_t Last) {
  const std::vector<TSeriesFrame>& frames = Series.Frames();
  return Lowest(
      Trace, frames.size(), [&](size_t f) { return frames[f].Size; }, First, Last);
}

std::string VbvText(const TVbvSettings& Settings) {
  return Fixed(Settings.MaxKbps, 0) + ":" + Fixed(Settings.BufferKbits, 0) + ":" +
         Fixed(Settings.InitialKbits, 0);
}
