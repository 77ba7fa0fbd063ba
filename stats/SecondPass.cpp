#include "stats/SecondPass.h"

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "stats/LogOptions.h"
#include "stats/RangeReport.h"
#include "stats/SecondPassRows.h"

using namespace PlanRows;

namespace {

constexpr size_t FramesPerBlock = 1 << 16;
size_t BlockCount(size_t frames) { return (frames + FramesPerBlock - 1) / FramesPerBlock; }

struct TRateSettings {
  double QComp = 0.6, IpFactor = 1.4, PbFactor = 1.3, QBlur = 0.5, CplxBlur = 20;
  double QpMin = 0, QpMax = 69, QpStep = 4;
  bool Tree = false;  // x264's mbtree, x265's cutree
  int BFrames = 0;
};

constexpr double BaseFrameDuration = 0.04;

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
  TPlanner planner(ReadRows(Bytes, format, plan.FrameRate, blocks), settings, blocks);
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
