#include "cli/BrevantisTool.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/Registry.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameExport.h"
#include "stats/RangeReport.h"
#include "stats/RangeStats.h"
#include "stats/StatsFile.h"

namespace {

// The graph's own default when nothing is stored.
constexpr double DefaultFps = 23.976;

bool StartsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

double ParseNumber(const std::string& Option, const std::string& Text) {
  double value = 0;
  const char* end = Text.data() + Text.size();
  const auto result = std::from_chars(Text.data(), end, value);
  if (Text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0)
    throw TUsageError{Option + " needs a positive number, not \"" + Text + "\""};
  return value;
}

int64_t ParseWhole(const std::string& Option, const std::string& Text, int64_t Min, int64_t Max) {
  int64_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto result = std::from_chars(Text.data(), end, value);
  if (Text.empty() || result.ec != std::errc() || result.ptr != end || value < Min || value > Max)
    throw TUsageError{Option + " needs a whole number from " + std::to_string(Min) + " to " + std::to_string(Max) +
                      ", not \"" + Text + "\""};
  return value;
}

// Writes everything or reports that it could not (a full disk, a closed pipe).
bool WriteOut(std::string_view Text) { return std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size(); }

}  // namespace

namespace {

constexpr const char* Help =
    "Usage: brevantis [FILE]... [/auto]\n"
    "       brevantis --summary|--json|--csv|--max-kbps K ... FILE\n"
    "       brevantis --png OUT --size WxH ... FILE\n"
    "       brevantis --frame N --png OUT VIDEO\n"
    "Study the first-pass statistics file of a two-pass encode beside its video.\n"
    "\n"
    "Each FILE is opened by its extension: .pass and .stats as a statistics file, .avi, .mkv,\n"
    ".webm, .mp4, .m4v, .mov, .ts, .m2ts, .264, .h264, .265, .hevc, .ivf and .obu as a\n"
    "video. /auto, in any letter case and anywhere among the files, loads after all of them\n"
    "the statistics file of the last video opened: the one beside the video (.pass, then\n"
    ".stats), else the one in the sibling folder ../stats.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Without a window:\n"
    "  --summary FILE        print the statistics file's format, frames, duration, total bytes,\n"
    "                        average and peak one-second bitrate and the figures of each frame\n"
    "                        class as aligned text\n"
    "  --json FILE           print the same as one JSON object\n"
    "  --csv FILE            write the frames as CSV to standard output\n"
    "  --png OUT --size WxH [--zoom Z] [--mode bytes|kbps] FILE\n"
    "                        render the graph of FILE as a fresh start shows it, as PNG\n"
    "  --frame N --png OUT VIDEO\n"
    "                        write picture N of VIDEO as PNG at its own size\n"
    "  --fps R               the frame rate for any of these (default: the rate the file\n"
    "                        states, else the stored rate of the graph)\n"
    "  --max-kbps K [--window S] FILE\n"
    "                        exit with status 3, naming the first window, when any window of\n"
    "                        S seconds (default 1) is above K kbps\n"
    "Exit status: 0 done, 1 a file could not be read, 2 bad options, 3 the cap is exceeded.\n";

constexpr const char* VersionText = "Brevantis " BREVANTIS_VERSION "\n";

}  // namespace

const char* HelpText() { return Help; }

const char* InformationText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return Help;
    if (std::strcmp(argv[i], "--version") == 0) return VersionText;
  }
  return nullptr;
}

std::optional<int> ReadCommandLine(int argc, char** argv, TToolOptions& Options) {
  if (const char* text = InformationText(argc, argv)) {
    // A text that did not reach its reader (a full disk, a closed pipe) is a failure.
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? ToolOk : ToolReadError;
  }
  try {
    Options = ParseToolOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const TUsageError& error) {
    std::fprintf(stderr, "brevantis: %s\n\n%s", error.Message.c_str(), HelpText());
    return ToolUsageError;
  }
  return std::nullopt;
}

TToolOptions ParseToolOptions(const std::vector<std::string>& Arguments) {
  TToolOptions o;
  bool any = false;
  bool renderingOption = false;  // --size, --zoom, --mode
  bool windowGiven = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < Arguments.size(); ++i) {
    const std::string& a = Arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= Arguments.size()) throw TUsageError{a + " needs a value"};
      return Arguments[++i];
    };
    if (a == "--summary") {
      o.Summary = any = true;
    } else if (a == "--json") {
      o.Json = any = true;
    } else if (a == "--csv") {
      o.Csv = any = true;
    } else if (a == "--png") {
      o.Png = value();
      any = true;
    } else if (a == "--frame") {
      o.Frame = ParseWhole(a, value(), 0, INT32_MAX);
      any = true;
    } else if (a == "--max-kbps") {
      o.MaxKbps = ParseNumber(a, value());
      any = true;
    } else if (a == "--fps") {
      o.Fps = ParseNumber(a, value());
    } else if (a == "--window") {
      o.WindowSeconds = ParseNumber(a, value());
      windowGiven = true;
    } else if (a == "--size") {
      const std::string& size = value();
      const size_t x = size.find('x');
      if (x == std::string::npos) throw TUsageError{"--size needs WIDTHxHEIGHT, not \"" + size + "\""};
      o.Width = static_cast<int32_t>(ParseWhole(a, size.substr(0, x), 1, 16384));
      o.Height = static_cast<int32_t>(ParseWhole(a, size.substr(x + 1), 1, 16384));
      renderingOption = true;
    } else if (a == "--zoom") {
      o.Zoom = static_cast<int32_t>(ParseWhole(a, value(), 1, INT32_MAX));
      renderingOption = true;
    } else if (a == "--mode") {
      const std::string& mode = value();
      if (mode != "bytes" && mode != "kbps") throw TUsageError{"--mode is bytes or kbps, not \"" + mode + "\""};
      o.KbpsMode = mode == "kbps";
      renderingOption = true;
    } else {
      files.push_back(a);
    }
  }
  if (!any) {
    if (o.Fps || renderingOption || windowGiven)
      throw TUsageError{"--fps, --size, --zoom, --mode and --window go with --summary, --json, --csv, --png, "
                        "--frame or --max-kbps"};
    return o;
  }
  for (const std::string& f : files)
    if (StartsWith(f, "--")) throw TUsageError{"unknown option " + f};
  if (files.size() != 1) throw TUsageError{files.empty() ? "a file is needed" : "one file only"};
  o.File = files.front();
  const bool stats = o.Summary || o.Json || o.Csv || o.MaxKbps;
  if (windowGiven && !o.MaxKbps) throw TUsageError{"--window goes with --max-kbps"};
  if (o.Frame) {
    if (!o.Png) throw TUsageError{"--frame needs --png OUT"};
    if (stats || o.Width || o.Zoom || o.KbpsMode) throw TUsageError{"--frame goes with --png and --fps only"};
    o.Kind = TToolKind::Picture;
  } else if (o.Png) {
    if (stats) throw TUsageError{"--png does not go with --summary, --json, --csv or --max-kbps"};
    if (!o.Width) throw TUsageError{"--png needs --size WxH"};
    o.Kind = TToolKind::Graph;
  } else {
    if (o.Width || o.Zoom || o.KbpsMode) throw TUsageError{"--size, --zoom and --mode go with --png"};
    if (o.Csv && (o.Summary || o.Json)) throw TUsageError{"--csv does not go with --summary or --json"};
    o.Kind = TToolKind::Stats;
  }
  return o;
}

double ToolFrameRate(const TToolOptions& Options, std::optional<double> StatedFps) {
  if (Options.Fps) return *Options.Fps;
  if (StatedFps) return *StatedFps;
  // Read only: an object that may query values never touches the file.
  TRegistry registry(KEY_QUERY_VALUE);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (registry.OpenKey(QStringLiteral("\\Software\\Tamberlow\\Brevantis\\Graph"), false)) {
    try {
      const double fps = registry.ReadFloat(QStringLiteral("FPS"));
      if (std::isfinite(fps)) return fps;
    } catch (const std::exception&) {
      // A missing or unreadable value leaves the default.
    }
  }
  return DefaultFps;
}

TRateSource ToolRateSource(const TToolOptions& Options, std::optional<double> StatedFps) {
  return Options.Fps ? TRateSource::Option : StatedFps ? TRateSource::Log : TRateSource::Settings;
}

namespace {

struct TCapResult {
  bool Exceeded = false;
  int32_t Start = -1;
  int32_t Frames = 0;
  double Kbps = 0;
};

// The first window of the file whose bitrate is above the cap, or the peak when none is.
TCapResult CheckCap(const std::vector<TFrameInfo>& Frames, double Fps, double Seconds, double Cap) {
  TCapResult result;
  const int32_t count = static_cast<int32_t>(Frames.size());
  if (count == 0) return result;
  const int32_t window = std::min(count, TRangeIndex::WindowForRate(Seconds * Fps));
  int64_t sum = 0;
  for (int32_t i = 0; i < window; ++i) sum += Frames[i].Length;
  for (int32_t start = 0;; ++start) {
    const double kbps = *Kbps(sum, window, Fps);
    if (kbps > Cap) return {true, start, window, kbps};
    if (result.Start < 0 || kbps > result.Kbps) result = {false, start, window, kbps};
    if (start + window >= count) return result;
    sum += Frames[start + window].Length - Frames[start].Length;
  }
}

}  // namespace

int RunStatsTool(const TToolOptions& Options) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  try {
    ReadStatsFrames(Options.File, frames, totals, layout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brevantis: %s: %s\n", Options.File.c_str(), e.what());
    return ToolReadError;
  }
  const std::string format = StatsFormatName(layout.Format);
  const std::optional<double> stated =
      layout.FrameRate > 0 ? std::optional<double>(static_cast<double>(layout.FrameRate)) : std::nullopt;
  const double fps = ToolFrameRate(Options, stated);
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;

  bool written = true;
  if (Options.Csv) {
    SmoothFrameLengths(frames, nullptr);
    WriteFramesCsv(frames, layout, 0, last, fps, [&](std::string_view text) { written = written && WriteOut(text); });
  }
  if (Options.Summary || Options.Json) {
    TRangeIndex index;
    index.Build(frames, TRangeIndex::WindowForRate(fps));
    const TRangeStats stats = index.Query(0, last);
    const TReportSource source{Options.File, format, fps, ToolRateSource(Options, stated)};
    if (Options.Summary && !Options.Json) written = WriteOut(RangeReportText(source, stats));
    if (Options.Json) written = WriteOut(RangeReportJson(source, stats));
  }
  int status = ToolOk;
  if (Options.MaxKbps) {
    if (!(fps > 0)) {
      std::fprintf(stderr, "brevantis: --max-kbps needs a frame rate above 0 (give --fps)\n");
      return ToolUsageError;
    }
    const TCapResult cap = CheckCap(frames, fps, Options.WindowSeconds, *Options.MaxKbps);
    std::string line = Options.File + ": ";
    if (cap.Exceeded) {
      line += "the window of " + std::to_string(cap.Frames) + " frames from frame " + std::to_string(cap.Start) +
              " (at " + Fixed(cap.Start / fps, 3) + " s) reaches " + Fixed(cap.Kbps, 2) + " kbps, above " +
              Fixed(*Options.MaxKbps, 2) + " kbps\n";
      status = ToolCapExceeded;
    } else if (cap.Start >= 0) {
      line += "no window of " + std::to_string(cap.Frames) + " frames is above " + Fixed(*Options.MaxKbps, 2) +
              " kbps; the highest, from frame " + std::to_string(cap.Start) + ", reaches " + Fixed(cap.Kbps, 2) +
              " kbps\n";
    } else {
      line += "no frames\n";
    }
    // A JSON object on standard output stays one object; the verdict then goes to errors.
    if (Options.Json)
      std::fputs(line.c_str(), stderr);
    else
      written = written && WriteOut(line);
  }
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "brevantis: the output could not be written\n");
    return ToolReadError;
  }
  return status;
}
