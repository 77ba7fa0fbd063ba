// Whether a second-pass preview for XviD statistics files would be worth building: the plan of
// libxvid's two-pass plugin, as ffmpeg runs it (every tuning parameter left at 0, so the plugin's
// own defaults: no curve compression, no keyframe boost, overflow control on), against real
// second passes. On its first run it encodes the three sources of StatsSecondPassBench with
// ffmpeg's libxvid, one thread, no B-frames (ffmpeg's default): a first pass at 1000 kbps writing
// the statistics file, then second passes at 1000, 333 and 2500 kbps into AVIs whose packet sizes
// (read with ffprobe) are the truth; all kept in $TMPDIR/brevantis-plan-bench/NAME-xvid/. For
// each case it prints the error per second (median and 90th percentile) of the plugin's planned
// sizes, of the same plan with a 10 % keyframe boost, and of the naive preview (every first-pass
// frame scaled by one ratio to the target), with the goals the x264 preview is held to: on the
// pattern and the fractal at 1000 kbps a per-second median of 3 % or less and a p90 of 7 % or
// less, and never a p90 worse than naive.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchPlanSources.h"
#include "stats/StatsFile.h"

namespace {

namespace fs = std::filesystem;
using namespace planbench;

bool Encode(const TSource& source, int kbps, const std::vector<std::string>& tail) {
  std::vector<std::string> args = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  args.insert(args.end(), {"-f", "lavfi", "-i", source.Graph, "-frames:v", std::to_string(Frames)});
  args.insert(args.end(),
              {"-c:v", "libxvid", "-threads", "1", "-bf", "0", "-b:v", std::to_string(kbps) + "k"});
  args.insert(args.end(), tail.begin(), tail.end());
  return RunProcess(args, false).Ok;
}

// The video packets' sizes in stream order; empty when ffprobe fails.
std::vector<double> PacketSizes(const fs::path& avi) {
  const TProcessRun run = RunProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v",
                                      "-show_entries", "packet=size", "-of", "csv=p=0", avi.string()});
  std::vector<double> sizes;
  if (!run.Ok) return sizes;
  std::istringstream in(run.Output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) sizes.push_back(std::stod(line));
  return sizes;
}

// The statistics file and the second passes' AVIs by factor; empty when an encode failed.
std::vector<fs::path> MakeCase(const fs::path& dir, const TSource& source) {
  const fs::path caseDir = dir / (std::string(source.Name) + "-xvid");
  fs::create_directories(caseDir);
  const std::string prefix = (caseDir / "first").string();
  const fs::path stats = prefix + "-0.log";
  std::vector<fs::path> files = {stats};
  if (!fs::exists(stats)) {
    std::fprintf(stderr, "encoding %s xvid\n", source.Name);
    if (!Encode(source, 1000, {"-pass", "1", "-passlogfile", prefix, "-f", "avi", "/dev/null"})) return {};
  }
  for (const double factor : Factors) {
    const fs::path avi = caseDir / ("second-" + std::to_string(Kbps(factor)) + ".avi");
    files.push_back(avi);
    if (fs::exists(avi)) continue;
    const fs::path work = caseDir / "work.avi";
    if (!Encode(source, Kbps(factor), {"-pass", "2", "-passlogfile", prefix, work.string()})) return {};
    fs::rename(work, avi);
  }
  return files;
}

int TypeIndex(char type) {
  switch (type) {
    case 'i':
    case 'I':
      return 0;
    case 'b':
    case 'B':
      return 2;
    default:
      return 1;
  }
}

// The plugin's scaled curve: the bytes of each frame beyond its invariant header part scaled by
// one factor so the file meets the target, frames that would fall under the smallest size of
// their type held there, then the keyframes' boost taken from the P and B frames.
std::vector<double> PluginPlan(const std::vector<TFrameInfo>& frames, int kbps, int keyframeBoost) {
  const size_t n = frames.size();
  const int headerPart[3] = {1, 2, 8};
  std::vector<int64_t> invariant(n), length(n);
  int64_t totalInvariant = 0, totalVariable = 0;
  int64_t minLength[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
  for (size_t i = 0; i < n; ++i) {
    const int t = TypeIndex(frames[i].FrameType);
    length[i] = frames[i].Length;
    invariant[i] = frames[i].HLength / headerPart[t];
    totalInvariant += invariant[i];
    totalVariable += length[i] - invariant[i];
    minLength[t] = std::min(minLength[t], length[i]);
  }
  const int64_t blocks = frames[0].KBlocks + frames[0].MBlocks + frames[0].UBlocks;
  minLength[0] = std::min(minLength[0], (blocks * 22 + 240) / 8);
  minLength[1] = std::min(minLength[1], (blocks + 88) / 8);
  minLength[2] = std::min<int64_t>(minLength[2], 8);
  int64_t target =
      static_cast<int64_t>(kbps) * 1000 * static_cast<int64_t>(n) / (static_cast<int64_t>(Fps) * 8);
  const auto scaled = [&](size_t i, double scaler) {
    return invariant[i] + static_cast<int64_t>(static_cast<double>(length[i] - invariant[i]) * scaler);
  };
  double scaler = static_cast<double>(target - totalInvariant) / static_cast<double>(totalVariable);
  std::vector<int64_t> plan(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const int t = TypeIndex(frames[i].FrameType);
    if (scaled(i, scaler) < minLength[t]) target -= plan[i] = minLength[t];
  }
  scaler = static_cast<double>(target - totalInvariant) / static_cast<double>(totalVariable);
  int64_t predicted = 0, boost = 0;
  for (size_t i = 0; i < n; ++i) {
    if (plan[i] == 0) plan[i] = scaled(i, scaler);
    if (TypeIndex(frames[i].FrameType) == 0)
      boost += std::max(plan[i] * keyframeBoost / 100, minLength[0] - plan[i]);
    else
      predicted += plan[i];
  }
  const double tax =
      predicted > 0 ? static_cast<double>(predicted - boost) / static_cast<double>(predicted) : 1;
  std::vector<double> sizes(n);
  for (size_t i = 0; i < n; ++i) {
    const double bytes = static_cast<double>(plan[i]);
    sizes[i] = TypeIndex(frames[i].FrameType) == 0 ? bytes + bytes * keyframeBoost / 100 : bytes * tax;
  }
  return sizes;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

struct TErrors {
  double Median = 0, P90 = 0;
};

TErrors PerSecond(const std::vector<double>& predicted, const std::vector<double>& actual) {
  std::vector<double> seconds;
  const size_t perSecond = static_cast<size_t>(Fps);
  for (size_t s = 0; s + perSecond <= actual.size(); s += perSecond) {
    double p = 0, a = 0;
    for (size_t i = s; i < s + perSecond; ++i) p += predicted[i], a += actual[i];
    seconds.push_back(std::fabs(p / a - 1));
  }
  return {Percentile(seconds, 0.5) * 100, Percentile(seconds, 0.9) * 100};
}

const char* Verdict(bool ok) { return ok ? "passes" : "MISSES"; }

void MeasureCase(const TSource& source, const std::vector<TFrameInfo>& frames, size_t k,
                 const fs::path& avi) {
  const int kbps = Kbps(Factors[k]);
  const std::vector<double> actual = PacketSizes(avi);
  if (actual.size() != frames.size()) {
    std::printf("xvid_plan_accuracy %s %d kbps: %zu packets for %zu frames, not measured\n", source.Name,
                kbps, actual.size(), frames.size());
    return;
  }
  double firstTotal = 0, actualTotal = 0, planTotal = 0;
  for (const TFrameInfo& f : frames) firstTotal += f.Length;
  for (const double a : actual) actualTotal += a;
  const double scale = kbps * 1000.0 / 8 * static_cast<double>(frames.size()) / Fps / firstTotal;
  std::vector<double> naive;
  for (const TFrameInfo& f : frames) naive.push_back(f.Length * scale);
  const std::vector<double> plan = PluginPlan(frames, kbps, 0), boosted = PluginPlan(frames, kbps, 10);
  for (const double p : plan) planTotal += p;
  const TErrors p = PerSecond(plan, actual), b = PerSecond(boosted, actual), nv = PerSecond(naive, actual);
  std::printf(
      "xvid_plan_accuracy %s %d kbps: the second pass made %.3f of the planned bytes; per second: plan "
      "median %.1f "
      "%% p90 %.1f %% | plan with 10 %% keyframe boost median %.1f %% p90 %.1f %% | naive median %.1f %% p90 "
      "%.1f "
      "%%\n",
      source.Name, kbps, actualTotal / planTotal, p.Median, p.P90, b.Median, b.P90, nv.Median, nv.P90);
  std::printf("  goals: per-second p90 not worse than naive %s", Verdict(p.P90 <= nv.P90));
  if (std::string(source.Name) != "cuts" && k == 0)
    std::printf("; per-second median <= 3 %% %s, p90 <= 7 %% %s", Verdict(p.Median <= 3),
                Verdict(p.P90 <= 7));
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "brevantis-plan-bench";
  for (const TSource& source : Sources) {
    const std::vector<fs::path> files = MakeCase(dir, source);
    if (files.empty()) {
      std::printf("xvid_plan_accuracy %s: not measured (the encode failed)\n", source.Name);
      continue;
    }
    std::vector<TFrameInfo> frames;
    TStatsTotals totals;
    try {
      ReadStatsRecords(files[0].string(), frames, totals);
    } catch (const std::exception& error) {
      std::printf("xvid_plan_accuracy %s: the statistics file was refused (%s)\n", source.Name, error.what());
      continue;
    }
    if (frames.empty()) continue;
    for (size_t k = 0; k < std::size(Factors); ++k) MeasureCase(source, frames, k, files[k + 1]);
  }
  return 0;
}
