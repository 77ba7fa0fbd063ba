#include "stats/SecondPass.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "stats/LogOptions.h"
#include "stats/RangeReport.h"

namespace {

// Runs Work(block) for blocks 0 … Count − 1 on up to eight threads. Whatever is summed over the
// blocks is summed in block order afterwards, so a result does not depend on the core count.
template <typename F>
void ForEachBlock(size_t Count, F&& Work) {
  const size_t threads = std::min<size_t>({Count, 8, std::max(1u, std::thread::hardware_concurrency())});
  if (threads <= 1) {
    for (size_t block = 0; block < Count; ++block) Work(block);
    return;
  }
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t block; (block = next.fetch_add(1)) < Count;) Work(block);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& thread : pool) thread.join();
}

constexpr size_t FramesPerBlock = 1 << 16;
size_t BlockCount(size_t frames) { return (frames + FramesPerBlock - 1) / FramesPerBlock; }

enum TSlice : uint8_t { SliceP = 0, SliceB = 1, SliceI = 2 };

// One first-pass frame as the plan sees it, in the order the encoder plans in.
struct TEntry {
  double Tex = 0, Mv = 0, Misc = 0;
  double QScale = 0;  // the first pass's quantizer as a quantizer scale
  // For the bits at another quantizer from its logarithm: (tex + 0.1)·QScale^1.1 and
  // mv·√max(QScale, 1).
  double TexFactor = 0, MvFactor = 0;
  double Duration = 0;   // seconds
  double IntraMask = 1;  // 1 − (intra blocks / blocks)², how far a blur may reach past it
  double FirstQp = 0;
  int32_t Coded = 0;  // the frame's place in coding order
  TSlice Slice = SliceP;
  bool KeptAsRef = false;
  bool IntraHeavy = false;  // a P or B frame of half intra blocks or more
};

struct TRateSettings {
  double QComp = 0.6, IpFactor = 1.4, PbFactor = 1.3, QBlur = 0.5, CplxBlur = 20;
  double QpMin = 0, QpMax = 69, QpStep = 4;
  bool Tree = false;  // x264's mbtree, x265's cutree
  int BFrames = 0;
};

constexpr double BaseFrameDuration = 0.04;

double QpToQScale(double qp) { return 0.85 * std::exp2((qp - 12.0) / 6.0); }
double QScaleToQp(double qscale) { return 12.0 + 6.0 * std::log2(qscale / 0.85); }
double ClipDuration(double seconds) { return std::clamp(seconds, 0.01, 1.0); }

// The bits of a frame at another quantizer scale: texture bits scale with it to the power
// 1.1, motion bits to the power 0.5, the rest stays.
double BitsAt(const TEntry& e, double qscale) {
  qscale = std::max(qscale, 0.1);
  return (e.Tex + 0.1) * std::pow(e.QScale / qscale, 1.1) +
         e.Mv * std::pow(std::max(e.QScale, 1.0) / std::max(qscale, 1.0), 0.5) + e.Misc;
}

// The same from the logarithm of the quantizer scale, with the factors of the entry.
double BitsAtLog(const TEntry& e, double logQScale) {
  logQScale = std::max(logQScale, -2.302585092994046);  // 0.1
  return e.TexFactor * std::exp(-1.1 * logQScale) +
         (e.Mv == 0 ? 0.0 : e.MvFactor * std::exp(-0.5 * std::max(logQScale, 0.0))) + e.Misc;
}

[[noreturn]] void Refuse(const std::string& message) { throw EInOutError(106, message); }

class TRowParser {
public:
  TRowParser(std::string_view bytes, TStatsFormat format) : FBytes(bytes), FFormat(format) {}

  // Every row, placed at its display number.
  std::vector<TEntry> Parse(double frameRate, double& blocks);

private:
  struct TRow {
    double In = NAN, Out = NAN, Dur = NAN;
    char Type = 0;
    double Q = NAN, Tex = NAN, Mv = NAN, Misc = NAN, Intra = NAN, Inter = NAN, Skip = NAN;
  };
  // What one stretch of whole lines holds, read on its own.
  struct TPiece {
    size_t Begin = 0, End = 0;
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
  return error == std::errc() && last == end && std::isfinite(value);
}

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
  if (std::isnan(r.Intra))
    throw std::invalid_argument(std::string("the key \"") + (x265 ? "icu" : "imb") + "\" is missing");
  if (r.Tex < 0 || r.Mv < 0 || r.Misc < 0) throw std::invalid_argument("a size is negative");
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
    if ((piece.Begin == 0 && piece.LineCount == 0) ||
        line.find_first_not_of(" \t\r") == std::string_view::npos)
      continue;
    TRow r;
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
  std::vector<TPiece> pieces(std::max<size_t>(1, FBytes.size() / pieceBytes));
  for (size_t i = 0, begin = 0; i < pieces.size(); ++i) {
    size_t end = i + 1 == pieces.size() ? FBytes.size() : FBytes.find('\n', (i + 1) * pieceBytes);
    end = end == std::string_view::npos ? FBytes.size() : std::min(end + 1, FBytes.size());
    pieces[i].Begin = begin;
    pieces[i].End = std::max(begin, end);
    begin = pieces[i].End;
  }
  ForEachBlock(pieces.size(), [&](size_t i) { ReadPiece(pieces[i], frameRate); });
  size_t rows = 0;
  bool failed = false;
  for (const TPiece& piece : pieces) {
    rows += piece.Entries.size();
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
      if (in >= static_cast<double>(rows) || placed[static_cast<size_t>(in)])
        Refuse(Where(firstLine + piece.Lines[k]) + "the frame number " + IntToStr(static_cast<int64_t>(in)) +
               (in >= static_cast<double>(rows) ? " lies beyond the rows of the log"
                                                : " appears a second time"));
      placed[static_cast<size_t>(in)] = true;
      entries[static_cast<size_t>(in)] = piece.Entries[k];
      intra[static_cast<size_t>(in)] = piece.Intra[k];
    }
    if (!piece.Error.empty()) Refuse(Where(firstLine + piece.ErrorLine) + piece.Error);
    blocks = std::max(blocks, piece.Blocks);
    firstLine += piece.LineCount;
    std::vector<TEntry>().swap(piece.Entries);
  }
  if (rows == 0) Refuse(std::string("The ") + StatsFormatName(FFormat) + " log holds no frames");
  if (blocks <= 0) blocks = 1;
  for (size_t i = 0; i < rows; ++i) {
    const double share = std::clamp(intra[i] / blocks, 0.0, 1.0);
    entries[i].IntraMask = 1 - share * share;
    entries[i].IntraHeavy = entries[i].Slice != SliceI && share >= 0.5;
  }
  return entries;
}

TRateSettings ReadSettings(const TLogOptions& options, TStatsFormat format) {
  TRateSettings s;
  const bool x265 = format == TStatsFormat::X265;
  s.QComp = options.Number("qcomp").value_or(0.6);
  s.IpFactor = options.Number({"ip_ratio", "ipratio"}).value_or(1.4);
  s.PbFactor = options.Number({"pb_ratio", "pbratio"}).value_or(1.3);
  s.QBlur = options.Number("qblur").value_or(0.5);
  s.CplxBlur = options.Number("cplxblur").value_or(20);
  s.QpMin = options.Number("qpmin").value_or(0);
  s.QpMax = options.Number("qpmax").value_or(69);
  s.QpStep = options.Number("qpstep").value_or(4);
  s.BFrames = static_cast<int>(options.Number("bframes").value_or(0));
  s.Tree = x265 ? options.Flag("cutree") && !options.Flag("hevc-aq") : options.Flag("mbtree");
  // x264 with its macroblock tree plans B frames like the others and keeps the rate equation
  // flat, whatever the line says of pb_ratio.
  if (!x265 && s.Tree) s.PbFactor = 1;
  return s;
}

std::vector<std::string> Warnings(const TLogOptions& options, TStatsFormat format) {
  std::vector<std::string> warnings;
  const bool x265 = format == TStatsFormat::X265;
  if (options.Number({"vbv_maxrate", "vbv-maxrate"}).value_or(0) > 0 ||
      options.Number({"vbv_bufsize", "vbv-bufsize"}).value_or(0) > 0)
    warnings.push_back("VBV is not modelled: peaks will be lower than shown");
  if ((!x265 && options.Get("zones")) || options.Number("zone-count").value_or(0) > 0)
    warnings.push_back("Zones are not modelled: their frames get the bits of the plan without them");
  const bool frameThreads =
      x265 ? options.Number("frame-threads").value_or(1) > 1
           : options.Number("threads").value_or(1) > 1 && !options.Flag("sliced_threads");
  if (frameThreads)
    warnings.push_back(
        "Frame threads are not modelled: the encode's quantizers follow the plan a few frames late");
  return warnings;
}

class TPlanner {
public:
  TPlanner(std::vector<TEntry> entries, const TRateSettings& settings, double blocks)
      : FEntries(std::move(entries)),
        FSettings(settings),
        FBlocks(blocks),
        FStep(std::exp2(settings.QpStep / 6.0)) {}
  // The quantizer scale of every entry at the rate factor whose bits meet availableBits.
  std::vector<double> Solve(double availableBits, double& rateFactor);
  const std::vector<TEntry>& Entries() const { return FEntries; }

private:
  void BlurComplexity();
  double Plan(double rateFactor, std::vector<double>& qscale);
  double DiffLimited(const TEntry& e, double q);

  std::vector<TEntry> FEntries;
  TRateSettings FSettings;
  double FBlocks;
  double FStep;                 // the most a quantizer scale may change from the last of its type
  std::vector<double> FRateEq;  // the rate equation's value, NaN where a frame takes its type's last
  std::vector<double> FWork;
  std::vector<double> FBlockBits;
  // The state of the I/P/B rules as they run backwards over the frames.
  double FLastQScaleFor[3] = {0, 0, 0};
  int FLastNonB = -1;
  double FAccumPQp = 0, FAccumPNorm = 0, FLastAccumPNorm = 1;
};

void TPlanner::BlurComplexity() {
  const size_t n = FEntries.size();
  const double qcompRc = FSettings.Tree ? 1.0 : FSettings.QComp;
  std::vector<double> cplx(n);
  ForEachBlock(BlockCount(n), [&](size_t block) {
    for (size_t i = block * FramesPerBlock; i < std::min(n, (block + 1) * FramesPerBlock); ++i)
      cplx[i] = (BitsAtLog(FEntries[i], 0.0) - FEntries[i].Misc) /
                (ClipDuration(FEntries[i].Duration) / BaseFrameDuration);
  });
  const int reach = static_cast<int>(std::clamp(FSettings.CplxBlur * 2, 0.0, 2000.0));
  std::vector<double> gauss(static_cast<size_t>(std::max(reach, 0)) + 1);
  for (size_t j = 0; j < gauss.size(); ++j) gauss[j] = std::exp(-static_cast<double>(j * j) / 200.0);
  FRateEq.assign(n, NAN);
  ForEachBlock(BlockCount(n), [&](size_t block) {
    for (size_t i = block * FramesPerBlock; i < std::min(n, (block + 1) * FramesPerBlock); ++i) {
      double weightSum = 0, cplxSum = 0, weight = 1;
      // Later frames, each step weakened by the intra share of the frame it reaches.
      for (size_t j = 1; static_cast<int>(j) < reach && j < n - i; ++j) {
        weight *= FEntries[i + j].IntraMask;
        if (weight < 0.0001) break;
        weightSum += weight * gauss[j];
        cplxSum += weight * gauss[j] * cplx[i + j];
      }
      weight = 1;
      for (size_t j = 0; static_cast<int>(j) <= reach && j <= i; ++j) {
        weightSum += weight * gauss[j];
        cplxSum += weight * gauss[j] * cplx[i - j];
        weight *= FEntries[i - j].IntraMask;
        if (weight < 0.0001) break;
      }
      const TEntry& e = FEntries[i];
      const double q = FSettings.Tree
                           ? std::pow(BaseFrameDuration / ClipDuration(e.Duration), 1 - FSettings.QComp)
                           : std::pow(cplxSum / weightSum, 1 - qcompRc);
      if (std::isfinite(q) && e.Tex + e.Mv != 0) FRateEq[i] = q;
    }
  });
}

double TPlanner::DiffLimited(const TEntry& e, double q) {
  const int type = e.Slice;
  if (type == SliceI) {
    const double iq = q, pq = QpToQScale(FAccumPQp / FAccumPNorm);
    const double ip = std::fabs(FSettings.IpFactor);
    // No offset where the following frame is an I frame too.
    if (FAccumPNorm <= 0)
      q = iq;
    else if (FSettings.IpFactor < 0)
      q = iq / ip;
    else if (FAccumPNorm >= 1)
      q = pq / ip;
    else
      q = FAccumPNorm * pq / ip + (1 - FAccumPNorm) * iq;
  } else if (type == SliceB) {
    if (FSettings.PbFactor > 0) q = FLastQScaleFor[FLastNonB < 0 ? SliceP : FLastNonB];
    if (!e.KeptAsRef) q *= std::fabs(FSettings.PbFactor);
  } else if (FLastNonB == SliceP && e.Tex == 0) {
    q = FLastQScaleFor[SliceP];
  }
  if (FLastNonB == type && (type != SliceI || FLastAccumPNorm < 1)) {
    const double last = FLastQScaleFor[type];
    q = std::clamp(q, last / FStep, last * FStep);
  }
  FLastQScaleFor[type] = q;
  if (type != SliceB) FLastNonB = type;
  if (type == SliceI) {
    FLastAccumPNorm = FAccumPNorm;
    FAccumPNorm = 0;
    FAccumPQp = 0;
  } else if (type == SliceP) {
    FAccumPQp = e.IntraMask * (QScaleToQp(q) + FAccumPQp);
    FAccumPNorm = e.IntraMask * (1 + FAccumPNorm);
  }
  return q;
}

double TPlanner::Plan(double rateFactor, std::vector<double>& qscale) {
  const size_t n = FEntries.size();
  const double qcompRc = FSettings.Tree ? 1.0 : FSettings.QComp;
  const double start = std::pow(FBlocks * (FSettings.BFrames ? 120 : 80), 1 - qcompRc) / rateFactor;
  std::fill(std::begin(FLastQScaleFor), std::end(FLastQScaleFor), start);
  FLastNonB = -1;
  FLastAccumPNorm = 1;
  FAccumPNorm = 0;
  FAccumPQp = 0;
  FWork.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const int type = FEntries[i].Slice;
    FWork[i] = std::isnan(FRateEq[i]) ? FLastQScaleFor[type] : FRateEq[i] / rateFactor;
    FLastQScaleFor[type] = FWork[i];
  }
  // The I and B rules look at the frames that follow: backwards.
  for (size_t i = n; i-- > 0;) FWork[i] = DiffLimited(FEntries[i], FWork[i]);
  const double lmin = std::log(QpToQScale(FSettings.QpMin)), lmax = std::log(QpToQScale(FSettings.QpMax));
  const double neighbour = FSettings.QBlur == 0 ? 1.0 : std::exp(-1.0 / (FSettings.QBlur * FSettings.QBlur));
  const bool blur = (static_cast<int>(FSettings.QBlur * 4) | 1) > 1;
  qscale.resize(n);
  FBlockBits.assign(BlockCount(n), 0);
  ForEachBlock(FBlockBits.size(), [&](size_t block) {
    double bits = 0;
    for (size_t i = block * FramesPerBlock; i < std::min(n, (block + 1) * FramesPerBlock); ++i) {
      double q = FWork[i];
      // The quantizers of one type are blurred with their direct neighbours of that type.
      if (blur) {
        double sum = q, weights = 1;
        if (i > 0 && FEntries[i - 1].Slice == FEntries[i].Slice)
          sum += neighbour * FWork[i - 1], weights += neighbour;
        if (i + 1 < n && FEntries[i + 1].Slice == FEntries[i].Slice)
          sum += neighbour * FWork[i + 1], weights += neighbour;
        q = sum / weights;
      }
      // A soft clip: a logistic curve between the least and the largest quantizer.
      double lq = lmin;
      if (lmin < lmax) {
        const double x = 1.0 / (1.0 + std::exp(-4 * ((std::log(q) - lmin) / (lmax - lmin) - 0.5)));
        lq = x * (lmax - lmin) + lmin;
      }
      qscale[i] = lq;
      bits += BitsAtLog(FEntries[i], lq);
    }
    FBlockBits[block] = bits;
  });
  double bits = 0;
  for (double blockBits : FBlockBits) bits += blockBits;
  return bits;
}

// Bits grow with the rate factor, close to a power of it: the search runs on the logarithms,
// first widening a bracket from the first guess, then by false position (the Illinois way),
// over the range in which the encoders search (10⁻⁷ to 2·10⁴ times the first guess).
std::vector<double> TPlanner::Solve(double availableBits, double& rateFactor) {
  BlurComplexity();
  std::vector<double> qscale;
  double expected = 1;
  for (size_t i = 0; i < FEntries.size(); ++i)
    expected += BitsAt(FEntries[i], std::isnan(FRateEq[i]) ? 1.0 : FRateEq[i]);
  const double stepMult = availableBits / expected;
  const double lowest = std::log(1E-7 * stepMult), highest = std::log(2E4 * stepMult);
  const double target = std::log(availableBits);
  const auto error = [&](double t) { return std::log(Plan(std::exp(t), qscale)) - target; };
  double a = std::clamp(std::log(stepMult), lowest, highest), fa = error(a);
  double b = a, fb = fa;
  for (double step = fa > 0 ? -1 : 1; (fb > 0) == (fa > 0);) {
    a = b, fa = fb;
    b = std::clamp(b + step, lowest, highest);
    if (b == a) break;  // the bits cannot reach the target within the range: its end
    fb = error(b);
    step *= 2;
  }
  if ((fb > 0) != (fa > 0)) {
    int side = 0;
    for (int iteration = 0; iteration < 100 && std::fabs(b - a) > 1E-12 && fb != 0; ++iteration) {
      const double c = b - fb * (b - a) / (fb - fa), fc = error(c);
      if ((fc > 0) == (fb > 0)) {
        b = c, fb = fc;
        if (side == -1) fa /= 2;
        side = -1;
      } else {
        a = b, fa = fb;
        b = c, fb = fc;
        side = 1;
      }
    }
  }
  // The plan is the one within the target.
  const double t = fb <= 0 ? b : a;
  rateFactor = std::exp(t);
  Plan(rateFactor, qscale);
  for (double& q : qscale) q = std::exp(q);
  return qscale;
}

// The second pass gives a B frame no quantizer of its own: it takes those of the nearest
// references on either side, weighted by distance (their mean and the I offset where both are I
// frames), then adds the B offset, half of it for a B frame kept as a reference, whose own
// quantizer stands half an offset above the others'. Reference B frames look past each other
// to the I and P frames; the others take any reference.
void ApplyBFrameRule(const std::vector<TEntry>& entries, const TRateSettings& settings,
                     std::vector<double>& qp) {
  const int64_t n = static_cast<int64_t>(entries.size());
  const double pbOffset = 6.0 * std::log2(std::fabs(settings.PbFactor));
  const double ipOffset = 6.0 * std::log2(std::fabs(settings.IpFactor));
  const auto isRef = [&](int64_t i, bool anyRef) {
    return entries[static_cast<size_t>(i)].Slice != SliceB ||
           (anyRef && entries[static_cast<size_t>(i)].KeptAsRef);
  };
  // The nearest reference before and after each frame, of either kind.
  std::vector<int64_t> before[2], after[2];
  for (int kind = 0; kind < 2; ++kind) {
    before[kind].assign(static_cast<size_t>(n), -1);
    after[kind].assign(static_cast<size_t>(n), -1);
    for (int64_t i = 0, last = -1; i < n; ++i) {
      before[kind][static_cast<size_t>(i)] = last;
      if (isRef(i, kind == 1)) last = i;
    }
    for (int64_t i = n - 1, next = -1; i >= 0; --i) {
      after[kind][static_cast<size_t>(i)] = next;
      if (isRef(i, kind == 1)) next = i;
    }
  }
  for (const bool refPass : {true, false}) {
    for (int64_t i = 0; i < n; ++i) {
      const TEntry& e = entries[static_cast<size_t>(i)];
      if (e.Slice != SliceB || e.KeptAsRef != refPass) continue;
      const int kind = refPass ? 0 : 1;
      const int64_t r0 = before[kind][static_cast<size_t>(i)], r1 = after[kind][static_cast<size_t>(i)];
      if (r0 < 0 && r1 < 0) continue;
      const auto refQp = [&](int64_t r) {
        const TEntry& ref = entries[static_cast<size_t>(r)];
        return qp[static_cast<size_t>(r)] - (ref.Slice == SliceB ? pbOffset / 2 : 0);
      };
      const bool i0 = r0 >= 0 && entries[static_cast<size_t>(r0)].Slice == SliceI;
      const bool i1 = r1 >= 0 && entries[static_cast<size_t>(r1)].Slice == SliceI;
      double q;
      if (r0 < 0)
        q = refQp(r1);
      else if (r1 < 0)
        q = refQp(r0);
      else if (i0 && i1)
        q = (refQp(r0) + refQp(r1)) / 2 + ipOffset;
      else if (i0)
        q = refQp(r1);
      else if (i1)
        q = refQp(r0);
      else
        q = (refQp(r0) * static_cast<double>(r1 - i) + refQp(r1) * static_cast<double>(i - r0)) /
            static_cast<double>(r1 - r0);
      qp[static_cast<size_t>(i)] = q + (e.KeptAsRef ? pbOffset / 2 : pbOffset);
    }
  }
}

// x265's second pass codes the first frame of the file at the quantizer of the first P frame
// after it, without the I offset its plan gives it (measured with x265 3.5, with the CU tree
// and without).
void ApplyX265FirstFrameRule(const std::vector<TEntry>& entries, std::vector<double>& qp) {
  if (entries.empty() || entries[0].Slice != SliceI) return;
  int64_t next = -1;
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].Slice == SliceP &&
        (next < 0 || entries[i].Coded < entries[static_cast<size_t>(next)].Coded))
      next = static_cast<int64_t>(i);
  if (next > 0) qp[0] = qp[static_cast<size_t>(next)];
}

}  // namespace

int32_t TSecondPassPlan::Size(size_t Frame) const {
  return static_cast<int32_t>(std::min<int64_t>(std::llround(Frames[Frame].Bits / 8), INT32_MAX));
}

std::string SecondPassUnavailableReason(TStatsFormat Format) {
  switch (Format) {
    case TStatsFormat::X264:
    case TStatsFormat::X265:
      return {};
    case TStatsFormat::XviD:
      return "A second pass can be planned only from an x264 or x265 log; this is an XviD file";
    case TStatsFormat::FFmpeg:
      return "A second pass can be planned only from an x264 or x265 log; this is an FFmpeg log";
  }
  return {};
}

TSecondPassPlan PlanSecondPass(std::string_view Bytes, double TargetKbps) {
  Bytes = SkipByteOrderMark(Bytes);
  const TStatsFormat format = DetectStatsFormat(Bytes.substr(0, StatsFormatProbeBytes));
  if (const std::string reason = SecondPassUnavailableReason(format); !reason.empty()) Refuse(reason);
  const TLogOptions options = TLogOptions::FromLog(Bytes);
  TSecondPassPlan plan;
  plan.Format = format;
  const std::string rc(options.Get("rc").value_or("abr"));
  const std::optional<double> logKbps = options.Number("bitrate");
  plan.TargetKbps = TargetKbps > 0 ? TargetKbps : logKbps.value_or(0);
  if (!(plan.TargetKbps > 0) || !std::isfinite(plan.TargetKbps))
    Refuse("The log was written with rc=" + rc +
           " and states no bitrate: a second pass needs a target bitrate");
  plan.FrameRate = options.Number("fps").value_or(0);
  if (!(plan.FrameRate > 0) || !std::isfinite(plan.FrameRate))
    Refuse("The log states no frame rate: a second pass cannot be planned without one");
  const TRateSettings settings = ReadSettings(options, format);
  plan.Warnings = Warnings(options, format);

  double blocks = 0;
  TRowParser parser(Bytes, format);
  TPlanner planner(parser.Parse(plan.FrameRate, blocks), settings, blocks);
  double duration = 0, fixedBits = 0;
  for (const TEntry& e : planner.Entries()) {
    duration += e.Duration;
    fixedBits += e.Misc;
  }
  const double available = plan.TargetKbps * 1000.0 * duration;
  if (available < fixedBits)
    Refuse("The target of " + Fixed(plan.TargetKbps, 0) +
           " kbps is too low: the frames' headers alone need " + Fixed(fixedBits / duration / 1000.0, 0) +
           " kbps");
  std::vector<double> qp = planner.Solve(available, plan.RateFactor);
  for (double& q : qp) q = QScaleToQp(q);
  if (format == TStatsFormat::X265) ApplyX265FirstFrameRule(planner.Entries(), qp);
  ApplyBFrameRule(planner.Entries(), settings, qp);

  plan.Frames.resize(planner.Entries().size());
  for (size_t i = 0; i < qp.size(); ++i) {
    const TEntry& e = planner.Entries()[i];
    TPlannedFrame& f = plan.Frames[i];
    f.Quantizer = qp[i];
    f.Bits = BitsAt(e, QpToQScale(qp[i]));
    f.LowConfidence = e.IntraHeavy || std::fabs(f.Quantizer - e.FirstQp) >= 6;
  }
  return plan;
}

std::vector<TFrameInfo> PlannedFrames(const std::vector<TFrameInfo>& FirstPass, const TSecondPassPlan& Plan) {
  std::vector<TFrameInfo> frames(FirstPass.begin(),
                                 FirstPass.begin() + std::min(FirstPass.size(), Plan.Frames.size()));
  for (size_t i = 0; i < frames.size(); ++i) {
    const double hundredths = std::clamp(std::round(Plan.Frames[i].Quantizer * 100), -32767.0, 32767.0);
    frames[i].QuantHundredths = static_cast<int16_t>(hundredths);
    frames[i].Quant = static_cast<int32_t>(std::lround(hundredths / 100));
    frames[i].Length = Plan.Size(i);
  }
  return frames;
}
