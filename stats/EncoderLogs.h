#pragma once
// Every common first-pass statistics file: XviD's, and the logs of x264, x265 and FFmpeg's own
// encoders (mpeg4, mpeg2video, msmpeg4, ...). The format is told by the content; every log row
// becomes the frame record at its display number, so that frame numbers mean display order
// whatever order the encoder wrote its rows in.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Numbers.h"
#include "stats/FrameInfo.h"
#include "stats/KeptColumns.h"
#include "stats/StatsFile.h"
#include "stats/StatsSource.h"

enum class TStatsFormat : uint8_t { XviD, X264, X265, FFmpeg };

// "XviD", "x264", "x265" or "FFmpeg".
const char* StatsFormatName(TStatsFormat Format);

// What a file tells beyond its frame records.
struct TStatsLayout {
  TStatsFormat Format = TStatsFormat::XviD;
  int32_t HeaderLines = 3;  // the lines in front of the first row
  // The frame rate the file states (x264 and x265: fps=25/1); 0 when it states none.
  Extended FrameRate = 0;
  // Quant is the quantizer rounded; QuantHundredths holds it as the encoder wrote it.
  bool FractionalQuant = false;
  // False when the file does not tell the inter blocks (MBlocks is then 0, not a count).
  bool HasInterBlocks = true;
  // False when the file does not tell the skipped blocks (UBlocks is then 0, not a count).
  bool HasSkippedBlocks = true;
  // The file line (from 0) of every frame's row when rows are not in display order; empty
  // when frame i is line HeaderLines + i.
  std::vector<int32_t> Lines;
  // The log's columns beyond the records (aq, q-aq, q-noVbv, q-Rceq, sc, out, ref), each only
  // where the file's first row has it, in the order of that row; empty for XviD files.
  std::vector<TKeptColumn> Kept;

  int32_t LineOfFrame(int32_t Frame) const {
    return Lines.empty() ? HeaderLines + Frame : Lines[static_cast<size_t>(Frame)];
  }
  // The kept column of that key, or none.
  const TKeptColumn* KeptColumn(std::string_view Key) const {
    for (const TKeptColumn& column : Kept)
      if (column.Key() == Key) return &column;
    return nullptr;
  }
  // A kept column's value of a frame as the log wrote it; a coding number is kept against the
  // row's place among the lines.
  std::string KeptText(const TKeptColumn& Column, int32_t Frame) const {
    return Column.Text(Frame, KeptBase(Column, Frame));
  }
  std::optional<int64_t> KeptNumber(const TKeptColumn& Column, int32_t Frame) const {
    return Column.Number(Frame, KeptBase(Column, Frame));
  }
  int64_t KeptBase(const TKeptColumn& Column, int32_t Frame) const {
    return Column.Kind() == TKeptKind::Order ? int64_t{LineOfFrame(Frame)} - HeaderLines : 0;
  }
};

// How many bytes at the start of a file DetectStatsFormat looks at.
inline constexpr size_t StatsFormatProbeBytes = 64 * 1024;

// The format of a file from its first bytes, a UTF-8 byte-order mark skipped: a first line
// "#options:" makes an x264 or x265 log (told apart by the keys of its first row, or by the
// options when there is no row), a first row "in:... type:... itex:..." an FFmpeg log,
// anything else an XviD file, read as XviD files always were. Raises the unknown-format error
// for an options line followed by rows of neither log.
TStatsFormat DetectStatsFormat(std::string_view Head);

// The bytes after a leading UTF-8 byte-order mark, if any.
std::string_view SkipByteOrderMark(std::string_view Bytes);

// The message for a file of none of the formats.
extern const char* const UnknownStatsFormatMessage;

// Reads an encoder log (any format but XviD) whole from Bytes: clears frames, puts every row
// at its display number and keeps totals and layout up to date. A row that fails (cut short,
// a key missing, a value that is no number or out of range, a display number repeated or out
// of range) raises EInOutError 106 with a message naming its line; a display number missing
// at the end names the rows around the gap, or says that the log ends before it. Frames then
// hold the frames before the first display number not yet read, and totals and layout cover
// exactly those. A Ctrl+Z ends the data, as for every statistics file.
void ReadEncoderLog(std::string_view Bytes, TStatsFormat Format, std::vector<TFrameInfo>& frames,
                    TStatsTotals& totals, TStatsLayout& layout);
// The same from the bytes of one read, with the read's error raised after the rows before it.
void ReadEncoderLog(const TStatsText& Text, TStatsFormat Format, std::vector<TFrameInfo>& frames,
                    TStatsTotals& totals, TStatsLayout& layout);

// Reads a statistics file of any format from the bytes of its one read: tells the format,
// then reads the bytes as ReadStatsRecords (XviD) or ReadEncoderLog do; a read that failed is
// raised after the rows before it.
void ReadStatsFrames(const TStatsText& text, std::vector<TFrameInfo>& frames, TStatsTotals& totals,
                     TStatsLayout& layout);
// The same on a file read once by the reader's rules (the open's errors as ReadStatsRecords).
void ReadStatsFrames(const std::string& fileName, std::vector<TFrameInfo>& frames, TStatsTotals& totals,
                     TStatsLayout& layout);

// A frame's display number and size, as the rows give them in coding order.
struct TCodedFrame {
  int32_t Frame;
  int32_t Length;
};

// Raised by a streamed log whose figures or error need rows it no longer holds (a display
// number repeated from a frame already handed on): the file is then read whole.
class ELogBeyondWindow : public std::exception {
public:
  const char* what() const noexcept override { return "the log's reordering exceeds the window"; }
};

// An encoder log read a block of lines at a time by ReadEncoderLog's rules and with its errors
// (the same messages on the same lines): the frames leave in display order as soon as every
// display number up to theirs is read, so only the rows the reordering holds back stay. The
// byte-order mark and a Ctrl+Z are the caller's to remove. FFmpeg's inter blocks, which need
// the whole file, are left 0.
class TEncoderLogStream {
public:
  // CodingOrder: every row's display number and size are kept for Coded, in the file's order.
  TEncoderLogStream(TStatsFormat Format, bool CodingOrder);
  // Every frame kept, into the caller's lists, as ReadEncoderLog reads them (ExpectedBytes:
  // the file's size, to make room for its frames); Ready and Release are not for it.
  TEncoderLogStream(TStatsFormat Format, int64_t ExpectedBytes, std::vector<TFrameInfo>& Frames,
                    TStatsTotals& Totals, TStatsLayout& Layout);
  ~TEncoderLogStream();
  // Whole lines: the bytes end just after a line end.
  void Feed(std::string_view WholeLines);
  // What follows the last line end (maybe nothing) and the checks of the end; a read that
  // failed after the lines fed is raised first.
  void End(std::string_view Rest, const TStatsReadError& Error);
  // The frames that can leave, in display order, numbered on from the last Release.
  std::span<const TFrameInfo> Ready() const;
  void Release();
  // The frames held, ready or waiting for a lower display number.
  size_t Waiting() const;
  // The rows' frames in coding order since the caller last cleared it.
  std::vector<TCodedFrame>& Coded();
  // The frame rate stated and whether the rows hold the skipped blocks.
  const TStatsLayout& Layout() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
