#include "stats/EncoderLogs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/Exceptions.h"
#include "stats/LogKeys.h"
#include "stats/LogNumbers.h"
#include "stats/Prefault.h"
#include "stats/RangeStats.h"

namespace {

using namespace LogKeys;
using namespace LogNumbers;

[[noreturn]] void Fail(const std::string& message) { throw EInOutError(106, message); }

// The type as the encoder means it: x264 and x265 write their letter (I an IDR frame, i
// another intra frame, P, B a reference B-frame, b); FFmpeg writes its picture type as a
// number, which becomes FFmpeg's own letter for it.
bool ReadType(TStatsFormat format, const char* p, const char* end, char& type) {
  if (end - p != 1) return false;
  if (format == TStatsFormat::FFmpeg) {
    constexpr char Letters[] = "IPBSipb";  // 1 ... 7
    const unsigned number = static_cast<unsigned>(*p - '1');
    if (number >= 7) return false;
    type = Letters[number];
    return true;
  }
  type = *p;
  return type == 'I' || type == 'i' || type == 'P' || type == 'B' || type == 'b';
}

// x264 and x265 state their rate as fps=N/D in the options line.
Extended StatedFrameRate(std::string_view options) {
  for (size_t at = options.find("fps="); at != std::string_view::npos; at = options.find("fps=", at + 1)) {
    if (at > 0 && options[at - 1] != ' ') continue;
    const char* p = options.data() + at + 4;
    const char* const end = options.data() + options.size();
    const char* numberEnd = p;
    while (numberEnd < end && *numberEnd != '/' && *numberEnd != ' ') ++numberEnd;
    int64_t numerator = 0, denominator = 1;
    if (!ParseWhole(p, numberEnd, numerator)) return 0;
    if (numberEnd < end && *numberEnd == '/') {
      const char* const d = numberEnd + 1;
      const char* dEnd = d;
      while (dEnd < end && *dEnd != ' ') ++dEnd;
      if (!ParseWhole(d, dEnd, denominator)) return 0;
    }
    if (numerator <= 0 || denominator <= 0) return 0;
    return static_cast<Extended>(numerator) / static_cast<Extended>(denominator);
  }
  return 0;
}

// A display number may run ahead of the rows read so far only by the encoder's reordering
// (a few frames; 16 B-frames at most in these encoders): a number further ahead is out of
// range at once, so that a damaged row cannot make the list grow without end.
constexpr int64_t MaxReorder = 4096;
constexpr size_t MaxReservedFrames = size_t{1} << 22;

// A row's values by key; a key is read only where the format needs it. The text of each
// column kept beside the records: Kept tells which the row holds.
struct TRowValues {
  int64_t Values[KeyCount];
  char Type = 0;
  uint32_t Kept = 0;
  const char* KeptBegin[KeyCount];
  const char* KeptEnd[KeyCount];
  // Or, from the learned reading, the packed value (Packed tells which).
  uint32_t Packed = 0;
  uint64_t PackedBits[KeyCount];
};

class TLogReader {
public:
  // expectedBytes: the size of the whole file, to make room for its frames.
  TLogReader(TStatsFormat format, int64_t expectedBytes, std::vector<TFrameInfo>& frames,
             TStatsTotals& totals, TStatsLayout& layout);

  // Whole lines: the bytes end just after a line end.
  void Feed(const char* p, const char* end);
  // What follows the last line end of the file (maybe nothing), then the checks of the end.
  void End(const char* p, const char* end);
  // A read that failed after the whole lines fed: raised with the frames before it kept.
  [[noreturn]] void FailRead(const TStatsReadError& error) {
    Finish();
    throw EInOutError(error.Code, error.Message);
  }
  // Read in blocks: the frames whose display numbers up to theirs are all read leave the front
  // of the list, so that it holds only the rows the encoder's reordering keeps waiting. Every
  // row's display number and size are appended to Coded, in the file's order, when given.
  void Stream(std::vector<TCodedFrame>* coded) {
    FStreaming = true;
    FCoded = coded;
  }
  // How many frames at the front of the list have every display number up to theirs read.
  size_t Ready() const {
    return static_cast<size_t>(std::find(FLines.begin(), FLines.end(), -1) - FLines.begin());
  }
  void Release(size_t count) {
    FFrames.erase(FFrames.begin(), FFrames.begin() + static_cast<ptrdiff_t>(count));
    FLines.erase(FLines.begin(), FLines.begin() + static_cast<ptrdiff_t>(count));
    FBase += static_cast<int64_t>(count);
  }

private:
  [[noreturn]] void FailAt(int64_t line, const std::string& what);
  void Line(const char* p, const char* end, bool cut);
  bool ParseValue(TKey key, const char* p, const char* end, TRowValues& row) const;
  // The layout of the first row, taken as the layout of every row: its keys in order, each with
  // the value it needs. A row of that layout is read without looking a key up.
  void Learn(const char* p, const char* end);
  bool ReadLearned(const char* p, const char* end, TRowValues& row) const;
  void ReadAnyLayout(const char* p, const char* end, TRowValues& row);
  void Compose(const TRowValues& row);
  void Place(const TFrameInfo& info, int64_t in);
  // The first row's kept columns become the file's; every row's values are kept at its frame.
  void LearnKept(const TKey* keys, int count);
  void Keep(const TRowValues& row, int32_t frame);
  void ReserveFromSample();
  // Keeps the frames before the first display number not read, with their totals and layout.
  void Finish();

  // KeptValue: a column kept beside the records, read straight into its packed form.
  enum TValueKind : uint8_t { SkipValue, WholeValue, HundredthsValue, OtherValue, KeptValue };

  struct TLearnedToken {
    char Text[15];  // the key and its ":"
    uint8_t Length;
    TKey Key;  // KeyCount for a token whose value is not needed
    TValueKind Kind;
    bool Keep;            // the value's text is kept
    uint64_t Word, Mask;  // the first eight bytes of Text, and which of them count
  };

  TStatsFormat FFormat;
  int64_t FExpectedBytes;
  std::vector<TFrameInfo>& FFrames;
  TStatsTotals& FTotals;
  TStatsLayout& FLayout;
  uint32_t FKeys;
  uint32_t FKeepable;           // the format's columns that are kept where the first row has them
  uint32_t FKept = 0;           // those the first row has
  TKey FKeptKeys[KeyCount];     // the key of each of the layout's kept columns
  std::vector<int32_t> FLines;  // file line of every frame read so far; -1 for none yet
  int64_t FBase = 0;            // the display number of the list's first frame
  bool FStreaming = false;
  std::vector<TCodedFrame>* FCoded = nullptr;
  int64_t FRows = 0;
  int64_t FLine = 0;      // the line being read, from 0
  int64_t FRowBytes = 0;  // the bytes of the rows read so far
  std::vector<TLearnedToken> FLearned;
  bool FLearnTried = false;
  // Coding numbers ("out") run on by one from row to row; the first place where they do not
  // is where rows are missing (the lines before and after it, from 0).
  int64_t FPreviousOut = -1;
  int64_t FPreviousLine = -1;
  int64_t FGapAfter = -1;
  int64_t FGapBefore = -1;
  // Makes the reserved records, lines and kept words resident ahead of the rows that fill
  // them; stopped before the list moves. Last, so that it stops first.
  TPrefault FPrefault;
};

// Rows read before the list is sized from their mean length.
constexpr int64_t SampleRows = 4096;

TLogReader::TLogReader(TStatsFormat format, int64_t expectedBytes, std::vector<TFrameInfo>& frames,
                       TStatsTotals& totals, TStatsLayout& layout)
    : FFormat(format),
      FExpectedBytes(expectedBytes),
      FFrames(frames),
      FTotals(totals),
      FLayout(layout),
      FKeys(format == TStatsFormat::X264   ? X264Keys
            : format == TStatsFormat::X265 ? X265Keys
                                           : FFmpegKeys),
      FKeepable(format == TStatsFormat::X264   ? X264Kept
                : format == TStatsFormat::X265 ? X265Kept
                                               : FFmpegKept) {
  FFrames.clear();
  FTotals = TStatsTotals{};
  FLayout = TStatsLayout{};
  FLayout.Format = format;
  FLayout.HeaderLines = format == TStatsFormat::FFmpeg ? 0 : 1;
  FLayout.FractionalQuant = true;
}

void TLogReader::FailAt(int64_t line, const std::string& what) {
  Finish();
  Fail("Line " + IntToStr(line + 1) + " of the " + StatsFormatName(FFormat) + " log: " + what);
}

void TLogReader::Feed(const char* p, const char* end) {
  while (p < end) {
    const char* const lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    Line(p, lf, false);
    p = lf + 1;
  }
}

void TLogReader::End(const char* p, const char* end) {
  if (p < end) Line(p, end, true);
  if (FRows == 0)
    FailAt(FLine - 1,
           FFormat == TStatsFormat::FFmpeg ? "no frame rows" : "no frame rows follow the options line");
  // Every number below the count read once each: a number at or past the count means one is
  // missing. Where the coding numbers skip, rows were lost there; where they run on to the
  // last row, the rows still to come were never written.
  if (FBase + static_cast<int64_t>(FFrames.size()) > FRows) {
    const int64_t missing = FBase + static_cast<int64_t>(Ready());
    Finish();
    if (FGapAfter >= 0)
      Fail("Frame " + IntToStr(missing) + " is missing (between lines " + IntToStr(FGapAfter + 1) + " and " +
           IntToStr(FGapBefore + 1) + ")");
    Fail("The log ends before frame " + IntToStr(missing) + "; it may be cut short");
  }
  Finish();
}

void TLogReader::Line(const char* p, const char* end, bool cut) {
  const int64_t line = FLine;
  if (line == 0 && FFormat != TStatsFormat::FFmpeg) {
    FLayout.FrameRate = StatedFrameRate(std::string_view(p, static_cast<size_t>(end - p)));
    FLine = 1;
    return;
  }
  const char* last = end;
  while (last > p && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
  if (last > p) {
    // Every row closes with ";": without it the row is cut, by the end of the file or inside.
    if (last[-1] != ';') FailAt(line, cut ? "the row is cut short" : "the row does not end with \";\"");
    TRowValues row;
    if (!ReadLearned(p, last - 1, row)) {
      ReadAnyLayout(p, last - 1, row);
      if (!FLearnTried) Learn(p, last - 1);
    }
    Compose(row);
    FRowBytes += end - p + 1;
    if (FRows == SampleRows && !FStreaming) ReserveFromSample();
  }
  FLine = line + 1;
}

bool TLogReader::ParseValue(TKey key, const char* p, const char* end, TRowValues& row) const {
  if (key == KeyType) return ReadType(FFormat, p, end, row.Type);
  if ((key == KeyQ && FFormat != TStatsFormat::FFmpeg) || (DecimalKeys & Bit(key)))
    return ParseHundredths(p, end, row.Values[key]);
  return ParseWhole(p, end, row.Values[key]);
}

void TLogReader::Learn(const char* p, const char* end) {
  FLearnTried = true;
  uint32_t seen = 0;
  const uint32_t needed = FKeys | FKept;
  std::vector<TLearnedToken> tokens;
  while (seen != needed) {
    const char* const token = p;
    const char* const colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
    const char* const blank = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
    // Single blanks between key:value tokens only; any other layout is read the general way.
    if (!colon || (blank && blank < colon) || colon - token >= 15 || colon == token) return;
    TLearnedToken learned{};
    learned.Length = static_cast<uint8_t>(colon + 1 - token);
    std::memcpy(learned.Text, token, learned.Length);
    std::memcpy(&learned.Word, learned.Text, 8);
    learned.Mask = learned.Length >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * learned.Length)) - 1;
    const TKey key = LookupKey(token, static_cast<size_t>(colon - token));
    learned.Key = key != KeyCount && (needed & Bit(key)) && !(seen & Bit(key)) ? key : KeyCount;
    const bool hundredths =
        (learned.Key == KeyQ && FFormat != TStatsFormat::FFmpeg) || (DecimalKeys & Bit(learned.Key));
    learned.Keep = learned.Key != KeyCount && (FKept & Bit(learned.Key));
    learned.Kind = learned.Key == KeyCount       ? SkipValue
                   : !(FKeys & Bit(learned.Key)) ? KeptValue
                   : learned.Key == KeyType      ? OtherValue
                   : hundredths                  ? HundredthsValue
                                                 : WholeValue;
    if (learned.Key != KeyCount) seen |= Bit(key);
    tokens.push_back(learned);
    if (seen == needed) break;
    // A list's blanks are no token ends: it must be the last token read.
    if (learned.Kind == KeptValue && learned.Key == KeyRef) return;
    if (!blank) return;
    p = blank + 1;
  }
  FLearned = std::move(tokens);
}

bool TLogReader::ReadLearned(const char* p, const char* end, TRowValues& row) const {
  if (FLearned.empty()) return false;
  bool first = true;
  for (const TLearnedToken& token : FLearned) {
    if (!first) {
      if (p == end || *p != ' ') return false;
      ++p;
    }
    first = false;
    // Keys are short: one masked eight-byte compare where the row leaves room for it.
    if (token.Length <= 8 && end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word ^ token.Word) & token.Mask) return false;
    } else if (end - p < token.Length || std::memcmp(p, token.Text, token.Length) != 0) {
      return false;
    }
    p += token.Length;
    // Anything unusual in a value is left to the general reading, which gives the same result
    // or names the error.
    // The scans need no bound: the row's closing ";" at end stops every one of them.
    if (token.Kind == WholeValue) {
      const bool negative = *p == '-';
      p += negative;
      const char* const digits = p;
      int64_t value = 0;
      // At most 18 digits are taken: a 19th would overflow before any check could see it; a
      // longer value stops on a digit and goes to the general reading.
      if (end - p < 8 || !ReadShortDigits(p, value))
        while (p - digits < 18 && static_cast<unsigned>(*p - '0') <= 9) value = value * 10 + (*p++ - '0');
      if (p == digits || (*p != ' ' && p != end)) return false;
      row.Values[token.Key] = negative ? -value : value;
      if (token.Keep) {
        // The coding number against the row's place, where the text is the number's own.
        const int64_t delta = row.Values[token.Key] - (FLine - FLayout.HeaderLines);
        if (negative || (p - digits > 1 && *digits == '0') || delta < INT16_MIN || delta > INT16_MAX)
          return false;
        row.PackedBits[token.Key] = static_cast<uint16_t>(delta);
        row.Packed |= Bit(token.Key);
      }
    } else if (token.Kind == HundredthsValue) {
      // The encoders write two decimals.
      const char* const digits = p;
      int64_t value = 0;
      while (p - digits <= 15 && static_cast<unsigned>(*p - '0') <= 9) value = value * 10 + (*p++ - '0');
      if (p == digits || p - digits > 15 || *p != '.' || static_cast<unsigned>(p[1] - '0') > 9 ||
          static_cast<unsigned>(p[2] - '0') > 9 || (p[3] != ' ' && p + 3 != end))
        return false;
      row.Values[token.Key] = value * 100 + (p[1] - '0') * 10 + (p[2] - '0');
      p += 3;
    } else if (token.Kind == KeptValue) {
      if (!ReadPacked(KeptKindOf(token.Key), p, end, row.PackedBits[token.Key])) return false;
      row.Packed |= Bit(token.Key);
    } else {
      // Stops at every separator of the general reading, so that no token hides in a value.
      const char* const value = p;
      while (*p != ' ' && *p != '\t' && *p != '\r' && *p != ';') ++p;
      if (p > end) return false;
      if (token.Kind == OtherValue && !ParseValue(token.Key, value, p, row)) return false;
    }
  }
  return true;
}

void TLogReader::ReadAnyLayout(const char* p, const char* end, TRowValues& row) {
  uint32_t seen = 0;
  row.Kept = row.Packed = 0;
  TKey kept[KeyCount];
  int keptCount = 0;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    const char* const token = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != ':') ++p;
    if (p == end || *p != ':') continue;  // a word without a value: nothing this reader needs
    const char* const keyEnd = p++;
    const char* const value = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    const TKey key = LookupKey(token, static_cast<size_t>(keyEnd - token));
    if (key != KeyCount && (FKeepable & Bit(key)) && !(row.Kept & Bit(key))) {
      if (key == KeyRef) p = ListEnd(value, end);
      row.KeptBegin[key] = value;
      row.KeptEnd[key] = p;
      row.Kept |= Bit(key);
      kept[keptCount++] = key;
    }
    if (key == KeyCount || !(FKeys & Bit(key)) || (seen & Bit(key))) continue;
    seen |= Bit(key);
    if (!ParseValue(key, value, p, row))
      FailAt(FLine, key == KeyType ? "the frame type \"" + ValueExcerpt(std::string_view(value, p - value)) +
                                         "\" is not known"
                                   : "the value \"" + ValueExcerpt(std::string_view(value, p - value)) +
                                         "\" of \"" + KeyNames[key] + "\" is not a number");
  }
  if (FRows == 0 && (seen & OptionalKeys) != (FKeys & OptionalKeys)) {
    FKeys &= seen | ~OptionalKeys;
    FLayout.HasSkippedBlocks = (FKeys & Bit(KeySkipcount)) != 0;
  }
  if (seen != FKeys)
    FailAt(FLine, std::string("the key \"") + KeyNames[std::countr_zero(FKeys & ~seen)] + "\" is missing");
  if (FRows == 0) LearnKept(kept, keptCount);
}

void TLogReader::LearnKept(const TKey* keys, int count) {
  // A streamed read hands its frames on: it keeps no columns beside them.
  if (FStreaming) return;
  for (int i = 0; i < count; ++i) {
    FKeptKeys[FLayout.Kept.size()] = keys[i];
    FKept |= Bit(keys[i]);
    FLayout.Kept.emplace_back(KeyNames[keys[i]], KeptKindOf(keys[i]));
  }
}

void TLogReader::Keep(const TRowValues& row, int32_t frame) {
  for (size_t c = 0; c < FLayout.Kept.size(); ++c) {
    const TKey key = FKeptKeys[c];
    if (row.Packed & Bit(key)) {
      FLayout.Kept[c].KeepPacked(frame, row.PackedBits[key]);
      continue;
    }
    const std::string_view text =
        row.Kept & Bit(key)
            ? std::string_view(row.KeptBegin[key], static_cast<size_t>(row.KeptEnd[key] - row.KeptBegin[key]))
            : std::string_view();
    FLayout.Kept[c].Keep(frame, text, FLine - FLayout.HeaderLines);
  }
}

void TLogReader::Compose(const TRowValues& row) {
  const int64_t* const values = row.Values;
  const auto whole = [&](int64_t value, TKey key) {
    if (value < INT32_MIN || value > INT32_MAX)
      FailAt(FLine, std::string("the value of \"") + KeyNames[key] + "\" is out of range");
    return static_cast<int32_t>(value);
  };
  TFrameInfo info;
  info.FrameType = row.Type;
  // FFmpeg writes the quantizer in lambda units, 118 to one step.
  const bool lambda = FFormat == TStatsFormat::FFmpeg;
  const int64_t quant = lambda
                            ? DivideRounded(std::clamp<int64_t>(values[KeyQ], -(1 << 30), 1 << 30) * 100, 118)
                            : values[KeyQ];
  if (quant < INT16_MIN || quant > INT16_MAX) FailAt(FLine, "the value of \"q\" is out of range");
  info.QuantHundredths = static_cast<int16_t>(quant);
  info.Quant = static_cast<int32_t>(DivideRounded(quant, 100));
  int64_t bits, headerBits;
  switch (FFormat) {
    case TStatsFormat::X264:
      info.KBlocks = whole(values[KeyImb], KeyImb);
      info.MBlocks = whole(values[KeyPmb], KeyPmb);
      info.UBlocks = whole(values[KeySmb], KeySmb);
      bits = values[KeyTex] + values[KeyMv] + values[KeyMisc];
      headerBits = values[KeyMisc];
      break;
    case TStatsFormat::X265:
      info.KBlocks = whole(DivideRounded(values[KeyIcu], 100), KeyIcu);
      info.MBlocks = whole(DivideRounded(values[KeyPcu], 100), KeyPcu);
      info.UBlocks = whole(DivideRounded(values[KeyScu], 100), KeyScu);
      bits = values[KeyTex] + values[KeyMv] + values[KeyMisc];
      headerBits = values[KeyMisc];
      break;
    default:
      // The inter blocks are what the intra and the skipped ones leave; Finish counts them.
      info.KBlocks = whole(values[KeyIcount], KeyIcount);
      info.UBlocks = FKeys & Bit(KeySkipcount) ? whole(values[KeySkipcount], KeySkipcount) : 0;
      bits = values[KeyItex] + values[KeyPtex] + values[KeyMv] + values[KeyMisc] + values[KeyHbits];
      headerBits = values[KeyHbits];
      break;
  }
  info.Length = whole(DivideRounded(bits, 8), lambda ? KeyItex : KeyTex);
  info.HLength = whole(DivideRounded(headerBits, 8), lambda ? KeyHbits : KeyMisc);
  const int64_t out = whole(values[KeyOut], KeyOut);
  if (FRows > 0 && out != FPreviousOut + 1 && FGapAfter < 0) {
    FGapAfter = FPreviousLine;
    FGapBefore = FLine;
  }
  FPreviousOut = out;
  FPreviousLine = FLine;
  Place(info, values[KeyIn]);
  if (FCoded) FCoded->push_back({static_cast<int32_t>(values[KeyIn]), info.Length});
  Keep(row, static_cast<int32_t>(values[KeyIn]));
}

void TLogReader::Place(const TFrameInfo& info, int64_t in) {
  if (in < 0 || in > FRows + MaxReorder)
    FailAt(FLine, "the frame number " + IntToStr(in) + " is out of range");
  // The line of a frame handed on is no longer known: the message needs the whole read.
  if (in < FBase) throw ELogBeyondWindow();
  const size_t index = static_cast<size_t>(in - FBase);
  if (index >= FFrames.size()) {
    if (index >= FFrames.capacity()) [[unlikely]]
      FPrefault.Stop();
    FFrames.resize(index + 1);
    FLines.resize(index + 1, -1);
  } else if (FLines[index] >= 0) {
    FailAt(FLine, "frame " + IntToStr(in) + " appears a second time (first on line " +
                      IntToStr(FLines[index] + 1) + ")");
  }
  FFrames[index] = info;
  FLines[index] = static_cast<int32_t>(FLine);
  ++FRows;
}

// The list is sized from the mean length of the first rows, so that it grows at most once
// more and ends close to its size; capped so that a huge file of other rows cannot reserve
// gigabytes before one of its rows fails.
void TLogReader::ReserveFromSample() {
  const int64_t remaining = std::max<int64_t>(0, FExpectedBytes - FRowBytes) * FRows / FRowBytes;
  const size_t estimate =
      static_cast<size_t>(std::min<int64_t>(FRows + remaining + remaining / 32 + 64, MaxReservedFrames));
  FFrames.reserve(estimate);
  FLines.reserve(estimate);
  // The records, their lines and the kept columns fill side by side: one helper makes them all
  // resident ahead of the rows.
  std::vector<TPrefault::TRange> fresh{{FFrames.data() + FFrames.size(), FFrames.data() + FFrames.capacity()},
                                       {FLines.data() + FLines.size(), FLines.data() + FLines.capacity()}};
  for (TKeptColumn& column : FLayout.Kept) {
    column.Reserve(estimate);
    const auto [first, end] = column.Reserved();
    fresh.push_back({first, end});
  }
  for (const TPrefault::TRange& range : fresh)
    StatsSourceDetail::AdviseHugePages(
        range.Begin, static_cast<size_t>(static_cast<char*>(range.End) - static_cast<char*>(range.Begin)));
  FPrefault.Start(fresh);
}

void TLogReader::Finish() {
  FPrefault.Stop();
  // A streamed read's frames are the reader's to fold: the list holds only the window.
  if (FStreaming) return;
  const size_t kept = static_cast<size_t>(std::find(FLines.begin(), FLines.end(), -1) - FLines.begin());
  FFrames.resize(kept);
  FLines.resize(kept);
  for (TKeptColumn& column : FLayout.Kept) column.Finish(static_cast<int32_t>(kept));
  if (FFormat == TStatsFormat::FFmpeg) {
    // Every block of an intra frame is intra: its count is the picture's number of blocks.
    int32_t blocks = -1;
    for (const TFrameInfo& f : FFrames)
      if (FrameClassOf(f.FrameType) == TFrameClass::I) blocks = std::max(blocks, f.KBlocks);
    // Without the skipped blocks the inter blocks are not told either.
    FLayout.HasInterBlocks = blocks >= 0 && FLayout.HasSkippedBlocks;
    for (TFrameInfo& f : FFrames)
      f.MBlocks = FLayout.HasInterBlocks
                      ? static_cast<int32_t>(std::max<int64_t>(0, int64_t{blocks} - f.KBlocks - f.UBlocks))
                      : 0;
  }
  FTotals = TStatsTotals{};
  for (const TFrameInfo& f : FFrames) {
    FTotals.TotalSize += f.Length;
    FTotals.MaxFrameSize = std::max(FTotals.MaxFrameSize, f.Length);
  }
  bool inOrder = true;
  for (size_t i = 0; i < kept && inOrder; ++i)
    inOrder = FLines[i] == FLayout.HeaderLines + static_cast<int64_t>(i);
  FLayout.Lines.clear();
  if (!inOrder) {
    if (FLines.capacity() > FLines.size() + FLines.size() / 4) FLines.shrink_to_fit();
    FLayout.Lines = std::move(FLines);
  }
  if (FFrames.capacity() > FFrames.size() + FFrames.size() / 4) FFrames.shrink_to_fit();
}

}  // namespace

void ReadEncoderLog(const TStatsText& Text, TStatsFormat Format, std::vector<TFrameInfo>& frames,
                    TStatsTotals& totals, TStatsLayout& layout) {
  std::string_view bytes = SkipByteOrderMark(Text.Bytes);
  const size_t ctrlZ = bytes.find('\x1a');
  bytes = bytes.substr(0, ctrlZ);
  TLogReader log(Format, static_cast<int64_t>(bytes.size()), frames, totals, layout);
  const size_t lines = bytes.rfind('\n') + 1;  // 0 when there is no line end
  log.Feed(bytes.data(), bytes.data() + lines);
  // The read's error stands after the last byte: a Ctrl+Z before it ends the data first.
  if (ctrlZ == std::string_view::npos && Text.ReadError.Code != 0) log.FailRead(Text.ReadError);
  log.End(bytes.data() + lines, bytes.data() + bytes.size());
}

void ReadEncoderLog(std::string_view Bytes, TStatsFormat Format, std::vector<TFrameInfo>& frames,
                    TStatsTotals& totals, TStatsLayout& layout) {
  ReadEncoderLog(TStatsText{Bytes, {}}, Format, frames, totals, layout);
}

struct TEncoderLogStream::TImpl {
  // A streamed log's lists, which hold only its window.
  TImpl(TStatsFormat format, bool codingOrder)
      : Frames(OwnFrames), Layout(OwnLayout), Reader(format, 0, OwnFrames, OwnTotals, OwnLayout) {
    Reader.Stream(codingOrder ? &Coded : nullptr);
  }
  TImpl(TStatsFormat format, int64_t expectedBytes, std::vector<TFrameInfo>& frames, TStatsTotals& totals,
        TStatsLayout& layout)
      : Frames(frames), Layout(layout), Reader(format, expectedBytes, frames, totals, layout) {}

  std::vector<TFrameInfo> OwnFrames;
  TStatsTotals OwnTotals;
  TStatsLayout OwnLayout;
  std::vector<TCodedFrame> Coded;
  std::vector<TFrameInfo>& Frames;
  const TStatsLayout& Layout;
  TLogReader Reader;
};

TEncoderLogStream::TEncoderLogStream(TStatsFormat Format, bool CodingOrder)
    : FImpl(std::make_unique<TImpl>(Format, CodingOrder)) {}

TEncoderLogStream::TEncoderLogStream(TStatsFormat Format, int64_t ExpectedBytes,
                                     std::vector<TFrameInfo>& Frames, TStatsTotals& Totals,
                                     TStatsLayout& Layout)
    : FImpl(std::make_unique<TImpl>(Format, ExpectedBytes, Frames, Totals, Layout)) {}

TEncoderLogStream::~TEncoderLogStream() = default;

void TEncoderLogStream::Feed(std::string_view WholeLines) {
  FImpl->Reader.Feed(WholeLines.data(), WholeLines.data() + WholeLines.size());
}

void TEncoderLogStream::End(std::string_view Rest, const TStatsReadError& Error) {
  if (Error.Code != 0) FImpl->Reader.FailRead(Error);
  FImpl->Reader.End(Rest.data(), Rest.data() + Rest.size());
}

std::span<const TFrameInfo> TEncoderLogStream::Ready() const {
  return std::span<const TFrameInfo>(FImpl->Frames.data(), FImpl->Reader.Ready());
}

void TEncoderLogStream::Release() { FImpl->Reader.Release(FImpl->Reader.Ready()); }

size_t TEncoderLogStream::Waiting() const { return FImpl->Frames.size(); }

std::vector<TCodedFrame>& TEncoderLogStream::Coded() { return FImpl->Coded; }

const TStatsLayout& TEncoderLogStream::Layout() const { return FImpl->Layout; }
