/*
 * Turns the command line into a TToolOptions, and builds the help text from the same table that
 * drives the parsing. ReadCommandLine first lets InformationText answer --help and --version, then
 * ParseToolOptions walks the arguments and lets each table entry store its own value. Only after
 * that walk does CheckCombination judge which options go together and choose the kind of run, so
 * options may come in any order. It also sets File, which the last check, that the output is not
 * the input, depends on. Every refusal is a TUsageError, which ReadCommandLine prints with the
 * help.
 */
#include "cli/ToolOptions.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Exceptions.h"
#include "stats/FileKinds.h"

namespace {

// The highest rate --fps takes: above it no encode exists and figures lose their precision.
constexpr double MaxFps = 1000;

// The whole text must be the number: "25fps" stops the parse before the end and is refused, while
// "1e3" is taken as 1000. The parser also accepts "inf" and "nan", and a NaN passes both
// comparisons, so isfinite is what refuses it.
double ParseNumber(const char* Option, const std::string& Text, double Max) {
  double value = 0;
  const char* end = Text.data() + Text.size();
  const auto result = std::from_chars(Text.data(), end, value);
  if (Text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0 ||
      value > Max)
    throw TUsageError{std::string(Option) + " needs a positive number" +
                      (std::isfinite(Max) ? " of at most " + std::to_string(static_cast<int64_t>(Max)) : "") +
                      ", not \"" + ValueExcerpt(Text) + "\""};
  return value;
}

// Both bounds are included. "2.5" stops at the point and is refused, and a number too large for 64
// bits is refused through the error code, before its value could matter.
int64_t ParseWhole(const char* Option, const std::string& Text, int64_t Min, int64_t Max) {
  int64_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto result = std::from_chars(Text.data(), end, value);
  if (Text.empty() || result.ec != std::errc() || result.ptr != end || value < Min || value > Max)
    throw TUsageError{std::string(Option) + " needs a whole number from " + std::to_string(Min) + " to " +
                      std::to_string(Max) + ", not \"" + ValueExcerpt(Text) + "\""};
  return value;
}

// As a Max this refuses no finite value, and ParseNumber leaves the limit out of its message.
constexpr double Unbounded = INFINITY;

using enum TOptionRole;

// One row serves parsing, help and messages. The help prints the rows in this order, and its
// heading "Without a window:" goes before the first row that is not Information, so the
// Information rows stay first. An empty argument name means that no value is read, and a null
// Apply means that parsing passes the option over. An option given twice keeps its last value,
// since each Apply overwrites.
const TToolOption Options[] = {
    {"--help", "", Information, nullptr, "show this help and exit"},
    {"--version", "", Information, nullptr, "show the version and exit"},
    {"--summary", "", Command, [](TToolOptions& o, const std::string&) { o.Summary = true; },
     "print the statistics file's format, frames, duration, total bytes, average and peak one-second bitrate "
     "and the figures of each frame class as aligned text"},
    {"--json", "", Command, [](TToolOptions& o, const std::string&) { o.Json = true; },
     "print the same as one JSON object (null for a figure that has no value)"},
    {"--csv", "", Command, [](TToolOptions& o, const std::string&) { o.Csv = true; },
     "write the frames as CSV to standard output (of a VIDEO: frame,type,class,size,key of its own frames)"},
    {"--max-kbps", "K", Command,
     [](TToolOptions& o, const std::string& v) { o.MaxKbps = ParseNumber("--max-kbps", v, Unbounded); },
     "exit with status 3, naming the first window, when any window of --window seconds is above K kbps"},
    {"--vbv", "R:B[:F0]", Command,
     [](TToolOptions& o, const std::string& v) {
       // An empty result means that the text was not of the form, or broke a rule on its values;
       // it is turned into a usage error here.
       o.Vbv = ParseVbv(v);
       if (!o.Vbv)
         throw TUsageError{
             "--vbv needs RATE:BUFFER or RATE:BUFFER:INITIAL in kbps and kbits, the initial "
             "fill at most the buffer, not \"" +
             v + "\""};
     },
     "model the decoder's buffer of a rate cap: R kbps fill a buffer of B kbits that starts F0 full "
     "(default 0.9 B), frames leaving in coding order where the log tells it; exit with status 3 naming "
     "the first frame that underflows it; with --csv add vbv_fill, the kbits before each frame"},
    {"--gops", "", Command, [](TToolOptions& o, const std::string&) { o.Gops = true; },
     "write the keyframe intervals as CSV: start,frames,seconds,bytes,kbps,i,p,b,mean_quantizer"},
    {"--png", "OUT", Command, [](TToolOptions& o, const std::string& v) { o.Png = v; },
     "render the graph of FILE as a fresh start shows it, as PNG (with --size); with --frame, write a "
     "picture of VIDEO"},
    {"--frame", "N", Command,
     [](TToolOptions& o, const std::string& v) { o.Frame = ParseWhole("--frame", v, 0, INT32_MAX); },
     "with --png OUT, write picture N of VIDEO as PNG at its own size"},
    {"--fps", "R", Modifier,
     [](TToolOptions& o, const std::string& v) { o.Fps = ParseNumber("--fps", v, MaxFps); },
     "the frame rate for any of these, above 0 and at most 1000 (default: the rate the file states, else "
     "the stored rate of the graph)"},
    {"--window", "S", Modifier,
     [](TToolOptions& o, const std::string& v) {
       o.WindowSeconds = ParseNumber("--window", v, Unbounded);
       // The window has a default, so its value alone cannot tell whether --window was given;
       // CheckCombination refuses it without --max-kbps by this flag.
       o.WindowGiven = true;
     },
     "the window of --max-kbps in seconds (default 1): at least one frame and at most the file's duration"},
    {"--predict", "KBPS", Modifier,
     [](TToolOptions& o, const std::string& v) { o.PredictKbps = ParseNumber("--predict", v, Unbounded); },
     "plan the second pass of an x264 or x265 log at KBPS kbps: --csv adds predicted_quantizer, "
     "predicted_size and confidence, --summary and --json add its peak one-second bitrate and mean quantizer "
     "per class, and --max-kbps checks the predicted second pass instead of the first"},
    {"--size", "WxH", Modifier,
     [](TToolOptions& o, const std::string& v) {
       // The split is at the first x: "640x360" gives 640 and 360, while "640x360x2" leaves
       // "360x2" for the height, which ParseWhole refuses.
       const size_t x = v.find('x');
       if (x == std::string::npos)
         throw TUsageError{"--size needs WIDTHxHEIGHT, not \"" + ValueExcerpt(v) + "\""};
       o.Width = static_cast<int32_t>(ParseWhole("--size", v.substr(0, x), 1, 16384));
       o.Height = static_cast<int32_t>(ParseWhole("--size", v.substr(x + 1), 1, 16384));
     },
     "the size of the graph's picture for --png, each side 1 to 16384 pixels"},
    {"--zoom", "Z", Modifier,
     [](TToolOptions& o, const std::string& v) {
       o.Zoom = static_cast<int32_t>(ParseWhole("--zoom", v, 1, INT32_MAX));
     },
     "the graph's zoom for --png (default 1)"},
    {"--mode", "bytes|kbps", Modifier,
     [](TToolOptions& o, const std::string& v) {
       if (v != "bytes" && v != "kbps")
         throw TUsageError{"--mode is bytes or kbps, not \"" + ValueExcerpt(v) + "\""};
       o.KbpsMode = v == "kbps";
     },
     "the graph's mode for --png: frame sizes (default) or bitrates"},
    {"--compare", "B", Modifier, [](TToolOptions& o, const std::string& v) { o.Compare = v; },
     "with --csv, --summary or --json: compare FILE with B, a statistics file or a video's own frames, frame "
     "by frame (display frame numbers): --csv adds B's columns to every frame of FILE, --summary and --json "
     "print both files' "
     "figures and those of the difference"},
    {"--offset", "N", Modifier,
     [](TToolOptions& o, const std::string& v) {
       // The range is symmetric and leaves out the lowest 32-bit value, so that a negated offset
       // still fits in 32 bits.
       o.Offset = static_cast<int32_t>(ParseWhole("--offset", v, -INT32_MAX, INT32_MAX));
       // Tells "--offset 0" from no --offset at all, which CheckCombination needs to refuse it
       // without --compare.
       o.OffsetGiven = true;
     },
     "with --compare: B's frame k stands at frame k + N of FILE (default 0); only the frames both have are "
     "compared"},
};

const TExitStatus Statuses[] = {
    {ToolOk, "done"},
    {ToolReadError, "a file could not be read or written"},
    {ToolUsageError, "bad options"},
    {ToolCapExceeded, "the cap of --max-kbps is exceeded, or a frame underflows the buffer of --vbv"},
};

constexpr std::string_view Usage[] = {
    "brevantis [FILE]... [/auto]",
    "brevantis --summary|--json|--csv|--max-kbps K ... FILE",
    "brevantis --png OUT --size WxH ... FILE",
    "brevantis --frame N --png OUT VIDEO",
};

// InformationText and ParseToolOptions both stop looking for options here, so a file named --help
// can be opened after it.
constexpr std::string_view EndOfOptions = "--";

// The name must match exactly, letter case included: neither a shortened name nor "--fps=25" is
// found. The pointer is into the static table and stays valid.
const TToolOption* FindOption(std::string_view Name) {
  for (const TToolOption& option : Options)
    if (option.Name == Name) return &option;
  return nullptr;
}

// The names of the options of a role, for a sentence: "--a, --b and --c" (or Last "or").
std::string RoleNames(TOptionRole Role, const char* Last) {
  std::vector<std::string_view> names;
  for (const TToolOption& option : Options)
    if (option.Role == Role) names.push_back(option.Name);
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name takes the word and those between take a comma: of three names the second
    // follows ", " and the third " and ".
    if (i > 0) text += i + 1 == names.size() ? std::string(" ") + Last + " " : ", ";
    text += names[i];
  }
  return text;
}

// Which commands and modifiers go together, and the kind of run they make.
void CheckCombination(TToolOptions& o, bool AnyCommand) {
  // Without a command this is the windowed run: any number of files will do, even none, but a
  // modifier would have nothing to act on. File and Kind are left as they were.
  if (!AnyCommand) {
    if (o.Fps || o.Width || o.Zoom || o.KbpsMode || o.WindowGiven || o.PredictKbps || o.Compare ||
        o.OffsetGiven)
      throw TUsageError{RoleNames(Modifier, "and") + " go with " + RoleNames(Command, "or")};
    return;
  }
  if (o.Files.size() != 1) throw TUsageError{o.Files.empty() ? "a file is needed" : "one file only"};
  o.File = o.Files.front();
  // These commands may share one run, as --summary with --max-kbps does; the checks below refuse
  // the pairs that cannot.
  const bool stats = o.Summary || o.Json || o.Csv || o.MaxKbps || o.Vbv || o.Gops;
  if (o.Gops && (o.Summary || o.Json || o.Csv))
    throw TUsageError{"--gops writes its own CSV: it does not go with --summary, --json or --csv"};
  if (o.WindowGiven && !o.MaxKbps) throw TUsageError{"--window goes with --max-kbps"};
  if (o.PredictKbps && !stats)
    throw TUsageError{"--predict goes with --summary, --json, --csv or --max-kbps"};
  if (o.OffsetGiven && !o.Compare) throw TUsageError{"--offset goes with --compare"};
  if (o.Compare && o.PredictKbps) throw TUsageError{"--compare does not go with --predict"};
  if (o.Compare && !(o.Summary || o.Json || o.Csv))
    throw TUsageError{"--compare goes with --csv, --summary or --json"};
  // Tested before --png alone, because a picture run has --png too and would otherwise be taken
  // for a graph.
  if (o.Frame) {
    if (!o.Png) throw TUsageError{"--frame needs --png OUT"};
    if (stats || o.Width || o.Zoom || o.KbpsMode) throw TUsageError{"--frame goes with --png and --fps only"};
    o.Kind = TToolKind::Picture;
  } else if (o.Png) {
    if (stats)
      throw TUsageError{"--png does not go with --summary, --json, --csv, --max-kbps, --vbv or --gops"};
    // Width stands for the whole of --size, which sets both sides or throws.
    if (!o.Width) throw TUsageError{"--png needs --size WxH"};
    o.Kind = TToolKind::Graph;
  } else {
    if (o.Width || o.Zoom || o.KbpsMode) throw TUsageError{"--size, --zoom and --mode go with --png"};
    if (o.Csv && (o.Summary || o.Json)) throw TUsageError{"--csv does not go with --summary or --json"};
    // A command was given and it is neither --frame nor --png, so at least one of the statistics
    // commands is set here.
    o.Kind = TToolKind::Stats;
  }
}

// The name with its folder resolved (links, "..", "."), so that two spellings of one place
// compare equal even when nothing is there yet; the name as given when its folder is not there.
std::string ResolvedPath(const std::string& Name) {
  // "out.png" gives the folder "." and the base "out.png"; "/out.png" gives the folder "/", which
  // cutting at the slash would have left empty.
  const size_t slash = Name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : Name.substr(0, slash);
  const std::string base = slash == std::string::npos ? Name : Name.substr(slash + 1);
  // Such a name has no file part to put back after the resolved folder.
  if (base.empty() || base == "." || base == "..") return Name;
  // Only the folder is resolved, since realpath fails on a file that is not there yet. Given a
  // null buffer it allocates the result, which is copied and then freed here.
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return Name;
  const std::string path = resolved;
  std::free(resolved);
  // The root already ends in a slash; dropping it gives "/out.png" and not "//out.png".
  return (path == "/" ? "" : path) + "/" + base;
}

// Whether writing Output would write onto Input: the same file (through a link, a hard link,
// another spelling), or the same place when they are not both there.
bool SameFile(const std::string& Output, const std::string& Input) {
  // stat follows links, and device and inode together name one file, so hard links and other
  // spellings match as well. If either file cannot be looked up, the resolved names decide.
  struct stat out {};
  struct stat in {};
  if (::stat(Output.c_str(), &out) == 0 && ::stat(Input.c_str(), &in) == 0)
    return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
  return ResolvedPath(Output) == ResolvedPath(Input);
}

// The program never writes onto a file it reads: refused before anything is read or written.
void RefuseOutputOntoInput(const TToolOptions& o) {
  // Needs File, so CheckCombination must have run. The file of --compare needs no test here:
  // CheckCombination allows it only with commands that --png refuses.
  if (o.Png && SameFile(*o.Png, o.File))
    throw TUsageError{"--png \"" + ValueExcerpt(*o.Png) + "\" is the input file \"" + ValueExcerpt(o.File) +
                      "\""};
}

std::string Joined(const std::vector<std::string_view>& Parts, std::string_view Separator) {
  std::string text;
  for (const std::string_view part : Parts) {
    if (!text.empty()) text += Separator;
    text += part;
  }
  return text;
}

// Text wrapped to Width columns, every line after the first indented by Indent.
std::string Wrapped(std::string_view Text, size_t Column, size_t Indent, size_t Width = 80) {
  std::string out;
  // Column is how much of the first line the caller has filled already: Row passes 24, plain
  // paragraphs 0.
  size_t column = Column;
  bool lineStart = true;
  while (!Text.empty()) {
    const size_t end = Text.find(' ');
    const std::string_view word = Text.substr(0, end);
    Text = end == std::string_view::npos ? std::string_view() : Text.substr(end + 1);
    // The 1 is the space before the word. At column 75 a word of 4 ends at exactly 80 and stays,
    // while one of 5 moves down. A word wider than the line is never broken: it stands on a line
    // of its own.
    if (!lineStart && column + 1 + word.size() > Width) {
      out += "\n" + std::string(Indent, ' ');
      column = Indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  return out + "\n";
}

// A two-column row: the term at two spaces, its text at column 24 (or below a long term).
std::string Row(const std::string& Term, std::string_view Text) {
  // At least two spaces part the term from its text, so a term of up to 20 characters shares the
  // line (2 + 20 + 2 = 24) and a longer one sends its text to the next.
  constexpr size_t TextColumn = 24;
  std::string row = "  " + Term;
  if (row.size() + 2 > TextColumn)
    row += "\n" + std::string(TextColumn, ' ');
  else
    row += std::string(TextColumn - row.size(), ' ');
  return row + Wrapped(Text, TextColumn, TextColumn);
}

// Every part comes from a table or from a function that is also public, so a new option, file kind
// or exit status appears here without a change to this function.
std::string BuildHelp() {
  std::string help;
  for (size_t i = 0; i < std::size(Usage); ++i)
    help += (i == 0 ? "Usage: " : "       ") + std::string(Usage[i]) + "\n";
  help += std::string(Purpose()) + "\n\nEach FILE is opened by its extension:\n";
  for (const TKindLine& line : FileKindLines()) help += Row(line.Extensions, line.Help);
  help += "\n" + Wrapped(AutoText(), 0, 0) + "\n" + Wrapped(OptionsEndText(), 0, 0) + "\n";
  bool toolsStarted = false;
  for (const TToolOption& option : Options) {
    if (option.Role != Information && !toolsStarted) {
      help += "\nWithout a window:\n";
      toolsStarted = true;
    }
    std::string term(option.Name);
    if (!option.Argument.empty()) term += " " + std::string(option.Argument);
    help += Row(term, option.Help);
  }
  std::string statuses;
  for (const TExitStatus& status : Statuses)
    statuses +=
        (statuses.empty() ? "" : ", ") + std::to_string(status.Status) + " " + std::string(status.Meaning);
  return help + Wrapped("Exit status: " + statuses + ".", 0, 0);
}

// The compiler joins these literals, so BREVANTIS_VERSION must be defined as a quoted string.
constexpr const char* VersionText = "Brevantis " BREVANTIS_VERSION "\n";

}  // namespace

// The span views a static array, so callers may keep it for the life of the program.
std::span<const TToolOption> ToolOptionTable() { return Options; }

std::span<const TExitStatus> ExitStatuses() { return Statuses; }

std::span<const std::string_view> UsageLines() { return Usage; }

std::string_view Purpose() {
  return "Study the first-pass statistics file of a two-pass encode beside its video.";
}

std::vector<TKindLine> FileKindLines() {
  std::vector<TKindLine> lines;
  for (const TFileKind& kind : FileKinds())
    lines.push_back({Joined(kind.Extensions, ", "), std::string(kind.Help)});
  return lines;
}

std::string AutoText() {
  std::string names;
  const std::vector<std::string_view> lookup = StatsLookupNames();
  for (size_t i = 0; i < lookup.size(); ++i) {
    std::string name(lookup[i]);
    // A lookup name with a star is a pattern on the video's name: "*.log" would be shown as
    // "NAME.log".
    if (const size_t star = name.find('*'); star != std::string::npos) name.replace(star, 1, "NAME");
    names += (i == 0 ? "" : i + 1 == lookup.size() ? " and " : ", ") + name;
  }
  return "/auto, in any letter case and anywhere among the files, loads after all of them the statistics "
         "file "
         "of the last video opened: the first that exists of " +
         names + ", each beside the video, NAME being the video's name without its extension.";
}

std::string_view OptionsEndText() {
  return "An argument that starts with \"-\" is an option, and one that is not known is refused; after "
         "\"--\" "
         "every argument is a file, so a file named -x.pass is opened with \"-- -x.pass\".";
}

const char* HelpText() {
  // Built at the first call and kept, so the pointer returned stays valid.
  static const std::string help = BuildHelp();
  return help.c_str();
}

const char* InformationText(int argc, char** argv) {
  // Starts at 1 to pass over the program's name. The first of the two options found wins, and
  // since nothing is parsed yet, it is answered even beside options that would be refused.
  for (int i = 1; i < argc && argv[i] != EndOfOptions; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return HelpText();
    if (std::strcmp(argv[i], "--version") == 0) return VersionText;
  }
  return nullptr;
}

// A value is the exit status to end with at once; empty means go on with Options, which is written
// only when the whole line parsed.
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

// For "--csv --fps 25 a.pass", --csv sets its flag, --fps takes "25" and steps past it, and
// "a.pass" becomes the only file. CheckCombination then makes it a Stats run.
TToolOptions ParseToolOptions(const std::vector<std::string>& Arguments) {
  TToolOptions o;
  bool anyCommand = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < Arguments.size(); ++i) {
    const std::string& a = Arguments[i];
    // An empty argument counts as a file, and testing for it first keeps front() off an empty
    // string. A lone "-" is not a file: it goes on to be refused as an unknown option.
    if (optionsEnded || a.empty() || a.front() != '-') {
      o.Files.push_back(a);
      continue;
    }
    if (a == EndOfOptions) {
      optionsEnded = true;
      continue;
    }
    const TToolOption* option = FindOption(a);
    if (option == nullptr) throw TUsageError{"unknown option " + ValueExcerpt(a)};
    if (option->Apply == nullptr) continue;
    std::string value;
    if (!option->Argument.empty()) {
      if (i + 1 >= Arguments.size()) throw TUsageError{a + " needs a value"};
      // The next argument is the value whatever it starts with, which is what lets "--offset -3"
      // work.
      value = Arguments[++i];
    }
    option->Apply(o, value);
    anyCommand = anyCommand || option->Role == Command;
  }
  CheckCombination(o, anyCommand);
  // Without a command File was never set, and no output is named.
  if (anyCommand) RefuseOutputOntoInput(o);
  return o;
}
