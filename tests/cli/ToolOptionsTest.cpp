// The command line's options: what each valid command asks for, and every invalid one refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/BrevantisTool.h"

namespace {

// Checks how ParseToolOptions reads whole command lines, each written as one string that Words
// splits at its spaces. A valid line is judged by the options returned, an invalid one by the
// TUsageError thrown. Each single space separates two words, so an argument containing a space
// cannot be written here, and two spaces in a row would give an empty argument. The last test
// calls InformationText instead, which takes the raw argument array.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = line.find(' ', start);
    // For the last word end is npos, and the huge length that results makes substr take all that
    // is left.
    words.push_back(line.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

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

// The first line is no tool command: it gives None and an empty File instead of an error. The
// others show that the file may come before or after the options, and that --json, --csv or
// --max-kbps alone is enough for Stats.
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
                    TValidCase{"--frame 12 --png out.png --fps 25 v.mkv", TToolKind::Picture, "v.mkv"}));

TEST(ToolOptions, ValuesAreKept) {
  const TToolOptions o = ParseToolOptions(Words("--png g.png --size 640x360 --zoom 4 --mode bytes --fps 50 f.pass"));
  EXPECT_EQ(o.Png, "g.png");
  EXPECT_EQ(o.Width, 640);
  EXPECT_EQ(o.Height, 360);
  EXPECT_EQ(o.Zoom, 4);
  EXPECT_EQ(o.KbpsMode, false);
  EXPECT_EQ(o.Fps, 50.0);
  const TToolOptions cap = ParseToolOptions(Words("--max-kbps 7500.5 --window 0.5 f.pass"));
  // 7500.5 and 0.5 have exact binary forms, so plain equality is enough.
  EXPECT_EQ(cap.MaxKbps, 7500.5);
  EXPECT_EQ(cap.WindowSeconds, 0.5);
  EXPECT_EQ(ParseToolOptions(Words("--summary f.pass")).WindowSeconds, 1.0);
}

class InvalidCommands : public testing::TestWithParam<const char*> {};

TEST_P(InvalidCommands, AreRefused) {
  // Another type of exception fails the case just as no exception does.
  EXPECT_THROW(ParseToolOptions(Words(GetParam())), TUsageError) << GetParam();
}

// Some lines are wrong only in their combination: --window 2 is refused with --summary but valid
// with --max-kbps above, and --fps 25 is refused when nothing says what to produce.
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
                                         "--summary --zoom 2 a.pass"));

TEST(ToolOptions, HelpAndVersionComeFirst) {
  char program[] = "brevantis", summary[] = "--summary", help[] = "--help", version[] = "--version";
  char* withHelp[] = {program, summary, help, version};
  EXPECT_STREQ(InformationText(4, withHelp), HelpText());
  // Here version stands before help and wins, while above help stood first: the earlier of the two
  // decides.
  char* withVersion[] = {program, version, help};
  // Finding the text at position 0 means that the answer starts with it, whatever follows.
  EXPECT_EQ(std::string(InformationText(3, withVersion)).rfind("Brevantis ", 0), 0u);
  char* none[] = {program, summary};
  // Null means there is nothing to print.
  EXPECT_EQ(InformationText(2, none), nullptr);
}

}  // namespace
