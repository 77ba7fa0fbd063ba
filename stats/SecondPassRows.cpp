/*
 * Turns the text of a first-pass log into an array of TEntry whose index is the display number.
 * Parse cuts the bytes at line ends into stretches, ReadPiece reads each through ReadRow and
 * ReadNumber into a TPiece of its own, and a single thread then merges the pieces in file order. A
 * fault found while reading is kept in its piece and raised only during the merge. The intra
 * shares come last, because they need the largest block count of the whole log.
 */
#include "stats/SecondPassRows.h"

#include <charconv>
#include <stdexcept>

#include "core/Numbers.h"

namespace PlanRows {

namespace {

class TRowParser {
public:
  TRowParser(std::string_view bytes, TStatsFormat format) : FBytes(bytes), FFormat(format) {}

  // Every row, placed at its display number.
  std::vector<TEntry> Parse(double frameRate, double& blocks);

private:
  // NAN, or 0 for Type, marks a key the row did not have. This works because ReadNumber refuses
  // values that are not finite, so a parsed field cannot be NAN.
  struct TRow {
    double In = NAN, Out = NAN, Dur = NAN;
    char Type = 0;
    double Q = NAN, Tex = NAN, Mv = NAN, Misc = NAN, Intra = NAN, Inter = NAN, Skip = NAN;
  };
  // What one stretch of whole lines holds, read on its own.
  struct TPiece {
    size_t Begin = 0, End = 0;
    // Entries, Display, Intra and Lines run in parallel: index k is the same row in all four.
    std::vector<TEntry> Entries;
    std::vector<double> Display, Intra;
    std::vector<int64_t> Lines;  // of each row, counted from the stretch's first line
    int64_t LineCount = 0;
    double Blocks = 0;
    std::string Error;  // the first row that failed; the rows before it are kept
    int64_t ErrorLine = 0;
  };
  void ReadPiece(TPiece& piece, double frameRate) const;
  TRow ReadRow(std::string_view row) const;
  std::string Where(int64_t line) const {
    return "Line " + IntToStr(line + 1) + " of the " + StatsFormatName(FFormat) + " log: ";
  }

  std::string_view FBytes;
  TStatsFormat FFormat;
};

// A number as the encoders write it: digits with at most one point, read exactly as from_chars
// would (the digits as a whole number, divided by a power of ten, both exact); anything else
// goes to from_chars.
bool ReadNumber(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  int64_t digits = 0;
  int count = 0, decimals = -1;
  // Up to 15 digits fit a double exactly, so the one division below rounds just once. "-12.50"
  // gives digits 1250 and decimals 2, thus 1250 / 100 = 12.5, then -12.5. A 16th digit ends the
  // loop and sends the text to from_chars.
  for (; p != end && count <= 15; ++p) {
    if (*p == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (static_cast<unsigned>(*p - '0') > 9) break;
    digits = digits * 10 + (*p - '0');
    ++count;
    decimals += decimals >= 0;
  }
  if (p == end && count > 0 && count <= 15) {
    constexpr double powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    value = static_cast<double>(digits) / powers[std::max(decimals, 0)];
    if (negative) value = -value;
    return true;
  }
  const auto [last, error] = std::from_chars(text.data(), end, value);
  // Trailing characters fail here, since from_chars alone would accept the number before them.
  return error == std::errc() && last == end && std::isfinite(value);
}

// Splits the row at blanks into key:value tokens in any order. A token without a colon is skipped,
// a repeated key takes its last value, and an unknown key may hold anything because its value is
// not parsed. Faults are thrown as std::invalid_argument without the line, which only the caller
// knows.
TRowParser::TRow TRowParser::ReadRow(std::string_view row) const {
  TRow r;
  const bool x265 = FFormat == TStatsFormat::X265;
  const char* p = row.data();
  const char* const end = p + row.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    const char* const token = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != ':') ++p;
    if (p == end || *p != ':') {
      while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
      continue;
    }
    const std::string_view key(token, static_cast<size_t>(p - token));
    const char* const valueStart = ++p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    const std::string_view value(valueStart, static_cast<size_t>(p - valueStart));
    double* field = nullptr;
    switch (key.size()) {
      case 1:
        if (key[0] == 'q') field = &r.Q;
        break;
      case 2:
        if (key == "in")
          field = &r.In;
        else if (key == "mv")
          field = &r.Mv;
        break;
      case 3:
        if (key == "out")
          field = &r.Out;
        else if (key == "tex")
          field = &r.Tex;
        else if (key == "dur")
          field = &r.Dur;
        else if (key == (x265 ? "icu" : "imb"))
          field = &r.Intra;
        else if (key == (x265 ? "pcu" : "pmb"))
          field = &r.Inter;
        else if (key == (x265 ? "scu" : "smb"))
          field = &r.Skip;
        break;
      case 4:
        if (key == "misc")
          field = &r.Misc;
        else if (key == "type")
          r.Type = value.size() == 1 ? value[0] : '?';
        break;
    }
    if (field && !ReadNumber(value, *field))
      throw std::invalid_argument("the value of \"" + std::string(key) + "\" is not a number");
  }
  const char* const names[] = {"in", "out", "type", "q", "tex", "mv", "misc"};
  const bool present[] = {!std::isnan(r.In),  !std::isnan(r.Out), r.Type != 0,        !std::isnan(r.Q),
                          !std::isnan(r.Tex), !std::isnan(r.Mv),  !std::isnan(r.Misc)};
  for (size_t i = 0; i < std::size(names); ++i)
    if (!present[i]) throw std::invalid_argument(std::string("the key \"") + names[i] + "\" is missing");
  // The intra count is required, as the mask is computed from it. The inter and skip counts and
  // the duration may be absent, and ReadPiece has a substitute for each.
  if (std::isnan(r.Intra))
    throw std::invalid_argument(std::string("the key \"") + (x265 ? "icu" : "imb") + "\" is missing");
  if (r.Tex < 0 || r.Mv < 0 || r.Misc < 0) throw std::invalid_argument("a size is negative");
  // The upper bound keeps the display number within int32_t. The coding number has no upper bound
  // here; ReadPiece caps it before its cast.
  if (!(r.In >= 0 && r.In < 2147483647.0 && r.In == std::floor(r.In) && r.Out >= 0 &&
        r.Out == std::floor(r.Out)))
    throw std::invalid_argument("the frame number is out of range");
  if (r.Type != 'I' && r.Type != 'i' && r.Type != 'P' && r.Type != 'B' && r.Type != 'b')
    throw std::invalid_argument("the frame type \"" + std::string(1, r.Type) + "\" is not known");
  return r;
}

void TRowParser::ReadPiece(TPiece& piece, double frameRate) const {
  const size_t estimate = (piece.End - piece.Begin) / 64 + 16;
  piece.Entries.reserve(estimate);
  piece.Display.reserve(estimate);
  piece.Intra.reserve(estimate);
  piece.Lines.reserve(estimate);
  for (size_t p = piece.Begin; p < piece.End; ++piece.LineCount) {
    size_t lf = FBytes.find('\n', p);
    if (lf == std::string_view::npos || lf > piece.End) lf = piece.End;
    const std::string_view line = FBytes.substr(p, lf - p);
    p = lf + 1;
    // The first line of the log is passed over unread and blank lines are ignored, but both still
    // count in LineCount, so reported line numbers match the file.
    if ((piece.Begin == 0 && piece.LineCount == 0) ||
        line.find_first_not_of(" \t\r") == std::string_view::npos)
      continue;
    TRow r;
    // The fault is stored rather than passed on, because an exception leaving one of
    // ForEachBlock's threads would end the program. The text from the first semicolon on is not
    // read.
    try {
      r = ReadRow(line.substr(0, line.find(';')));
    } catch (const std::invalid_argument& error) {
      piece.Error = error.what();
      piece.ErrorLine = piece.LineCount;
      return;
    }
    TEntry& e = piece.Entries.emplace_back();
    e.Tex = r.Tex;
    e.Mv = r.Mv;
    e.Misc = r.Misc;
    e.FirstQp = r.Q;
    e.QScale = QpToQScale(r.Q);
    e.TexFactor = (e.Tex + 0.1) * std::pow(e.QScale, 1.1);
    e.MvFactor = e.Mv * std::sqrt(std::max(e.QScale, 1.0));
    e.Coded = static_cast<int32_t>(std::min(r.Out, 2147483647.0));
    // x264 counts durations in halves of its time base's tick.
    e.Duration = r.Dur > 0 && r.Dur < 1E6 ? r.Dur / (2.0 * frameRate) : 1.0 / frameRate;
    e.Slice = r.Type == 'P' ? SliceP : r.Type == 'B' || r.Type == 'b' ? SliceB : SliceI;
    e.KeptAsRef = r.Type != 'b';
    piece.Display.push_back(r.In);
    piece.Intra.push_back(r.Intra);
    piece.Lines.push_back(piece.LineCount);
    piece.Blocks = std::max(
        piece.Blocks, r.Intra + (std::isnan(r.Inter) ? 0 : r.Inter) + (std::isnan(r.Skip) ? 0 : r.Skip));
  }
}

std::vector<TEntry> TRowParser::Parse(double frameRate, double& blocks) {
  // Stretches of whole lines are read on every core, then each row is put at its display
  // number in the order of the lines, so that the first fault named is the first in the file.
  constexpr size_t pieceBytes = 4 << 20;
  // The count is rounded down and the last stretch takes the rest: 10 MiB make two, of about 4 and
  // 6 MiB.
  std::vector<TPiece> pieces(std::max<size_t>(1, FBytes.size() / pieceBytes));
  for (size_t i = 0, begin = 0; i < pieces.size(); ++i) {
    size_t end = i + 1 == pieces.size() ? FBytes.size() : FBytes.find('\n', (i + 1) * pieceBytes);
    // Each stretch ends just past a line feed, so no row is split. Where one line spans several
    // cutting points, the stretches after the first come out empty.
    end = end == std::string_view::npos ? FBytes.size() : std::min(end + 1, FBytes.size());
    pieces[i].Begin = begin;
    pieces[i].End = std::max(begin, end);
    begin = pieces[i].End;
  }
  // Each call writes only to its own piece and reads the shared bytes, so no lock is needed.
  ForEachBlock(pieces.size(), [&](size_t i) { ReadPiece(pieces[i], frameRate); });
  size_t rows = 0;
  bool failed = false;
  for (const TPiece& piece : pieces) {
    rows += piece.Entries.size();
    // Counting stops at the first piece with a fault. The merge raises that fault before it
    // reaches a later piece, so the arrays need no room for later rows.
    if ((failed = !piece.Error.empty())) break;
  }
  std::vector<TEntry> entries(rows);
  std::vector<double> intra(rows);
  std::vector<bool> placed(rows, false);
  int64_t firstLine = 0;
  blocks = 0;
  for (TPiece& piece : pieces) {
    for (size_t k = 0; k < piece.Entries.size(); ++k) {
      const double in = piece.Display[k];
      // Past a row that failed, the rows' count is not known: that row's fault is named.
      if (failed && in >= static_cast<double>(rows)) continue;
      // With n rows, refusing numbers of n or more and repeats leaves exactly 0 to n - 1, so no
      // gap needs a check of its own. Three rows numbered 0, 1 and 3 fail at the 3.
      if (in >= static_cast<double>(rows) || placed[static_cast<size_t>(in)])
        Refuse(Where(firstLine + piece.Lines[k]) + "the frame number " + IntToStr(static_cast<int64_t>(in)) +
               (in >= static_cast<double>(rows) ? " lies beyond the rows of the log"
                                                : " appears a second time"));
      placed[static_cast<size_t>(in)] = true;
      entries[static_cast<size_t>(in)] = piece.Entries[k];
      intra[static_cast<size_t>(in)] = piece.Intra[k];
    }
    // Raised after the piece's good rows are placed, so a repeated number on an earlier line is
    // reported first.
    if (!piece.Error.empty()) Refuse(Where(firstLine + piece.ErrorLine) + piece.Error);
    blocks = std::max(blocks, piece.Blocks);
    firstLine += piece.LineCount;
    // Swapping with an empty vector releases the memory at once, which clear would not do, so the
    // rows are not all held twice.
    std::vector<TEntry>().swap(piece.Entries);
  }
  if (rows == 0) Refuse(std::string("The ") + StatsFormatName(FFormat) + " log holds no frames");
  // Keeps the division below defined when no row counts a block.
  if (blocks <= 0) blocks = 1;
  for (size_t i = 0; i < rows; ++i) {
    // An intra count of 4080 in 8160 blocks is a share of 0.5: the mask is 1 - 0.25 = 0.75, and a
    // P or B frame counts as intra heavy.
    const double share = std::clamp(intra[i] / blocks, 0.0, 1.0);
    entries[i].IntraMask = 1 - share * share;
    entries[i].IntraHeavy = entries[i].Slice != SliceI && share >= 0.5;
  }
  return entries;
}

}  // namespace

std::vector<TEntry> ReadRows(std::string_view Bytes, TStatsFormat Format, double FrameRate, double& Blocks) {
  return TRowParser(Bytes, Format).Parse(FrameRate, Blocks);
}

}  // namespace PlanRows
