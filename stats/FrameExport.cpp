#include "stats/FrameExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "stats/RangeStats.h"

TSurroundingSecond::TSurroundingSecond(const std::vector<TFrameInfo>& Frames, double Fps)
    : FFrames(Frames),
      FFps(Fps),
      FDefined(Fps > 0 && std::isfinite(Fps)),
      FWindow(TRangeIndex::WindowForRate(Fps)) {}

TFrameWindow SurroundingWindow(int64_t Frame, int64_t Count, int32_t Window) {
  const int64_t from = std::clamp<int64_t>(Frame - Window / 2, 0, std::max<int64_t>(0, Count - Window));
  return {from, std::min<int64_t>(Count, from + Window)};
}

double TSurroundingSecond::KbpsAt(int32_t Frame) {
  const auto [from, to] = SurroundingWindow(Frame, static_cast<int64_t>(FFrames.size()), FWindow);
  while (FTo < to) FSum += FFrames[FTo++].Length;
  while (FFrom < from) FSum -= FFrames[FFrom++].Length;
  if (!FDefined || to <= from) return 0;
  return WindowKbps(FSum, to - from, FFps);
}

double WindowKbps(int64_t Bytes, int64_t Frames, double Fps) {
  return static_cast<double>(Bytes) * 8 * Fps / static_cast<double>(Frames) / 1000;
}

const char* const FrameCsvHeader =
    "frame,type,class,quantizer,intra_blocks,inter_blocks,skipped_blocks,size,header_size,smoothed_size,kbps_"
    "1s";

namespace {

// Rows are formatted straight into a fixed block that is handed on whenever it is nearly
// full: a million rows take a few tens of milliseconds.
class TCsvBuffer {
public:
  explicit TCsvBuffer(const std::function<void(std::string_view)>& Write)
      : FWrite(Write), FText(Capacity + RowRoom) {}

  void Text(std::string_view Value) {
    std::memcpy(FText.data() + FSize, Value.data(), Value.size());
    FSize += Value.size();
  }
  void Char(char Value) { FText[FSize++] = Value; }
  // Text of any length, as an added column's cell may be: the block is handed on first where
  // the text would not fit in it, and a text longer than the block goes on by itself.
  void Unbounded(std::string_view Value) {
    if (FSize + Value.size() + RowRoom > FText.size()) Flush();
    if (Value.size() + RowRoom > FText.size()) {
      FWrite(Value);
      return;
    }
    Text(Value);
  }
  void Integer(int64_t Value) {
    FSize = std::to_chars(FText.data() + FSize, FText.data() + FText.size(), Value).ptr - FText.data();
  }
  // Two decimals, rounded to nearest; beyond what a bitrate can be, as many digits as it takes.
  void Fixed2(double Value) {
    if (std::fabs(Value) < 1e15) {
      const long long hundredths = std::llround(Value * 100);
      if (hundredths < 0) Char('-');
      const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
      Integer(magnitude / 100);
      Char('.');
      Char(static_cast<char>('0' + magnitude % 100 / 10));
      Char(static_cast<char>('0' + magnitude % 10));
      return;
    }
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, Value, std::chars_format::fixed, 2);
    if (result.ec == std::errc()) {
      Flush();
      FWrite(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
    }
  }
  // The type byte as the listing shows it (its Latin-1 character), quoted where RFC 4180 asks.
  void TypeByte(char Value) {
    const auto byte = static_cast<unsigned char>(Value);
    const bool quote = byte == ',' || byte == '"' || byte == '\r' || byte == '\n';
    if (quote) Char('"');
    if (byte == '"') Char('"');
    if (byte < 0x80) {
      Char(static_cast<char>(byte));
    } else {
      Char(static_cast<char>(0xC0 | (byte >> 6)));
      Char(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    if (quote) Char('"');
  }
  void EndRow() {
    Text("\r\n");
    if (FSize >= Capacity) Flush();
  }
  void Flush() {
    if (FSize) FWrite(std::string_view(FText.data(), FSize));
    FSize = 0;
  }

private:
  static constexpr size_t Capacity = 256 * 1024;
  static constexpr size_t RowRoom = 1024;  // more than the longest row
  const std::function<void(std::string_view)>& FWrite;
  std::vector<char> FText;
  size_t FSize = 0;
};

// A kept value as written, its bytes as Latin-1 characters in UTF-8 as the type's, quoted
// where RFC 4180 asks (only a value the encoders would not write can hold a comma or quote).
std::string KeptCell(const std::string& Text) {
  const bool quote = Text.find_first_of(",\"\r\n") != std::string::npos;
  std::string cell = quote ? "\"" : "";
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"') cell += '"';
    if (byte < 0x80) {
      cell += c;
    } else {
      cell += static_cast<char>(0xC0 | (byte >> 6));
      cell += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  if (quote) cell += '"';
  return cell;
}

}  // namespace

struct TFramesCsv::TImpl {
  TImpl(const TStatsLayout& layout, double fps, const std::function<void(std::string_view)>& write,
        std::span<const TCsvColumn> extra)
      : Layout(layout), Extra(extra), Defined(fps > 0 && std::isfinite(fps)), Out(write) {}
  const TStatsLayout& Layout;
  std::span<const TCsvColumn> Extra;
  bool Defined;
  TCsvBuffer Out;
  std::string Cell;
};

TFramesCsv::TFramesCsv(const TStatsLayout& Layout, double Fps,
                       const std::function<void(std::string_view)>& Write, std::span<const TCsvColumn> Extra)
    : FImpl(std::make_unique<TImpl>(Layout, Fps, Write, Extra)) {
  TCsvBuffer& out = FImpl->Out;
  out.Text(FrameCsvHeader);
  for (const TKeptColumn& column : Layout.Kept) {
    out.Char(',');
    out.Text(column.Key());
  }
  for (const TCsvColumn& column : Extra) {
    out.Char(',');
    out.Unbounded(column.Name);
  }
  out.EndRow();
}

TFramesCsv::~TFramesCsv() = default;

void TFramesCsv::Row(int32_t i, const TFrameInfo& f, double Kbps) {
  TCsvBuffer& out = FImpl->Out;
  const TStatsLayout& Layout = FImpl->Layout;
  out.Integer(i);
  out.Char(',');
  out.TypeByte(f.FrameType);
  out.Char(',');
  out.Text(FrameClassName(FrameClassOf(f.FrameType)));
  out.Char(',');
  if (Layout.FractionalQuant)
    out.Fixed2(f.QuantHundredths / 100.0);
  else
    out.Integer(f.Quant);
  out.Char(',');
  out.Integer(f.KBlocks);
  out.Char(',');
  if (Layout.HasInterBlocks) out.Integer(f.MBlocks);
  out.Char(',');
  if (Layout.HasSkippedBlocks) out.Integer(f.UBlocks);
  out.Char(',');
  out.Integer(f.Length);
  out.Char(',');
  out.Integer(f.HLength);
  out.Char(',');
  out.Integer(f.FilteredLength);
  out.Char(',');
  if (FImpl->Defined) out.Fixed2(Kbps);
  for (const TKeptColumn& column : Layout.Kept) {
    out.Char(',');
    out.Unbounded(KeptCell(Layout.KeptText(column, i)));
  }
  for (const TCsvColumn& column : FImpl->Extra) {
    FImpl->Cell.clear();
    column.Value(i, FImpl->Cell);
    out.Char(',');
    out.Unbounded(FImpl->Cell);
  }
  out.EndRow();
}

void TFramesCsv::Finish() { FImpl->Out.Flush(); }

void WriteFramesCsv(const std::vector<TFrameInfo>& Frames, const TStatsLayout& Layout, int32_t First,
                    int32_t Last, double Fps, const std::function<void(std::string_view)>& Write,
                    std::span<const TCsvColumn> Extra) {
  TFramesCsv csv(Layout, Fps, Write, Extra);
  First = std::max<int32_t>(First, 0);
  Last = std::min<int32_t>(Last, static_cast<int32_t>(Frames.size()) - 1);
  TSurroundingSecond second(Frames, Fps);
  for (int32_t i = First; i <= Last; ++i) {
    const double kbps = second.KbpsAt(i);
    csv.Row(i, Frames[i], kbps);
  }
  csv.Finish();
}
