// Encoder logs as any bytes, read whole and streamed: fed to the streamed reader a few lines at
// a time (as many as the first byte says), the log must give the whole read's frames in display
// order (FFmpeg's inter blocks aside, which need the whole file), its rate and block layout, and
// its error, or say that it needs the whole read.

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
  TStatsLayout Layout;
  int Code = 0;
  std::string Message;
};

TResult Whole(const std::string& bytes, TStatsFormat format) {
  TResult r;
  TStatsTotals totals;
  try {
    ReadEncoderLog(bytes, format, r.Frames, totals, r.Layout);
  } catch (const EInOutError& e) {
    r.Code = e.ErrorCode;
    r.Message = e.Message;
  }
  return r;
}

// False when the log needs the whole read.
bool Streamed(std::string_view bytes, TStatsFormat format, size_t linesAtOnce, TResult& r) {
  bytes = SkipByteOrderMark(bytes);
  bytes = bytes.substr(0, bytes.find('\x1a'));
  TEncoderLogStream log(format, false);
  const auto take = [&] {
    r.Frames.insert(r.Frames.end(), log.Ready().begin(), log.Ready().end());
    log.Release();
  };
  try {
    size_t from = 0;
    const size_t lines = bytes.rfind('\n') + 1;
    while (from < lines) {
      size_t to = from;
      for (size_t n = 0; n < linesAtOnce && to < lines; ++n) to = bytes.find('\n', to) + 1;
      log.Feed(bytes.substr(from, to - from));
      take();
      from = to;
    }
    log.End(bytes.substr(lines), {});
    take();
  } catch (const ELogBeyondWindow&) {
    return false;
  } catch (const EInOutError& e) {
    r.Code = e.ErrorCode;
    r.Message = e.Message;
  }
  r.Layout = log.Layout();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TStatsFormat format;
  try {
    format = DetectStatsFormat(bytes.substr(0, StatsFormatProbeBytes));
  } catch (const EInOutError&) {
    return 0;
  }
  if (format == TStatsFormat::XviD) return 0;
  const TResult whole = Whole(bytes, format);
  TResult streamed;
  if (!Streamed(bytes, format, 1 + data[0] % 8, streamed)) return 0;
  if (streamed.Code != whole.Code || streamed.Message != whole.Message) std::abort();
  // The frames handed on before an error are those the whole read keeps, or fewer.
  if (streamed.Frames.size() > whole.Frames.size() ||
      (whole.Code == 0 && streamed.Frames.size() != whole.Frames.size()))
    std::abort();
  for (size_t i = 0; i < streamed.Frames.size(); ++i) {
    TFrameInfo a = streamed.Frames[i], b = whole.Frames[i];
    if (format == TStatsFormat::FFmpeg) a.MBlocks = b.MBlocks = 0;
    if (FrameFields(a) != FrameFields(b)) std::abort();
  }
  if (whole.Code == 0 && (streamed.Layout.FrameRate != whole.Layout.FrameRate ||
                          streamed.Layout.HasSkippedBlocks != whole.Layout.HasSkippedBlocks))
    std::abort();
  return 0;
}
