// Encoder logs as any bytes: the format rule and the log reader never crash, and what they
// keep is consistent (frames, totals, the line of every frame). For a log, the same bytes with
// every blank doubled are read by the general rules alone (no row layout can be learned from
// them), and must give the same frames, layout, kept columns (their blanks taken as one) and
// error as the learned reading.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"
#include "tests/stats/FrameFields.h"

namespace {

struct TResult {
  std::vector<TFrameInfo> Frames;
  TStatsTotals Totals;
  TStatsLayout Layout;
  int Code = 0;
  std::string Message;
};

TResult Read(const std::string& bytes) {
  TResult r;
  try {
    ReadStatsFrames(TStatsText{bytes, {}}, r.Frames, r.Totals, r.Layout);
  } catch (const EInOutError& e) {
    r.Code = e.ErrorCode;
    r.Message = e.Message;
  }
  return r;
}

std::string SingleBlanks(std::string text) {
  for (size_t at = text.find("  "); at != std::string::npos; at = text.find("  ", at)) text.erase(at, 1);
  return text;
}

bool SameKept(const TResult& a, const TResult& b) {
  if (a.Layout.Kept.size() != b.Layout.Kept.size()) return false;
  for (size_t c = 0; c < a.Layout.Kept.size(); ++c) {
    const TKeptColumn& x = a.Layout.Kept[c];
    const TKeptColumn& y = b.Layout.Kept[c];
    if (x.Key() != y.Key() || x.Kind() != y.Kind()) return false;
    for (size_t f = 0; f < a.Frames.size() && f < b.Frames.size(); ++f) {
      const auto frame = static_cast<int32_t>(f);
      if (SingleBlanks(a.Layout.KeptText(x, frame)) != SingleBlanks(b.Layout.KeptText(y, frame)))
        return false;
    }
  }
  return true;
}

void Check(const TResult& r, const std::string& bytes) {
  int64_t total = 0;
  int32_t max = 1;
  for (const TFrameInfo& f : r.Frames) {
    total += f.Length;
    if (f.Length > max) max = f.Length;
    if (f.FilteredLength != 0) std::abort();
  }
  if (r.Totals.TotalSize != total || r.Totals.MaxFrameSize != max) std::abort();
  if (!r.Layout.Lines.empty() && r.Layout.Lines.size() != r.Frames.size()) std::abort();
  int64_t lines = 1;
  for (char c : bytes) lines += c == '\n';
  for (size_t i = 0; i < r.Frames.size(); ++i)
    if (r.Layout.LineOfFrame(static_cast<int32_t>(i)) >= lines ||
        r.Layout.LineOfFrame(static_cast<int32_t>(i)) < 0)
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TResult learned = Read(bytes);
  Check(learned, bytes);
  if (learned.Layout.Format == TStatsFormat::XviD) return 0;

  std::string doubled;
  for (char c : bytes) {
    doubled += c;
    if (c == ' ') doubled += ' ';
  }
  const TResult general = Read(doubled);
  if (general.Code != learned.Code || general.Message != learned.Message) std::abort();
  if (!SameFrames(general.Frames, learned.Frames)) std::abort();
  if (general.Layout.Lines != learned.Layout.Lines || general.Layout.FrameRate != learned.Layout.FrameRate ||
      general.Layout.HasInterBlocks != learned.Layout.HasInterBlocks ||
      general.Layout.HasSkippedBlocks != learned.Layout.HasSkippedBlocks || !SameKept(general, learned))
    std::abort();
  return 0;
}
