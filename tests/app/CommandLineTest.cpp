/*
 * Starts the main window with lists of command-line arguments and compares what it then shows with
 * the expected state. A case fills the temporary folder with copied fixtures, then Start runs the
 * window, and the checks read the message box, listing, graph, video and recent files. A failing
 * argument does not stop the later ones: the texts gather in one box, with '\r' after each.
 * Further tests cover which video "/auto" takes and OpenFile called directly, where a failure
 * reaches the caller as an exception. Files must be in place before Start.
 */
#include "core/Busy.h"
#include "platform/Application.h"
#include "core/Exceptions.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// "%D" in a case stands for the test's temporary folder.
struct TCommandLineCase {
  const char* Name;
  std::vector<std::pair<const char*, const char*>> Files;  // name in the folder, fixture copied
  std::vector<const char*> Arguments;
  // Holds the failures in argument order, so two failing arguments give "first\rsecond\r" in a
  // single box.
  const char* Errors;   // the "Error" box's text; empty for no box
  const char* Listing;  // the statistics file shown, or empty
  const char* Video;    // FVideoFileName, or empty
  // Newest first: opening one.pass and then two.pass expects two.pass at the front. A statistics
  // file that "/auto" finds is not in it.
  std::vector<const char*> Recent;
  // Kept last and given a default, so a case that does not need it can leave it out.
  bool InFolder = false;  // run from the temporary folder
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TCommandLineCase& c, std::ostream* os) { *os << c.Name; }

class CommandLine : public MainWindowTest, public testing::WithParamInterface<TCommandLineCase> {
protected:
  // Used for arguments and expected values alike, so both sides name the same folder, which
  // differs from run to run.
  QString Expand(const char* Text) {
    return QString::fromUtf8(Text).replace(QStringLiteral("%D"), Dir.path());
  }
};

TEST_P(CommandLine, OpensEveryArgumentInOrderAndCollectsTheFailures) {
  const TCommandLineCase& c = GetParam();
  // A case lists the new name first, while Copy takes the fixture first, hence the swapped order.
  for (const auto& [name, fixture] : c.Files) Copy(QString::fromUtf8(fixture), QString::fromUtf8(name));
  // Must come before Start, since a relative argument such as "b.pass" is looked up in the current
  // folder and is expected back as "%D/b.pass".
  if (c.InFolder) QDir::setCurrent(Dir.path());
  QStringList arguments;
  for (const char* argument : c.Arguments) arguments << Expand(argument);

  Start(arguments);

  if (*c.Errors == 0) {
    // The streamed text is evaluated only when the check fails, so Messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(Scripted().Messages.empty()) << Scripted().Messages[0].Text.toStdString();
  } else {
    // An ASSERT, because the lines below read Messages[0] and must not run on an empty list.
    ASSERT_EQ(Scripted().Messages.size(), 1u);
    EXPECT_EQ(Scripted().Messages[0].Text, Expand(c.Errors));
    EXPECT_EQ(Scripted().Messages[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Scripted().Messages[0].Flags, MB_OK | MB_ICONERROR);
  }
  // Comparing with the file's bytes tells which of several statistics files was loaded last. With
  // no file expected, the listing must be empty.
  EXPECT_EQ(Memo().Text(), *c.Listing ? Bytes(Expand(c.Listing)) : QByteArray());
  EXPECT_EQ(Form->Graph()->isVisible(), *c.Listing != 0);
  EXPECT_EQ(Form->FVideoFileName, Expand(c.Video));
  EXPECT_EQ(Form->Video()->isVisible(), *c.Video != 0);
  QStringList recent;
  for (const char* entry : c.Recent) recent << Expand(entry);
  EXPECT_EQ(Form->FRecentFiles, recent);
  // The load must be over by the time Start returns; a work item still marked as running would
  // show here.
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(
        TCommandLineCase{"NoArguments", {}, {}, "", "", "", {}},
        TCommandLineCase{"UnknownExtensionThenStats",
                         {{"b.pass", "small.pass"}},
                         {"a.txt", "%D/b.pass"},
                         "Unknown filename extension: a.txt\r",
                         "%D/b.pass",
                         "",
                         {"%D/b.pass"}},
        TCommandLineCase{"TwoFailuresInOrder",
                         {},
                         {"a.txt", "%D/none.pass"},
                         "Unknown filename extension: a.txt\r"
                         "Cannot open file \"%D/none.pass\". No such file or directory\r",
                         "",
                         "",
                         {}},
        TCommandLineCase{"MissingVideoIsNamedBesideAMissingStatsFile",
                         {},
                         {"%D/none.avi", "%D/none.pass"},
                         "Cannot open file \"%D/none.avi\". No such file or directory\r"
                         "Cannot open file \"%D/none.pass\". No such file or directory\r",
                         "",
                         "",
                         {}},
        TCommandLineCase{"AutoInCapitalsLoadsTheVideosStats",
                         {{"movie.avi", "small.avi"}, {"movie.pass", "small.pass"}},
                         {"/AUTO", "%D/movie.avi"},
                         "",
                         "%D/movie.pass",
                         "%D/movie.avi",
                         {"%D/movie.avi"}},
        TCommandLineCase{"AutoAlone", {}, {"/auto"}, "", "", "", {}},
        TCommandLineCase{"AutoWithAVideoWithoutStats",
                         {{"movie.avi", "small.avi"}},
                         {"%D/movie.avi", "/Auto"},
                         "",
                         "",
                         "%D/movie.avi",
                         {"%D/movie.avi"}},
        TCommandLineCase{"ExtensionsInAnyCase",
                         {{"stats.PASS", "small.pass"}, {"movie.AVI", "small.avi"}},
                         {"%D/stats.PASS", "%D/movie.AVI"},
                         "",
                         "%D/stats.PASS",
                         "%D/movie.AVI",
                         {"%D/movie.AVI", "%D/stats.PASS"}},
        TCommandLineCase{"AutoOnlyAsAWholeArgument",
                         {},
                         {"/autox", "x/auto"},
                         "Unknown filename extension: /autox\rUnknown filename extension: x/auto\r",
                         "",
                         "",
                         {}},
        TCommandLineCase{
            "AutoLoadsAfterTheNamedStats",
            {{"other.stats", "bframes.pass"}, {"movie.avi", "small.avi"}, {"movie.pass", "small.pass"}},
            {"%D/other.stats", "/auto", "%D/movie.avi"},
            "",
            "%D/movie.pass",
            "%D/movie.avi",
            {"%D/movie.avi", "%D/other.stats"}},
        TCommandLineCase{"StatsFilesLoadInTurn",
                         {{"one.pass", "small.pass"}, {"two.pass", "bframes.pass"}},
                         {"%D/one.pass", "%D/two.pass"},
                         "",
                         "%D/two.pass",
                         "",
                         {"%D/two.pass", "%D/one.pass"}},
        TCommandLineCase{"RelativeNameRecordedInFull",
                         {{"b.pass", "small.pass"}},
                         {"b.pass"},
                         "",
                         "%D/b.pass",
                         "",
                         {"%D/b.pass"},
                         true}),
    [](const testing::TestParamInfo<TCommandLineCase>& info) { return std::string(info.param.Name); });

// A video that fails to open is not the last video opened: "/auto" looks beside the one before.
TEST_F(MainWindowTest, AutoTakesTheLastVideoOpenedWithoutFailure) {
  const QString movie = Copy(QStringLiteral("small.avi"), QStringLiteral("a/movie.avi"));
  const QString stats = Copy(QStringLiteral("small.pass"), QStringLiteral("a/movie.pass"));
  const QString broken = Put(QStringLiteral("b/broken.avi"), "not a video");
  // Different contents from a/movie.pass, so the listing check below can tell which folder "/auto"
  // looked in.
  Put(QStringLiteral("b/broken.pass"), Bytes(FixturePath(QStringLiteral("bframes.pass"))));
  QString reason;
  {
    // A separate player opens the broken file first to learn the exact error text, so the test
    // does not depend on its wording. The block destroys this player before the main window
    // starts.
    TVideoPlayerForm probe;
    try {
      probe.OpenVideo(broken);
    } catch (const std::exception& e) {
      reason = QString::fromUtf8(e.what());
    }
  }
  // Stops here if the broken file opened after all, as the rest would then prove nothing.
  ASSERT_FALSE(reason.isEmpty());

  // "/auto" stands before both videos, yet it acts after they have been tried, so its place in the
  // list does not matter.
  Start({QStringLiteral("/auto"), movie, broken});

  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, reason + QLatin1Char('\r'));
  EXPECT_EQ(Form->FVideoFileName, movie);
  EXPECT_EQ(Memo().Text(), Bytes(stats));
  // Neither the broken video nor the statistics file found by "/auto" is recorded.
  EXPECT_EQ(Form->FRecentFiles, QStringList{movie});
}

TEST_F(MainWindowTest, OpenFileRecordsOnlyWhatOpened) {
  Start();
  const QString stats = Copy(QStringLiteral("small.pass"), QStringLiteral("s.stats"));
  Form->OpenFile(stats);
  EXPECT_EQ(Form->FRecentFiles, QStringList{stats});
  try {
    Form->OpenFile(QStringLiteral("notes.txt"));
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // The exception's text has no '\r' at its end, unlike the texts gathered in the start-up box.
    EXPECT_EQ(e.Message, "Unknown filename extension: notes.txt");
  }
  // The extension is a known one here, so the failure comes from opening the file and has the type
  // for input and output errors.
  EXPECT_THROW(Form->OpenFile(Dir.filePath(QStringLiteral("gone.pass"))), EInOutError);
  EXPECT_EQ(Form->FRecentFiles, QStringList{stats});
}

}  // namespace
