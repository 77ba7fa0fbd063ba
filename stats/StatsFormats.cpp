// Which reader a statistics file goes to. The encoder logs are told by their own signatures;
// everything else goes to the XviD reader, which reads it exactly as it always has.

#include <algorithm>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"
#include "stats/StatsReadAhead.h"
#include "stats/StatsReader.h"

const char* const UnknownStatsFormatMessage =
    "Unknown statistics file format: the formats understood are XviD, x264, x265 and FFmpeg first-pass logs";

const char* StatsFormatName(TStatsFormat Format) {
  switch (Format) {
    case TStatsFormat::X264:
      return "x264";
    case TStatsFormat::X265:
      return "x265";
    case TStatsFormat::FFmpeg:
      return "FFmpeg";
    case TStatsFormat::XviD:
      break;
  }
  return "XviD";
}

namespace {

std::string_view FirstLine(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf == std::string_view::npos ? text : text.substr(0, lf);
}

bool HasToken(std::string_view line, std::string_view token) {
  for (size_t at = line.find(token); at != std::string_view::npos; at = line.find(token, at + 1))
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') return true;
  return false;
}

}  // namespace

std::string_view SkipByteOrderMark(std::string_view Bytes) {
  return Bytes.substr(0, 3) == "\xEF\xBB\xBF" ? Bytes.substr(3) : Bytes;
}

TStatsFormat DetectStatsFormat(std::string_view Head) {
  Head = SkipByteOrderMark(Head);
  const std::string_view first = FirstLine(Head);
  if (first.substr(0, 9) == "#options:") {
    const std::string_view row = FirstLine(Head.substr(std::min(Head.size(), first.size() + 1)));
    if (HasToken(row, "imb:")) return TStatsFormat::X264;
    if (HasToken(row, "icu:")) return TStatsFormat::X265;
    if (!row.empty()) throw EInOutError(106, UnknownStatsFormatMessage);
    return HasToken(first, "input-res=") ? TStatsFormat::X265 : TStatsFormat::X264;
  }
  if (first.substr(0, 3) == "in:" && HasToken(first, "type:") && HasToken(first, "itex:"))
    return TStatsFormat::FFmpeg;
  return TStatsFormat::XviD;
}

namespace {

// The format told by the first bytes; a file of no known format has no frames: nothing of the
// previous file stays.
TStatsFormat FormatOrClear(std::string_view Head, std::vector<TFrameInfo>& frames, TStatsTotals& totals,
                           TStatsLayout& layout) {
  try {
    return DetectStatsFormat(Head.substr(0, StatsFormatProbeBytes));
  } catch (...) {
    frames.clear();
    totals = TStatsTotals{};
    layout = TStatsLayout{};
    throw;
  }
}

// An encoder log parsed as its bytes come: every whole line as soon as it is there, then the
// rest as ReadEncoderLog(TStatsText) reads it.
void ReadEncoderLog(TReadAhead& Read, TStatsFormat Format, std::vector<TFrameInfo>& frames,
                    TStatsTotals& totals, TStatsLayout& layout) {
  TEncoderLogStream log(Format, Read.Size(), frames, totals, layout);
  std::string_view bytes = Read.Wait(StatsFormatProbeBytes);
  size_t from = bytes.size() - SkipByteOrderMark(bytes).size();
  size_t scanned = from;
  TStatsText text;
  for (bool last = false; !last;) {
    last = Read.HelperDone();
    if (last) text = Read.Finish();
    bytes = last ? text.Bytes : Read.Wait(scanned + 1);
    // A Ctrl+Z ends the data, and the read's error after it is none.
    const size_t ctrlZ = bytes.find('\x1a', scanned);
    if (ctrlZ != std::string_view::npos) bytes = bytes.substr(0, ctrlZ);
    const size_t lines = bytes.rfind('\n') + 1;  // 0 when there is no line end
    if (lines > from) log.Feed(bytes.substr(from, lines - from));
    from = std::max(from, lines);
    scanned = bytes.size();
    if (ctrlZ != std::string_view::npos) {
      log.End(bytes.substr(from), {});
      return;
    }
  }
  log.End(bytes.substr(from), text.ReadError);
}

}  // namespace

void ReadStatsFrames(const TStatsText& text, std::vector<TFrameInfo>& frames, TStatsTotals& totals,
                     TStatsLayout& layout) {
  if (text.Bytes.empty() && text.ReadError.Code != 0)
    throw EInOutError(text.ReadError.Code, text.ReadError.Message);
  const TStatsFormat format = FormatOrClear(text.Bytes, frames, totals, layout);
  if (format != TStatsFormat::XviD) {
    ReadEncoderLog(text, format, frames, totals, layout);
    return;
  }
  layout = TStatsLayout{};
  TStatsReader reader;
  reader.Open(text);
  ReadStatsRecords(reader, frames, totals);
}

void ReadStatsFrames(const std::string& fileName, std::vector<TFrameInfo>& frames, TStatsTotals& totals,
                     TStatsLayout& layout) {
  // A log's parse runs beside its read; an XviD file is parsed once it is read.
  TReadAhead read(fileName);
  const std::string_view head = read.Wait(StatsFormatProbeBytes);
  const TStatsFormat format = head.empty() ? TStatsFormat::XviD : FormatOrClear(head, frames, totals, layout);
  if (format == TStatsFormat::XviD)
    ReadStatsFrames(read.Finish(), frames, totals, layout);
  else
    ReadEncoderLog(read, format, frames, totals, layout);
}
