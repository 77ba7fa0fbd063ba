// The command line's options: what each valid command asks for, and every invalid one refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/BrevantisTool.h"
#include "stats/FileKinds.h"

namespace {

// Splits command lines written as single strings into words, hands them to ParseToolOptions and
// checks the TToolOptions that comes back or the TUsageError thrown. The case tables cover which
// command and files a line yields, and the separate tests cover values, defaults and bounds.
// InformationText takes a count and an array as main does, so its tests build those by hand. The
// last tests hold the help and an error message against the tables of options, file kinds, lookup
// names and exit statuses, so that a row missing from the text fails.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = line.find(' ', start);
    // For the last word end is npos, and the huge length is cut by substr at the end of the line.
    words.push_back(line.substr(start, end - start));
    if (end == std::string::npos) break;
    // Two spaces in a row give an empty word, but a trailing space gives none: after "a " start
    // equals the size and the loop ends. There is no quoting, so a word cannot contain a space.
    start = end + 1;
  }
  return words;
}

// Line leaves out the program's name. A line without a command is valid too: it gives the kind
// None and an empty File.
struct TValidCase {
  const char* Line;
  TToolKind Kind;
  const char* File;
};

class ValidCommands : public testing::TestWithParam<TValidCase> {};

TEST_P(ValidCommands, AreRead) {
  const TToolOptions o = ParseToolOptions(Words(GetParam().Line));
  EXPECT_EQ(o.Kind, GetParam().Kind);
  EXPECT_EQ(o.File, GetParam().File);
}

// The file may stand before, between or after the options. In "--summary --compare b.log a.log"
// the option takes b.log as its value, which leaves a.log as File, and in "--offset -3" the word
// with a dash is a value, not an unknown option. --max-kbps works as a command by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidCommands,
    testing::Values(TValidCase{"a.pass b.avi /auto", TToolKind::None, ""},
                    TValidCase{"--summary a.pass", TToolKind::Stats, "a.pass"},
                    TValidCase{"a.pass --json --fps 29.97", TToolKind::Stats, "a.pass"},
                    TValidCase{"--summary --json a.log", TToolKind::Stats, "a.log"},
                    TValidCase{"--csv --fps 25 a.pass", TToolKind::Stats, "a.pass"},
                    TValidCase{"--max-kbps 8000 --window 2 a.pass", TToolKind::Stats, "a.pass"},
                    TValidCase{"--summary --max-kbps 8000 a.pass", TToolKind::Stats, "a.pass"},
                    TValidCase{"--png out.png --size 1920x1000 --zoom 16 --mode kbps a.pass", TToolKind::Graph, "a.pass"},
                    TValidCase{"--frame 12 --png out.png --fps 25 v.mkv", TToolKind::Picture, "v.mkv"},
                    TValidCase{"--csv a.log --compare b.log --offset -3", TToolKind::Stats, "a.log"},
                    TValidCase{"--summary --compare b.log a.log", TToolKind::Stats, "a.log"}));

TEST(ToolOptions, ValuesAreKept) {
  const TToolOptions o = ParseToolOptions(Words("--png g.png --size 640x360 --zoom 4 --mode bytes --fps 50 f.pass"));
  EXPECT_EQ(o.Png, "g.png");
  EXPECT_EQ(o.Width, 640);
  EXPECT_EQ(o.Height, 360);
  EXPECT_EQ(o.Zoom, 4);
  EXPECT_EQ(o.KbpsMode, false);
  EXPECT_EQ(o.Fps, 50.0);
  // 7500.5 and 0.5 are exact in binary, so comparing the doubles for equality is sound.
  const TToolOptions cap = ParseToolOptions(Words("--max-kbps 7500.5 --window 0.5 f.pass"));
  EXPECT_EQ(cap.MaxKbps, 7500.5);
  EXPECT_EQ(cap.WindowSeconds, 0.5);
  // Without --window the length is one second.
  EXPECT_EQ(ParseToolOptions(Words("--summary f.pass")).WindowSeconds, 1.0);
}

class InvalidCommands : public testing::TestWithParam<const char*> {};

TEST_P(InvalidCommands, AreRefused) {
  EXPECT_THROW(ParseToolOptions(Words(GetParam())), TUsageError) << GetParam();
}

// Besides missing and surplus files, these cover options used with the wrong command, such as
// --window without --max-kbps, and values just out of range. 1e999 overflows a double, 2147483648
// is one more than a signed 32-bit integer holds, and 1000.01 lies just over the highest frame
// rate. "--summary -- a.pass b.pass" fails for its two files, not for the "--".
INSTANTIATE_TEST_SUITE_P(Cases, InvalidCommands,
                         testing::Values("--summary", "--summary a.pass b.pass", "--summary --bogus a.pass",
                                         "--fps 25 a.pass", "--size 10x10 a.pass", "--summary --fps 0 a.pass",
                                         "--summary --fps -3 a.pass", "--summary --fps nan a.pass",
                                         "--summary --fps 25x a.pass", "--summary --fps", "--max-kbps 0 a.pass",
                                         "--max-kbps abc a.pass", "--summary --window 2 a.pass",
                                         "--csv --summary a.pass", "--png out.png a.pass",
                                         "--png out.png --size 640 a.pass", "--png out.png --size 0x10 a.pass",
                                         "--png out.png --size 640x360 --summary a.pass",
                                         "--png out.png --size 640x360 --mode loud a.pass",
                                         "--png out.png --size 640x360 --zoom 0 a.pass", "--frame 3 v.avi",
                                         "--frame -1 --png o.png v.avi", "--frame 3 --png o.png --size 9x9 v.avi",
                                         "--summary --zoom 2 a.pass", "--summary --fps 1000.01 a.pass",
                                         "--summary --fps 1e308 a.pass", "--max-kbps 10 --window 1e999 a.pass",
                                         "--max-kbps 10 --window inf a.pass",
                                         // Unknown options, with a command or without one.
                                         "--bogus x.log", "-x.pass", "- a.pass", "-h", "--HELP", "-version",
                                         "--help=x", "a.pass --summary=1", "--summary -- a.pass b.pass",
                                         // A comparison needs its file and goes with --csv, --summary or --json.
                                         "--compare b.log a.log", "--csv --offset 2 a.log", "--csv --compare a.log",
                                         "--max-kbps 10 --compare b.log a.log",
                                         "--png o.png --size 9x9 --compare b.log a.log",
                                         "--csv --compare b.log --offset 1.5 a.log",
                                         "--csv --compare b.log --offset 2147483648 a.log"));

TEST(ToolOptions, CompareAndOffsetAreKept) {
  const TToolOptions o = ParseToolOptions(Words("--json a.log --compare b.log --offset -12"));
  EXPECT_EQ(o.Compare, "b.log");
  EXPECT_EQ(o.Offset, -12);
  // An offset that is not given counts as 0.
  EXPECT_EQ(ParseToolOptions(Words("--csv a.log --compare b.log")).Offset, 0);
}

TEST(ToolOptions, HelpAndVersionComeFirst) {
  // Writable arrays, because the parameter is an array of char* as in main and a string literal
  // does not convert to that. The counts passed below include the program's name.
  char program[] = "brevantis", summary[] = "--summary", help[] = "--help", version[] = "--version";
  // Of --help and --version the one that stands first wins, and a command ahead of them does not
  // get in the way.
  char* withHelp[] = {program, summary, help, version};
  EXPECT_STREQ(InformationText(4, withHelp), HelpText());
  char* withVersion[] = {program, version, help};
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(std::string(InformationText(3, withVersion)).rfind("Brevantis ", 0), 0u);
  char* none[] = {program, summary};
  // A null result means that the line asks for no information.
  EXPECT_EQ(InformationText(2, none), nullptr);
}

// "--" ends the options: what follows is a file, whatever it looks like; only the first
// "--" is the end, and "/auto" stays a switch among the files on either side of it.
struct TEndCase {
  // Files holds the expected names in the order of the line, without the "--" that ended the
  // options.
  const char* Line;
  TToolKind Kind;
  std::vector<std::string> Files;
};

class EndOfOptions : public testing::TestWithParam<TEndCase> {};

TEST_P(EndOfOptions, MakesTheRestFiles) {
  const TToolOptions o = ParseToolOptions(Words(GetParam().Line));
  EXPECT_EQ(o.Kind, GetParam().Kind);
  EXPECT_EQ(o.Files, GetParam().Files);
  // File is filled only for a command; without one the names are in Files alone.
  if (o.Kind != TToolKind::None) {
    EXPECT_EQ(o.File, GetParam().Files.front());
  }
}

// In "-- -- -" the first "--" ends the options, and the second and the "-" are files. After the
// end "/auto" is listed as a file and "--summary" no longer selects a command, so the kind stays
// None.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfOptions,
    testing::Values(TEndCase{"-- -x.pass", TToolKind::None, {"-x.pass"}},
                    TEndCase{"a.avi -- -x.pass /auto", TToolKind::None, {"a.avi", "-x.pass", "/auto"}},
                    TEndCase{"-- --summary a.pass", TToolKind::None, {"--summary", "a.pass"}},
                    TEndCase{"-- -- -", TToolKind::None, {"--", "-"}},
                    TEndCase{"--summary -- -x.pass", TToolKind::Stats, {"-x.pass"}},
                    TEndCase{"--json --fps 25 -- --help", TToolKind::Stats, {"--help"}}));

TEST(ToolOptions, AFileAfterTheEndOfOptionsIsNoHelpRequest) {
  char program[] = "brevantis", end[] = "--", help[] = "--help", version[] = "--version", file[] = "a.pass";
  char* afterEnd[] = {program, file, end, help, version};
  EXPECT_EQ(InformationText(5, afterEnd), nullptr);
  // --version counts because it stands before the end, while the --help after it is only a file
  // name.
  char* beforeEnd[] = {program, version, end, help};
  EXPECT_NE(InformationText(4, beforeEnd), nullptr);
  EXPECT_NE(InformationText(4, beforeEnd), HelpText());
}

TEST(ToolOptions, FpsAndWindowBounds) {
  // The upper bound is inclusive: 1000 is taken here, while 1000.01 is among the refused lines.
  EXPECT_EQ(ParseToolOptions(Words("--summary --fps 1000 a.pass")).Fps, 1000.0);
  EXPECT_EQ(ParseToolOptions(Words("--summary --fps 0.001 a.pass")).Fps, 0.001);
  // A very long but finite window is accepted. WindowGiven tells a window that was asked for from
  // the default, which the value alone could not.
  const TToolOptions longWindow = ParseToolOptions(Words("--max-kbps 10 --window 1e300 a.pass"));
  EXPECT_TRUE(longWindow.WindowGiven);
  EXPECT_FALSE(ParseToolOptions(Words("--max-kbps 10 a.pass")).WindowGiven);
  // EXPECT_THROW would not give access to the message, so the exception is caught by hand; the
  // failure line is reached only if nothing was thrown.
  try {
    ParseToolOptions(Words("--summary --fps 1001 a.pass"));
    ADD_FAILURE() << "--fps 1001 was taken";
  } catch (const TUsageError& error) {
    EXPECT_NE(error.Message.find("at most 1000"), std::string::npos) << error.Message;
  }
}

// The help is made from the tables: every option with its argument, every kind's extensions,
// every name the lookup tries, every exit status; no line is wider than a terminal.
TEST(ToolOptions, HelpListsTheTables) {
  const std::string help = HelpText();
  for (const TToolOption& option : ToolOptionTable()) {
    std::string term = "  " + std::string(option.Name);
    if (!option.Argument.empty()) term += " " + std::string(option.Argument);
    // The two leading spaces and the closing one tie the match to a whole entry, so a name that
    // merely begins a longer one does not count.
    EXPECT_NE(help.find(term + " "), std::string::npos) << term;
  }
  // Extensions are joined by commas, so the last of a kind is followed by a space and the others
  // by a comma.
  for (const TFileKind& kind : FileKinds())
    for (const std::string_view extension : kind.Extensions)
      EXPECT_NE(help.find(std::string(extension) + (extension == kind.Extensions.back() ? " " : ",")),
                std::string::npos)
          << extension;
  for (const std::string_view name : StatsLookupNames()) {
    std::string shown(name);
    // The help shows the pattern's star as NAME: "*.x" would be looked for as "NAME.x".
    if (const size_t star = shown.find('*'); star != std::string::npos) shown.replace(star, 1, "NAME");
    EXPECT_NE(help.find(shown), std::string::npos) << shown;
  }
  // The statuses' sentence is wrapped like any other.
  std::string flowing;
  // Each run of spaces and line breaks becomes one space and leading ones vanish, so "a", a line
  // break, four spaces and "b" turn into "a b", and a sentence matches wherever it was wrapped.
  for (const char c : help)
    if (c != ' ' && c != '\n')
      flowing += c;
    else if (!flowing.empty() && flowing.back() != ' ')
      flowing += ' ';
  for (const TExitStatus& status : ExitStatuses())
    EXPECT_NE(flowing.find(std::to_string(status.Status) + " " + std::string(status.Meaning)), std::string::npos);
  size_t start = 0;
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    // The line break itself is not counted, so a line of exactly 80 characters passes.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(help.rfind("Usage: brevantis [FILE]... [/auto]\n", 0), 0u);
}

// A modifier without a command names every modifier and every command of the table.
TEST(ToolOptions, ModifierWithoutCommandNamesTheTable) {
  try {
    ParseToolOptions(Words("--fps 25 a.pass"));
    ADD_FAILURE() << "--fps without a command was taken";
  } catch (const TUsageError& error) {
    for (const TToolOption& option : ToolOptionTable())
      if (option.Role != TOptionRole::Information) {
        EXPECT_NE(error.Message.find(option.Name), std::string::npos) << error.Message;
      }
  }
}

}  // namespace
