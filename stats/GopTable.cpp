#include "stats/GopTable.h"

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
  while (start <= Last) {
    TGopRow row;
    row.Start = start;
    int32_t f = start;
    do {
      const TFrameInfo& frame = Frames[static_cast<size_t>(f)];
      const int c = static_cast<int>(FrameClassOf(frame.FrameType));
      row.Bytes += frame.Length;
      ++row.Count[static_cast<size_t>(c)];
      row.QuantSum[static_cast<size_t>(c)] += QuantValue(frame);
      row.AllQuantSum += QuantValue(frame);
      ++f;
    } while (f < count && !IsKeyframe(Frames[static_cast<size_t>(f)].FrameType));
    row.Frames = f - start;
    rows.push_back(row);
    start = f;
  }
  return rows;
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
      Write(out);
      out.clear();
    }
  }
  Write(out);
}
