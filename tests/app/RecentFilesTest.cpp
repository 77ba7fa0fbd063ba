/*
 * Checks the main window's list of recent files and the File menu items built from it. The
 * table-driven cases feed names through AddRecentFile and compare the captions, newest first; the
 * single tests start the window with files or fill FRecentFiles directly, trigger items and look
 * at the memo, the graph, the video and the messages. An item's data is its index into
 * FRecentFiles, so menu and list must agree. A test that sets FMaxRecentFiles or FRecentFiles
 * itself calls UpdateRecentFilesMenu afterwards to bring the menu into line.
 */
#include "platform/Application.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

struct TRecentCase {
  const char* Name;
  int32_t Capacity;
  std::vector<const char*> Opened;  // in order, through AddRecentFile
  // The expected item texts from top to bottom, each a number with its mnemonic and the name;
  // empty when no item may show.
  std::vector<const char*> Captions;
};

void PrintTo(const TRecentCase& c, std::ostream* os) { *os << c.Name; }

class RecentFiles : public MainWindowTest, public testing::WithParamInterface<TRecentCase> {};

TEST_P(RecentFiles, ListsTheFilesMostRecentFirst) {
  const TRecentCase& c = GetParam();
  Start();
  Form->FMaxRecentFiles = c.Capacity;
  Form->UpdateRecentFilesMenu();
  for (const char* name : c.Opened) Form->AddRecentFile(QString::fromUtf8(name));
  QStringList captions;
  for (const char* caption : c.Captions) captions << QString::fromUtf8(caption);
  EXPECT_EQ(RecentCaptions(), captions);
  // Each item knows its entry's index and opens that entry.
  const QList<QAction*> items = RecentItems();
  // Has to stop the test on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(items.size(), Form->FRecentFiles.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->data().toInt(), i);
    EXPECT_TRUE(items[i]->text().endsWith(Form->FRecentFiles[i]));
  }
}

std::vector<const char*> Names(int Count) {
  // Static, because the cases keep bare pointers into these strings until the tests run. The
  // reserve stops the vector from moving them, so all calls together must stay within 64 names.
  static std::vector<std::string> names;
  std::vector<const char*> result;
  names.reserve(64);
  for (int i = 1; i <= Count; ++i) {
    names.push_back("/r/f" + std::to_string(i) + ".pass");
    result.push_back(names.back().c_str());
  }
  return result;
}

// With four places, the fifth name pushes out a.pass, the oldest; reopening b.pass then leaves it
// fourth. Names differing only in case count as one, and the first spelling stays.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RecentFiles,
    testing::Values(
        TRecentCase{"FiveIntoFour",
                    4,
                    {"/r/a.pass", "/r/b.pass", "/r/c.pass", "/r/d.pass", "/r/e.pass"},
                    {"&1 /r/e.pass", "&2 /r/d.pass", "&3 /r/c.pass", "&4 /r/b.pass"}},
        TRecentCase{"ReopenedDoesNotMove",
                    4,
                    {"/r/a.pass", "/r/b.pass", "/r/c.pass", "/r/d.pass", "/r/e.pass", "/r/b.pass"},
                    {"&1 /r/e.pass", "&2 /r/d.pass", "&3 /r/c.pass", "&4 /r/b.pass"}},
        TRecentCase{"DuplicatesIgnoreCase",
                    4,
                    {"/r/stats/movie.pass", "/r/Stats/Movie.PASS", "/r/x.avi"},
                    {"&1 /r/x.avi", "&2 /r/stats/movie.pass"}},
        TRecentCase{
            // ".." stays: through a symbolic link it is not the textual parent.
            "NamesAreMadeFull", 4, {"/r/sub/../a.pass", "/r//b.avi"}, {"&1 /r/b.avi", "&2 /r/sub/../a.pass"}},
        TRecentCase{"TwelveItems",
                    12,
                    Names(12),
                    {"&1 /r/f12.pass", "&2 /r/f11.pass", "&3 /r/f10.pass", "&4 /r/f9.pass", "&5 /r/f8.pass",
                     "&6 /r/f7.pass", "&7 /r/f6.pass", "&8 /r/f5.pass", "&9 /r/f4.pass", "1&0 /r/f3.pass",
                     "11 /r/f2.pass", "12 /r/f1.pass"}},
        TRecentCase{"CapacityZero", 0, {"/r/a.pass", "/r/b.pass"}, {}},
        TRecentCase{"NegativeCapacityKeepsNone", -3, {"/r/a.pass"}, {}},
        TRecentCase{"AmpersandsStayInTheName", 4, {"/r/a&b.pass"}, {"&1 /r/a&b.pass"}}),
    [](const testing::TestParamInfo<TRecentCase>& info) { return std::string(info.param.Name); });

TEST_F(MainWindowTest, RecordsARelativeNameInFull) {
  // The relative name is resolved against the process's current folder, so that must be the test's
  // own.
  QDir::setCurrent(Dir.path());
  Start();
  Form->AddRecentFile(QStringLiteral("rel.pass"));
  EXPECT_EQ(Form->FRecentFiles, QStringList{Dir.filePath(QStringLiteral("rel.pass"))});
}

TEST_F(MainWindowTest, TrimsAStoredListToTheCapacity) {
  Start();
  // Seven entries, more than the four that are kept; the rebuild cuts the list itself as well as
  // the menu, dropping from the old end.
  Form->FRecentFiles = {"/r/1.pass", "/r/2.pass", "/r/3.pass", "/r/4.pass",
                        "/r/5.pass", "/r/6.pass", "/r/7.pass"};
  Form->UpdateRecentFilesMenu();
  EXPECT_EQ(Form->FRecentFiles, (QStringList{"/r/1.pass", "/r/2.pass", "/r/3.pass", "/r/4.pass"}));
  EXPECT_EQ(RecentCaptions(), (QStringList{"&1 /r/1.pass", "&2 /r/2.pass", "&3 /r/3.pass", "&4 /r/4.pass"}));
  // Rebuilt wholesale: the items stay between the separators, the old ones gone.
  Form->FMaxRecentFiles = 2;
  Form->UpdateRecentFilesMenu();
  EXPECT_EQ(RecentCaptions(), (QStringList{"&1 /r/1.pass", "&2 /r/2.pass"}));
  const QList<QAction*> items = Ui().FileMenu->actions();
  // Two items take places 3 and 4 between the separators, which puts the second one at 5; a
  // leftover item would push it further.
  EXPECT_EQ(items.indexOf(Ui().FileSeparator1), 2);
  EXPECT_EQ(items.indexOf(Ui().FileSeparator2), 5);
  EXPECT_EQ(items.last(), Ui().FileExitCommand);
}

TEST_F(MainWindowTest, RecentItemOpensStatisticsAndLeavesTheListAlone) {
  const QString one = Copy(QStringLiteral("small.pass"), QStringLiteral("one.pass"));
  const QString two = Copy(QStringLiteral("bframes.pass"), QStringLiteral("two.stats"));
  Start({one, two});
  ASSERT_EQ(Memo().Text(), Bytes(two));
  // The list is now two, one, so index 1 is the older file.
  RecentItems()[1]->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Memo().Text(), Bytes(one));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_EQ(Form->FRecentFiles, (QStringList{two, one}));
}

TEST_F(MainWindowTest, RecentItemOfAnotherExtensionOpensAsVideo) {
  // The extension bin is not one of statistics, so the file goes to the video, and movie.pass
  // beside it is loaded along with it.
  const QString movie = Copy(QStringLiteral("small.avi"), QStringLiteral("movie.bin"));
  const QString stats = Copy(QStringLiteral("small.pass"), QStringLiteral("movie.pass"));
  Start();
  Form->AddRecentFile(movie);
  RecentItems()[0]->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Form->FVideoFileName, movie);
  EXPECT_TRUE(Form->Video()->isVisible());
  EXPECT_EQ(Memo().Text(), Bytes(stats));
  // The statistics that came with the video get no entry of their own.
  EXPECT_EQ(Form->FRecentFiles, QStringList{movie});
}

TEST_F(MainWindowTest, RecentItemWhoseFileIsGoneFailsAndStays) {
  const QString gone = Dir.filePath(QStringLiteral("gone.pass"));
  const QString kept = FixturePath(QStringLiteral("small.pass"));
  Start({kept});
  // A name is listed without its file having to exist; the failure comes only when the item is
  // triggered.
  Form->AddRecentFile(gone);
  RecentItems()[0]->trigger();
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text,
            QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(gone));
  EXPECT_EQ(Scripted().Messages[0].Caption, QStringLiteral("Brevantis"));
  EXPECT_EQ(Memo().Text(), Bytes(kept));
  EXPECT_EQ(Form->FRecentFiles, (QStringList{gone, kept}));
}

}  // namespace
