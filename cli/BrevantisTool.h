#pragma once
// The command line's work without windows: a statistics file summarised as text or JSON, its
// frames as CSV, a bitrate cap checked, and the options of the graph and picture renderings
// that the windowed program carries out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/RangeReport.h"

enum class TToolKind {
  None,     // no tool option: the program starts its windows
  Stats,    // --summary, --json, --csv, --max-kbps
  Graph,    // --png OUT --size WxH on a statistics file
  Picture,  // --frame N --png OUT on a video
};

struct TToolOptions {
  TToolKind Kind = TToolKind::None;
  bool Summary = false;
  bool Json = false;
  bool Csv = false;
  std::optional<std::string> Png;
  int32_t Width = 0;
  int32_t Height = 0;
  std::optional<int32_t> Zoom;
  std::optional<bool> KbpsMode;  // --mode kbps (true) or bytes (false)
  std::optional<int64_t> Frame;
  std::optional<double> Fps;
  std::optional<double> MaxKbps;
  double WindowSeconds = 1;
  std::string File;
};

// Thrown for arguments that make no valid command; the caller prints it with the usage.
struct TUsageError {
  std::string Message;
};

// Reads the arguments after the program name. Kind None when no tool option is given (the
// arguments are then left to the windowed program untouched).
TToolOptions ParseToolOptions(const std::vector<std::string>& Arguments);

// The exit statuses of the tool runs.
constexpr int ToolOk = 0;
constexpr int ToolReadError = 1;
constexpr int ToolUsageError = 2;
constexpr int ToolCapExceeded = 3;

// Runs a Stats command, printing to standard output and errors to standard error; returns the
// exit status.
int RunStatsTool(const TToolOptions& Options);

// The frame rate a tool run uses: --fps, else the rate the file states, else the stored rate
// of the graph, else the graph's default.
double ToolFrameRate(const TToolOptions& Options, std::optional<double> StatedFps);
// Where ToolFrameRate takes its rate from.
TRateSource ToolRateSource(const TToolOptions& Options, std::optional<double> StatedFps);

// The usage, as --help prints it.
const char* HelpText();
// The text of the first --help or --version among the arguments, or nullptr when there is
// none; checked before anything else, so neither opens a display.
const char* InformationText(int argc, char** argv);

// The start of both executables: prints --help or --version, or a bad option's message with
// the usage, and then returns the exit status; otherwise fills Options and returns nothing.
std::optional<int> ReadCommandLine(int argc, char** argv, TToolOptions& Options);
