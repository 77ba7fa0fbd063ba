/*
 * Turns a file's frame list into one row per keyframe interval and writes such rows as CSV. A
 * single forward pass sums each row until the next keyframe closes it, going past the end of the
 * range where the last interval does. The rows of a range can also be cut out of the whole file's
 * rows by binary search, which relies on their ascending starts.
 */
#include "stats/GopTable.h"

#include <algorithm>
#include <string>

#include "stats/RangeReport.h"

const char* const GopCsvHeader = "start,frames,seconds,bytes,kbps,i,p,b,mean_quantizer";

std::vector<TGopRow> KeyframeIntervals(const std::vector<TFrameInfo>& Frames, int32_t First, int32_t Last) {
  std::vector<TGopRow> rows;
  const int32_t count = static_cast<int32_t>(Frames.size());
  First = std::max(First, 0);
  Last = std::min(Last, count - 1);
  if (Last < First) return rows;
  // The interval holding First starts in the range only where First is a keyframe or the file's
  // first frame; otherwise the table starts at the next keyframe.
  int32_t start = First;
  if (First > 0 && !IsKeyframe(Frames[static_cast<size_t>(First)].FrameType)) {
    while (start <= Last && !IsKeyframe(Frames[static_cast<size_t>(start)].FrameType)) ++start;
  }
  if (start > Last) return rows;
  // One pass, each frame's class looked up once: a keyframe closes the row before it.
  TGopRow row;
  row.Start = start;
  for (int32_t f = start; f < count; ++f) {
    const TFrameInfo& frame = Frames[static_cast<size_t>(f)];
    const size_t c = static_cast<size_t>(FrameClassOf(frame.FrameType));
    // The test against row.Start keeps a row's own opening keyframe from closing it, so a stored
    // row has at least one frame and WriteGopsCsv can divide by Frames.
    if (c == static_cast<size_t>(TFrameClass::I) && f > row.Start) {
      row.Frames = f - row.Start;
      rows.push_back(row);
      // With keyframes at 0, 8 and 20 and a range of 0 to 10, the rows are 0 with 8 frames and 8
      // with 12; the keyframe at 20 only ends the second.
      if (f > Last) return rows;
      row = TGopRow{};
      row.Start = f;
    }
    row.Bytes += frame.Length;
    ++row.Count[c];
    const double quant = QuantValue(frame);
    row.QuantSum[c] += quant;
    row.AllQuantSum += quant;
  }
  row.Frames = count - row.Start;
  rows.push_back(row);
  return rows;
}

std::span<const TGopRow> IntervalsStartingIn(const std::vector<TGopRow>& FileRows, int32_t First,
                                             int32_t Last) {
  // The span points into FileRows, so it holds only while that vector lives unchanged.
  const auto begin = std::lower_bound(FileRows.begin(), FileRows.end(), First,
                                      [](const TGopRow& Row, int32_t Frame) { return Row.Start < Frame; });
  if (Last < First) return {begin, begin};
  const auto end = std::upper_bound(begin, FileRows.end(), Last,
                                    [](int32_t Frame, const TGopRow& Row) { return Frame < Row.Start; });
  return {begin, end};
}

void WriteGopsCsv(const std::vector<TGopRow>& Rows, double Fps,
                  const std::function<void(std::string_view)>& Write) {
  std::string out = std::string(GopCsvHeader) + "\r\n";
  for (const TGopRow& row : Rows) {
    out += std::to_string(row.Start) + ',' + std::to_string(row.Frames) + ',';
    if (Fps > 0) out += Fixed(row.Frames / Fps, 3);
    out += ',' + std::to_string(row.Bytes) + ',';
    if (const std::optional<double> kbps = Kbps(row.Bytes, row.Frames, Fps)) out += Fixed(*kbps, 2);
    out += ',' + std::to_string(row.Count[0]) + ',' + std::to_string(row.Count[1]) + ',' +
           std::to_string(row.Count[2]) + ',' + Fixed(row.AllQuantSum / row.Frames, 2) + "\r\n";
    if (out.size() > 1 << 16) {
      // Write must use the view before it returns, as the buffer is cleared and filled again.
      Write(out);
      out.clear();
    }
  }
  Write(out);
}
