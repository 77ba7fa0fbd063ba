// The second-pass preview against real second passes. On its first run it encodes three
// synthetic sources of 500 frames at 640x360 (a test pattern, a zooming fractal, a clip with
// hard cuts between unlike material) with ffmpeg: x264 with and without the macroblock tree and
// x265, one thread each, a first pass at 1000 kbps and second passes at 1000, 333 and 2500 kbps,
// each writing its own log (-pass 3 on a copy of the first log); they are kept in
// $TMPDIR/brevantis-plan-bench/. For every case it plans the second pass from the first log and
// the second pass's bitrate, and prints the error of the planned sizes per frame and per
// second (median and 90th percentile) and of the planned quantizers (mean over the first 25
// coded frames and over the clip) against the second pass's own log, beside the same for the
// naive preview (every first-pass frame scaled by the ratio of the bitrates). Then
// predict_1M_frames_ms: the plan of a 1,000,000-row x264 log (the pattern's rows repeated),
// each turn in a forked child, against the limit of 500 ms.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchPlanSources.h"
#include "stats/SecondPass.h"

namespace {

namespace fs = std::filesystem;

using planbench::Factors;
using planbench::Fps;
using planbench::Frames;
using planbench::Sources;
using planbench::TSource;

// Name becomes part of the case's directory, so logs encoded earlier are picked up again as long
// as it stays the same, even after Params has changed. MillionRows also spells out the directory
// of the mbtree entry.
struct TEncoder {
  const char* Name;
  bool X265;
  const char* Params;
};

const TEncoder Encoders[] = {
    {"x264-mbtree", false, "mbtree=1"},
    {"x264-no-mbtree", false, "mbtree=0"},
    {"x265", true, "frame-threads=1:log-level=error"},
};

// The two encoders take the log's path differently: x265 gets pass and path inside its parameter
// string, while for x264 ffmpeg builds the path itself from a prefix. The picture goes to the null
// muxer, since only the log is wanted.
bool Ffmpeg(const TSource& source, const TEncoder& encoder, int kbps, const std::string& pass,
            const std::string& log) {
  std::vector<std::string> args = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-f", "lavfi", "-i", source.Graph, "-frames:v", std::to_string(Frames),
                                   "-b:v", std::to_string(kbps) + "k"};
  if (encoder.X265) {
    args.insert(args.end(), {"-c:v", "libx265", "-x265-params",
                             std::string(encoder.Params) + ":pass=" + pass + ":stats=" + log});
  } else {
    // ffmpeg appends "-0.log" to the prefix, so those six characters are cut off here:
    // "first-0.log" is passed as "first". Every log name handed to this function must therefore
    // end in "-0.log".
    args.insert(args.end(), {"-c:v", "libx264", "-threads", "1", "-x264-params", encoder.Params, "-pass", pass,
                             "-passlogfile", log.substr(0, log.size() - 6)});
  }
  args.insert(args.end(), {"-f", "null", "-"});
  return RunProcess(args, false).Ok;
}

// A file that cannot be opened gives an empty string, which MillionRows takes as "no log yet".
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first log, and the second pass's log at each factor; empty when an encode failed.
std::vector<fs::path> MakeCase(const fs::path& dir, const TSource& source, const TEncoder& encoder) {
  const fs::path caseDir = dir / (std::string(source.Name) + "-" + encoder.Name);
  fs::create_directories(caseDir);
  const fs::path first = caseDir / "first-0.log";
  // Accuracy relies on this order: the first log at index 0, the log for Factors[k] at index k +
  // 1.
  std::vector<fs::path> logs = {first};
  const std::string tree = encoder.X265 ? ".cutree" : ".mbtree";
  if (!fs::exists(first)) {
    std::fprintf(stderr, "encoding %s %s\n", source.Name, encoder.Name);
    if (!Ffmpeg(source, encoder, 1000, "1", first.string())) return {};
  }
  for (const double factor : Factors) {
    const int kbps = static_cast<int>(std::lround(1000 * factor));
    const fs::path second = caseDir / ("second-" + std::to_string(kbps)) / "p-0.log";
    // Pushed before the check for a kept log, so that a skipped encode still fills its place in
    // the list.
    logs.push_back(second);
    if (fs::exists(second)) continue;
    fs::create_directories(second.parent_path());
    // Pass 3 rewrites the log it reads, so it works on a copy and the first log stays as it was
    // for the other bitrates. The copy takes the final name only after ffmpeg succeeds; an encode
    // that broke off leaves no p-0.log to be mistaken for a finished one, and the next run
    // overwrites its work file.
    const fs::path work = second.parent_path() / "work-0.log";
    fs::copy_file(first, work, fs::copy_options::overwrite_existing);
    std::error_code ignored;
    // With mbtree=0 there is no tree file to copy, so an error here is dropped instead of thrown.
    fs::copy_file(first.string() + tree, work.string() + tree, fs::copy_options::overwrite_existing, ignored);
    if (!Ffmpeg(source, encoder, kbps, "3", work.string())) return {};
    fs::rename(work, second);
  }
  return logs;
}

// Coded is the frame's place in coding order (out:); the display number (in:) is the key of the
// map that Rows returns. Bits is the sum of tex, mv and misc.
struct TRow {
  int32_t Coded = 0;
  double Qp = 0, Bits = 0;
};

// Lines that don't start with "in:", such as the options header, are skipped. A row "in:3 out:1
// type:P q:20.00 tex:100 mv:20 misc:5 ;" becomes rows[3] = {1, 20.0, 125}. Tokens are looked up by
// name, so the differing field lists of x264 and x265 both work, but in, out, q, tex, mv and misc
// must be present: stoi and stod throw on an empty value.
std::map<int32_t, TRow> Rows(const std::string& bytes) {
  std::map<int32_t, TRow> rows;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("in:", 0) != 0) continue;
    std::map<std::string, std::string> v;
    std::istringstream tokens(line.substr(0, line.find(';')));
    for (std::string t; tokens >> t;)
      if (const size_t c = t.find(':'); c != std::string::npos) v[t.substr(0, c)] = t.substr(c + 1);
    rows[std::stoi(v["in"])] = {std::stoi(v["out"]), std::stod(v["q"]),
                                std::stod(v["tex"]) + std::stod(v["mv"]) + std::stod(v["misc"])};
  }
  return rows;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

struct TErrors {
  double FrameMedian = 0, FrameP90 = 0, SecondMedian = 0, SecondP90 = 0;
};

// Errors are relative to the actual size and lose their sign: 120 planned against 100 actual
// counts as 20 %, and so does 80. Both vectors must be in the same frame order.
TErrors SizeErrors(const std::vector<double>& predicted, const std::vector<double>& actual) {
  std::vector<double> frames, seconds;
  for (size_t i = 0; i < actual.size(); ++i) frames.push_back(std::fabs(predicted[i] / actual[i] - 1));
  const size_t perSecond = static_cast<size_t>(Fps);
  // Sizes are summed before they are compared, so errors of opposite sign within one second
  // cancel. A last, incomplete second is left out: 510 frames at 25 per second give 20 windows and
  // drop 10 frames.
  for (size_t s = 0; s + perSecond <= actual.size(); s += perSecond) {
    double p = 0, a = 0;
    for (size_t i = s; i < s + perSecond; ++i) p += predicted[i], a += actual[i];
    seconds.push_back(std::fabs(p / a - 1));
  }
  return {Percentile(frames, 0.5) * 100, Percentile(frames, 0.9) * 100, Percentile(seconds, 0.5) * 100,
          Percentile(seconds, 0.9) * 100};
}

const char* Verdict(bool ok) { return ok ? "passes" : "MISSES"; }

void Accuracy() {
  const fs::path dir = fs::temp_directory_path() / "brevantis-plan-bench";
  for (const TSource& source : Sources) {
    for (const TEncoder& encoder : Encoders) {
      const std::vector<fs::path> logs = MakeCase(dir, source, encoder);
      if (logs.empty()) {
        std::printf("plan_accuracy %s %s: not measured (the encode failed)\n", source.Name, encoder.Name);
        continue;
      }
      const std::string firstBytes = Read(logs[0]);
      const std::map<int32_t, TRow> first = Rows(firstBytes);
      for (size_t k = 0; k < std::size(Factors); ++k) {
        const int kbps = static_cast<int>(std::lround(1000 * Factors[k]));
        const std::map<int32_t, TRow> second = Rows(Read(logs[k + 1]));
        TSecondPassPlan plan;
        try {
          plan = PlanSecondPass(firstBytes, kbps);
        } catch (const std::exception& error) {
          std::printf("plan_accuracy %s %s %d kbps: no plan (%s)\n", source.Name, encoder.Name, kbps, error.what());
          continue;
        }
        // The loop below uses one index for the plan and for both maps, so the lengths must agree.
        // The display numbers must also run from 0 without gaps, or at() throws.
        if (plan.Frames.size() != second.size() || second.size() != first.size()) {
          std::printf("plan_accuracy %s %s %d kbps: the passes differ in length\n", source.Name, encoder.Name, kbps);
          continue;
        }
        const size_t n = second.size();
        double firstTotal = 0;
        for (const auto& [display, row] : first) firstTotal += row.Bits;
        // The bits the bitrate allows for the clip, divided by the bits the first pass spent. For
        // 500 frames at 25 per second, 1000 kbps allows 20,000,000 bits; a first pass of
        // 25,000,000 gives 0.8.
        const double scale = kbps * 1000.0 * static_cast<double>(n) / Fps / firstTotal;
        std::vector<double> predicted(n), naive(n), actual(n);
        std::vector<std::pair<int32_t, int32_t>> coded;
        double qpClip = 0;
        for (size_t i = 0; i < n; ++i) {
          const TRow& a = second.at(static_cast<int32_t>(i));
          predicted[i] = plan.Frames[i].Bits;
          naive[i] = first.at(static_cast<int32_t>(i)).Bits * scale;
          actual[i] = a.Bits;
          // The coding number comes first in the pair, so the sort puts frames in coding order
          // while the second member still leads back to the display index.
          coded.emplace_back(a.Coded, static_cast<int32_t>(i));
          qpClip += std::fabs(plan.Frames[i].Quantizer - a.Qp);
        }
        std::sort(coded.begin(), coded.end());
        double qpFirst = 0;
        // Needs a clip of at least 25 frames.
        for (size_t j = 0; j < 25; ++j) {
          const size_t i = static_cast<size_t>(coded[j].second);
          qpFirst += std::fabs(plan.Frames[i].Quantizer - second.at(coded[j].second).Qp);
        }
        qpFirst /= 25;
        qpClip /= static_cast<double>(n);
        const TErrors p = SizeErrors(predicted, actual), b = SizeErrors(naive, actual);
        std::printf(
            "plan_accuracy %s %s %d kbps: sizes per frame median %.1f %% p90 %.1f %%, per second median %.1f %% p90 "
            "%.1f %%; quantizer first 25 coded %.3f, clip %.3f | naive: per frame median %.1f %% p90 %.1f %%, per "
            "second median %.1f %% p90 %.1f %%\n",
            source.Name, encoder.Name, kbps, p.FrameMedian, p.FrameP90, p.SecondMedian, p.SecondP90, qpFirst, qpClip,
            b.FrameMedian, b.FrameP90, b.SecondMedian, b.SecondP90);
        // The clip with hard cuts is held only to the comparison with the naive preview. A missed
        // goal is just printed and does not change the exit code.
        const bool goalCase = std::string(source.Name) != "cuts";
        std::printf("  goals: per-second p90 not worse than naive %s", Verdict(p.SecondP90 <= b.SecondP90));
        if (goalCase)
          std::printf("; first-25 quantizer <= %.2f %s", encoder.X265 ? 0.15 : 0.05,
                      Verdict(qpFirst <= (encoder.X265 ? 0.15 : 0.05)));
        if (goalCase && k == 0)
          std::printf("; per-second median <= 3 %% %s, p90 <= 7 %% %s", Verdict(p.SecondMedian <= 3),
                      Verdict(p.SecondP90 <= 7));
        std::printf("\n");
        // Encoding the next case can take long; flushing shows each result at once even when the
        // output goes to a pipe or file.
        std::fflush(stdout);
      }
    }
  }
}

// The pattern's first-pass rows repeated to a million, numbered on.
std::string MillionRows() {
  // Must match the directory and file name that MakeCase builds for this source and encoder.
  const fs::path first = fs::temp_directory_path() / "brevantis-plan-bench" / "pattern-x264-mbtree" / "first-0.log";
  const std::string bytes = Read(first);
  const size_t lf = bytes.find('\n');
  if (bytes.empty() || lf == std::string::npos) return {};
  std::string out = bytes.substr(0, lf + 1);
  std::vector<std::string> rows;
  std::istringstream in(bytes.substr(lf + 1));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("in:", 0) == 0) rows.push_back(line);
  const int n = static_cast<int>(rows.size());
  out.reserve(130u << 20);
  // Only whole copies are added, so the total may fall short of a million: 500 rows fit exactly
  // 2000 times, 300 rows would give 999,900.
  for (int base = 0; base + n <= 1000000; base += n)
    for (const std::string& row : rows) {
      const int in = std::stoi(row.substr(3)), outNumber = std::stoi(row.substr(row.find("out:") + 4));
      // Both numbers move by the same base, which keeps each copy's frame reordering intact. With
      // base 500, "in:3 out:1 type:P" becomes "in:503 out:501 type:P"; the rest of the row is
      // copied from the space after the out number.
      out += "in:" + std::to_string(in + base) + " out:" + std::to_string(outNumber + base) +
             row.substr(row.find(' ', row.find("out:")));
      out += '\n';
    }
  return out;
}

void PlanSpeed() {
  // Built once, ahead of the turns, so that making the log is not part of any timing.
  const std::string log = MillionRows();
  if (log.empty()) {
    std::printf("predict_1M_frames_ms: not measured\n");
    return;
  }
  std::vector<double> ms;
  for (int turn = 0; turn < 7; ++turn) {
    const TChildRun run = RunInChild([&](TChildRun& r) { r.Values[0] = PlanSecondPass(log, 1000).Frames.size(); });
    // Failed turns are left out, and the count printed with the result shows how many remain.
    if (run.Ok) ms.push_back(run.Seconds * 1000);
  }
  const TSpread s = Spread(ms);
  std::printf("predict_1M_frames_ms: %.0f (min %.0f, median %.0f, max %.0f; %zu turns in fresh children; limit 500: "
              "median %s, worst %s)\n",
              s.Median, s.Min, s.Median, s.Max, ms.size(), Verdict(s.Median <= 500), Verdict(s.Max <= 500));
}

}  // namespace

// With --speed nothing is encoded, so the timing depends on the log kept by an earlier full run;
// without it PlanSpeed reports "not measured". In a full run Accuracy has to come first for the
// same reason.
int main(int argc, char** argv) {
  const bool speedOnly = argc > 1 && std::string(argv[1]) == "--speed";
  if (!speedOnly) Accuracy();
  PlanSpeed();
  return 0;
}
