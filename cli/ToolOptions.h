#pragma once
// The command line's options as one table (name, argument, role, check, help) that both the
// parse and --help read, and the texts --help and the manual page are made of.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/BufferModel.h"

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
  std::optional<double> PredictKbps;
  std::optional<TVbvSettings> Vbv;  // --vbv R:B[:F0]
  bool Gops = false;  // --predict: the second pass planned at this target
  // --compare B: a second statistics file compared with FILE, its frame k at frame k + Offset.
  std::optional<std::string> Compare;
  int32_t Offset = 0;
  bool OffsetGiven = false;
  double WindowSeconds = 1;
  bool WindowGiven = false;
  std::string File;
  // Every argument that is no option, in order ("/auto" among them), without the "--" that
  // ends the options: what the windowed program opens.
  std::vector<std::string> Files;
};

// Thrown for arguments that make no valid command; the caller prints it with the usage.
struct TUsageError {
  std::string Message;
};

// What an option does: answers and exits (--help), chooses what a run does (--summary), or
// changes a command (--fps). A modifier without a command is refused.
enum class TOptionRole { Information, Command, Modifier };

struct TToolOption {
  std::string_view Name;      // "--fps"
  std::string_view Argument;  // the value's name in the help ("R"); empty for an option without one
  TOptionRole Role;
  // Checks the value (empty for an option without one) and keeps it; throws TUsageError.
  void (*Apply)(TToolOptions& Options, const std::string& Value);
  std::string_view Help;  // one paragraph; --help wraps it
};

// In the order --help lists them.
std::span<const TToolOption> ToolOptionTable();

// The exit statuses of the tool runs.
constexpr int ToolOk = 0;
constexpr int ToolReadError = 1;
constexpr int ToolUsageError = 2;
constexpr int ToolCapExceeded = 3;

struct TExitStatus {
  int Status;
  std::string_view Meaning;
};
std::span<const TExitStatus> ExitStatuses();

// The pieces of the help that are no option: the usage lines, what the program is for, how
// files are opened (one line a kind: extensions, what it is), the "/auto" switch and "--".
std::span<const std::string_view> UsageLines();
std::string_view Purpose();
struct TKindLine {
  std::string Extensions;  // ".pass, .stats"
  std::string Help;
};
std::vector<TKindLine> FileKindLines();
std::string AutoText();
std::string_view OptionsEndText();

// Reads the arguments after the program name. Kind None when no tool option is given (the
// files are then left to the windowed program). Any other argument that starts with "-" before
// a "--" is refused.
TToolOptions ParseToolOptions(const std::vector<std::string>& Arguments);

// The usage, as --help prints it.
const char* HelpText();
// The text of the first --help or --version among the arguments before any "--", or nullptr
// when there is none; checked before anything else, so neither opens a display.
const char* InformationText(int argc, char** argv);

// The start of both executables: prints --help or --version, or a bad option's message with
// the usage, and then returns the exit status; otherwise fills Options and returns nothing.
std::optional<int> ReadCommandLine(int argc, char** argv, TToolOptions& Options);
