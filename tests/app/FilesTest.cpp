/*
 * Drives the main window through its handling of files: telling kinds apart by extension, finding
 * the statistics that belong to a video, loading both, and failing or being closed halfway. Files
 * are put in the test's folder first, then Start builds the window and runs the command line.
 * Dialog answers are queued in Scripted() before a command is triggered, and the requests and
 * messages recorded there are checked afterwards. Tests that act in the middle of a load hook the
 * graph's Progress signal or a zero-interval timer, because the load does not return until it is
 * over. The selection tests build their own listing text and compute the expected positions
 * separately.
 */
#include <QImage>
#include <QTimer>

#include "core/Busy.h"
#include "app/StatusBar.h"
#include "platform/Application.h"
#include "platform/Colors.h"
#include "core/Exceptions.h"
#include "media/FrameTable.h"
#include "media/FrameTableCache.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// Only the last extension of the file name counts, in any letter case. A dot in a folder name
// (/a.pass/x) decides nothing, x.avi.pass is statistics, and x.pass.bak is neither kind.
TEST_F(MainWindowTest, TellsFilesByTheirExtension) {
  Start();
  // Each row holds a name, whether it is statistics, and whether it is video. No row is both.
  const std::tuple<const char*, bool, bool> cases[] = {
      {"/a/x.pass", true, false}, {"/a/x.PASS", true, false},     {"/a/x.Stats", true, false},
      {"/a/x.avi", false, true},  {"/a/x.AVI", false, true},      {"/a/x.txt", false, false},
      {"/a/x", false, false},     {"/a.pass/x", false, false},    {"/a/x.pass.bak", false, false},
      {"/a/.pass", true, false},  {"x.avi.pass", true, false},    {"/a/x.mkv", false, true},
      {"/a/x.WebM", false, true}, {"/a/x.mp4", false, true},      {"/a/x.m4v", false, true},
      {"/a/x.MOV", false, true},  {"/a/x.ts", false, true},       {"/a/x.m2ts", false, true},
      {"/a/x.264", false, true},  {"/a/x.h264", false, true},     {"/a/x.265", false, true},
      {"/a/x.hevc", false, true}, {"/a/x.ivf", false, true},      {"/a/x.obu", false, true},
      {"/a/x.flv", false, false}, {"/a/x.mkv.txt", false, false}, {"/a/x-0.log", true, false},
      {"/a/x.LOG", true, false},  {"/a/x-0.log.mbtree", false, false}, {"/a/x.log.cutree", false, false},
  };
  // Both questions are put to every name, so an extension claimed by the wrong side fails as well
  // as one that is not recognised.
  for (const auto& [name, stats, video] : cases) {
    EXPECT_EQ(Form->IsStatsFile(QString::fromUtf8(name)), stats) << name;
    EXPECT_EQ(Form->IsVideoFile(QString::fromUtf8(name)), video) << name;
  }
}

// One arrangement of files around the fixed video enc/movie/video.avi, with the path the lookup
// must return for it.
struct TLookupCase {
  const char* Name;
  std::vector<const char*> Present;  // under the folder; a name ending in "/" is made a folder
  const char* Expected;              // relative to the folder, or empty
};

// GoogleTest finds this overload by its name and prints the case's name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const TLookupCase& c, std::ostream* os) { *os << c.Name; }

class FindStatsForVideo : public MainWindowTest, public testing::WithParamInterface<TLookupCase> {};

// Builds the files of the case, adds the video and compares the returned path as text. The ".." of
// a sibling match must therefore survive, since QDir::filePath does not tidy it away in the
// expected path either.
TEST_P(FindStatsForVideo, TriesBesideThenTheSiblingStatsFolder) {
  const TLookupCase& c = GetParam();
  for (const char* name : c.Present) {
    const QString path = Dir.filePath(QString::fromUtf8(name));
    // The folder rows give a candidate's exact name to a folder, which the lookup must pass over
    // and go on to the next candidate.
    if (path.endsWith(QLatin1Char('/')))
      QDir().mkpath(path);
    else
      Put(QString::fromUtf8(name), "i 2 300 0 0 12719 1225\n");
  }
  // Four bytes are enough because the lookup goes by the video's name and place; the video is not
  // opened in this test.
  const QString video = Put(QStringLiteral("enc/movie/video.avi"), "RIFF");
  Start();
  const QString found = Form->FindStatsForVideo(video);
  // An empty Expected means nothing may be found; a null QString compares equal to an empty one.
  EXPECT_EQ(found, *c.Expected ? Dir.filePath(QString::fromUtf8(c.Expected)) : QString());
}

// Together the rows fix the order: pass then stats beside the video, pass then stats in ../stats,
// and only then logs beside the video. The logs go video-0.log, video.log, x264_2pass.log,
// x265_2pass.log, ffmpeg2pass-0.log. So enc/stats/video.stats wins over enc/movie/video-0.log,
// although the log is nearer. Logs are not looked for in ../stats, as the last row shows with
// enc/stats/x264_2pass.log, and Video.pass does not match video because letter case counts.
INSTANTIATE_TEST_SUITE_P(
    Candidates, FindStatsForVideo,
    testing::Values(
        TLookupCase{"AllFour",
                    {"enc/movie/video.pass", "enc/movie/video.stats", "enc/stats/video.pass",
                     "enc/stats/video.stats"},
                    "enc/movie/video.pass"},
        TLookupCase{"StatsBesideBeforeTheSiblingFolder",
                    {"enc/movie/video.stats", "enc/stats/video.pass"},
                    "enc/movie/video.stats"},
        TLookupCase{"SiblingPassKeepsTheDots",
                    {"enc/stats/video.pass", "enc/stats/video.stats"},
                    "enc/movie/../stats/video.pass"},
        TLookupCase{"SiblingStats", {"enc/stats/video.stats"}, "enc/movie/../stats/video.stats"},
        TLookupCase{"FoldersAreNotFiles",
                    {"enc/movie/video.pass/", "enc/stats/video.pass/", "enc/stats/video.stats"},
                    "enc/movie/../stats/video.stats"},
        TLookupCase{
            "NothingFurtherAway", {"enc/video.pass", "stats/video.pass", "enc/movie/stats/video.pass"}, ""},
        TLookupCase{"OtherNamesDoNotCount", {"enc/movie/video.avi.pass", "enc/movie/Video.pass"}, ""},
        TLookupCase{"XvidNamesBeforeLogs", {"enc/movie/video-0.log", "enc/stats/video.stats"},
                    "enc/movie/../stats/video.stats"},
        TLookupCase{"LogOfTheVideosName", {"enc/movie/video-0.log", "enc/movie/video.log"}, "enc/movie/video-0.log"},
        TLookupCase{"LogOfTheVideosNameWithoutNumber", {"enc/movie/video.log", "enc/movie/x264_2pass.log"},
                    "enc/movie/video.log"},
        TLookupCase{"EncoderDefaultsInTheirOrder",
                    {"enc/movie/x264_2pass.log", "enc/movie/x265_2pass.log", "enc/movie/ffmpeg2pass-0.log"},
                    "enc/movie/x264_2pass.log"},
        TLookupCase{"X265Default", {"enc/movie/x265_2pass.log", "enc/movie/ffmpeg2pass-0.log"},
                    "enc/movie/x265_2pass.log"},
        TLookupCase{"FFmpegDefault", {"enc/movie/ffmpeg2pass-0.log"}, "enc/movie/ffmpeg2pass-0.log"},
        TLookupCase{"TreesAreNoLogs",
                    {"enc/movie/video-0.log.mbtree", "enc/movie/x264_2pass.log.mbtree",
                     "enc/movie/x265_2pass.log.cutree", "enc/stats/x264_2pass.log"},
                    ""}),
    [](const testing::TestParamInfo<TLookupCase>& info) { return std::string(info.param.Name); });

// A relative video name gives a relative result, with no folder put in front of it. A name without
// an extension gets the new one appended: clip becomes clip.pass.
TEST_F(MainWindowTest, FindsStatsForBareAndExtensionlessNames) {
  Put(QStringLiteral("video.stats"), "x");
  Put(QStringLiteral("clip.pass"), "x");
  // The names below have no folder, so they resolve against the process's current folder, which
  // must be set before the lookups.
  QDir::setCurrent(Dir.path());
  Start();
  EXPECT_EQ(Form->FindStatsForVideo(QStringLiteral("video.avi")), QStringLiteral("video.stats"));
  EXPECT_EQ(Form->FindStatsForVideo(QStringLiteral("clip")), QStringLiteral("clip.pass"));
  // The folder must really exist, because sub/../stats is resolved through sub on disk. The
  // clip.pass one level up does not count for sub/clip.avi, so the first lookup finds nothing
  // until stats/clip.pass is added.
  QDir().mkpath(Dir.filePath(QStringLiteral("sub")));
  EXPECT_EQ(Form->FindStatsForVideo(QStringLiteral("sub/clip.avi")), QString());
  Put(QStringLiteral("stats/clip.pass"), "x");
  EXPECT_EQ(Form->FindStatsForVideo(QStringLiteral("sub/clip.avi")),
            QStringLiteral("sub/../stats/clip.pass"));
}

// A statistics text of Frames frame lines after the three header lines; the lines differ in
// length so that a position off by a line shows.
QByteArray StatsText(int Frames, bool FinalLineEnd) {
  // The third header line is empty but still counts, so frame i stands in file line i + 3.
  QByteArray text = "# ffmpeg 2-pass log file, using xvid codec\n# Do not modify.\n\n";
  for (int i = 0; i < Frames; ++i) {
    // The length field is 100 + 37 * i: frame 24 writes 988 and frame 25 writes 1025, so the lines
    // are one byte longer from frame 25 on.
    text += "p 2 0 87 213 " + QByteArray::number(100 + i * 37) + " 197";
    // Without the final line end the text stops right after the last frame, and there is no empty
    // line behind it to place a caret on.
    if (i + 1 < Frames || FinalLineEnd) text += '\n';
  }
  return text;
}

// The position of the start of file line Line (from 0) in Text, counted independently.
int64_t StartOfLine(const QByteArray& Text, int Line) {
  int64_t pos = 0;
  for (int i = 0; i < Line; ++i) pos = Text.indexOf('\n', pos) + 1;
  return pos;
}

struct TSelectionRow {
  const char* Name;
  bool FinalLineEnd;
  int32_t SelStart, SelEnd;
  int AnchorLine, CaretLine;  // file lines; -1 for the end of the text
};

void PrintTo(const TSelectionRow& r, std::ostream* os) { *os << r.Name; }

class ListingSelection : public MainWindowTest, public testing::WithParamInterface<TSelectionRow> {};

// No statistics are loaded: the text is put into the listing directly and the window's handler is
// called by hand. That leaves only the step from frames to text positions under test.
TEST_P(ListingSelection, HighlightsTheLinesOfTheSelectedFrames) {
  const TSelectionRow& r = GetParam();
  const int frames = 40;
  const QByteArray text = StatsText(frames, r.FinalLineEnd);
  Start();
  Memo().SetText(text);
  // The two ends are set one after the other, each call passing the other end as the model now
  // holds it, so the handler below sees the result of two separate changes.
  Form->Graph()->Model().SetSelection(r.SelStart, Form->Graph()->Model().SelEnd());
  Form->Graph()->Model().SetSelection(Form->Graph()->Model().SelStart(), r.SelEnd);
  Form->GraphSelectionChanged(Form->Graph());
  const int64_t anchor = r.AnchorLine < 0 ? text.size() : StartOfLine(text, r.AnchorLine);
  const int64_t caret = r.CaretLine < 0 ? text.size() : StartOfLine(text, r.CaretLine);
  EXPECT_EQ(Memo().AnchorPos(), anchor);
  EXPECT_EQ(Memo().CaretPos(), caret);
  EXPECT_EQ(Memo().SelStart(), std::min(anchor, caret));
  EXPECT_EQ(Memo().SelLength(), std::abs(caret - anchor));
  const int64_t caretLine = Memo().LineFromPosition(caret);
  EXPECT_LE(Memo().TopLine(), caretLine);
  // The caret's line must be in view: not above the top line, and within the whole rows that fit
  // below it. The integer division leaves out a row that is cut off.
  EXPECT_GT(Memo().TopLine() + Memo().viewport()->height() / QFontMetrics(Memo().font()).height(), caretLine);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ListingSelection,
    testing::Values(TSelectionRow{"Forward", true, 10, 20, 13, 23},
                    TSelectionRow{"Reversed", true, 30, 10, 33, 13}, TSelectionRow{"Empty", true, 5, 5, 8, 8},
                    TSelectionRow{"ToTheLastFrame", true, 35, 40, 38, 43},
                    TSelectionRow{"ToTheLastFrameWithoutFinalLineEnd", false, 35, 40, 38, -1},
                    TSelectionRow{"ReversedFromTheEndWithoutFinalLineEnd", false, 40, 30, -1, 33},
                    TSelectionRow{"WholeFileWithoutFinalLineEnd", false, 0, 40, 3, -1},
                    TSelectionRow{"EmptyAtTheFirstFrame", false, 0, 0, 3, 3}),
    [](const testing::TestParamInfo<TSelectionRow>& info) { return std::string(info.param.Name); });

// The play range takes the ends as they were selected, without sorting them: 30 to 10 stays a
// start of 30 and an end of 10.
TEST_F(MainWindowTest, SelectionSetsTheVideosPlayRange) {
  Start({FixturePath(QStringLiteral("small.avi"))});
  ASSERT_TRUE(Form->Video()->Opened());
  // The handler also selects lines in the listing, so the listing is given frame lines for both
  // selections.
  Memo().SetText(StatsText(250, true));
  const std::pair<int32_t, int32_t> selections[] = {{10, 20}, {30, 10}};
  for (const auto& [start, end] : selections) {
    Form->Graph()->Model().SetSelection(start, Form->Graph()->Model().SelEnd());
    Form->Graph()->Model().SetSelection(Form->Graph()->Model().SelStart(), end);
    Form->GraphSelectionChanged(Form->Graph());
    EXPECT_EQ(Form->Video()->PlayStart(), start);
    EXPECT_EQ(Form->Video()->PlayEnd(), end);
  }
}

// Movement must pass both ways without echoing: the graph's cursor moves the video, and a seek in
// the video moves the cursor. The two files share the name movie so that /auto finds the
// statistics beside the video.
TEST_F(MainWindowTest, KeepsTheGraphCursorAndTheVideoInStep) {
  const QString movie = Copy(QStringLiteral("small.avi"), QStringLiteral("movie.avi"));
  Copy(QStringLiteral("small.pass"), QStringLiteral("movie.pass"));
  Start({movie, QStringLiteral("/auto")});
  ASSERT_EQ(Form->Graph()->Model().FrameCount(), 250);
  Form->Graph()->MoveCursor(120);
  EXPECT_EQ(Form->Video()->CurrentFrame(), 120);
  Form->Video()->SeekFrame(42);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 42);
  // Asked again after the cursor has followed, since a cursor move sent back to the video could
  // have shifted it off frame 42.
  EXPECT_EQ(Form->Video()->CurrentFrame(), 42);
  EXPECT_TRUE(Scripted().Messages.empty());
}

// The number of pixels of row Y that show Color.
int CountPixels(const QImage& Image, int Y, TColor Color) {
  const QRgb rgb = ColorToQColor(Color).rgb();
  int count = 0;
  // Alpha is forced to opaque on both sides, so a grabbed picture with or without an alpha channel
  // is compared by colour alone.
  for (int x = 0; x < Image.width(); ++x) count += (Image.pixel(x, Y) | 0xFF000000) == (rgb | 0xFF000000);
  return count;
}

TEST_F(MainWindowTest, GrowsTheProgressBarInSteps) {
  Start();
  struct TStep {
    int Percent, Filled, Blank;
  };
  std::vector<TStep> steps;
  QWidget* panel = Ui().StatusBar->Panel(0);
  // At a width of 100 pixels one percent is one column, so the pixel counts below can be compared
  // with the percentage directly.
  ASSERT_EQ(panel->width(), 100);
  // The slot runs inside the load, so each grab shows the bar as it stands at that step. The
  // middle row is searched for the bar's colour and the bottom row for the bare panel: at 30
  // percent that gives 30 and 70. A bar that stopped short of the bottom edge would leave too many
  // bare pixels there.
  QObject::connect(Form->Graph(), &TGraphForm::Progress, [&](QObject*, int Percent) {
    const QImage shot = panel->grab().toImage();
    steps.push_back({Percent, CountPixels(shot, shot.height() / 2, clHighlight),
                     CountPixels(shot, shot.height() - 1, clBtnFace)});
  });
  Form->LoadStatsFile(FixturePath(QStringLiteral("small.pass")));
  // Reports run from 0 to 100 inclusive, which makes 101. The loop below indexes by percentage, so
  // a different count has to end the test here.
  ASSERT_EQ(steps.size(), 101u);
  for (int i = 0; i <= 100; ++i) {
    EXPECT_EQ(steps[i].Percent, i);
    EXPECT_EQ(steps[i].Filled, i) << "at " << i << "%";
    EXPECT_EQ(steps[i].Blank, 100 - i) << "full height at " << i << "%";
  }
  const QImage after = panel->grab().toImage();
  // Once the load is over the bar is gone and the panel is bare across its full width.
  EXPECT_EQ(CountPixels(after, after.height() / 2, clBtnFace), 100);
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
  EXPECT_TRUE(Form->Graph()->isVisible());
  EXPECT_TRUE(Ui().ViewGraphCommand->isChecked());
}

TEST_F(MainWindowTest, OffersTheFileDialogsWithTheirFilters) {
  Start();
  // No answers are queued, so both dialogs end as cancelled, yet what they were opened with is
  // still recorded in order.
  Ui().FileOpenStatsCommand->trigger();
  Ui().FileOpenVideoCommand->trigger();
  ASSERT_EQ(Scripted().OpenFileRequests.size(), 2u);
  // The filter is a run of pairs, a description and then its patterns, parted by bars. The index
  // of the chosen pair counts from 1.
  EXPECT_EQ(Scripted().OpenFileRequests[0].Filter,
            QStringLiteral("Statistics files (*.pass;*.stats;*.log)|*.pass;*.stats;*.log|All files (*.*)|*.*"));
  EXPECT_EQ(Scripted().OpenFileRequests[0].FilterIndex, 1);
  EXPECT_EQ(Scripted().OpenFileRequests[0].DefaultExt, QStringLiteral("pass"));
  EXPECT_EQ(Scripted().OpenFileRequests[1].Filter,
            QStringLiteral("Video files (*.avi)|*.avi|All video files|*.avi;*.mkv;*.webm;*.mp4;*.m4v;*.mov;"
                           "*.ts;*.m2ts;*.264;*.h264;*.265;*.hevc;*.ivf;*.obu|All files (*.*)|*.*"));
  EXPECT_EQ(Scripted().OpenFileRequests[1].DefaultExt, QStringLiteral("avi"));
  // Both were cancelled: nothing happened.
  EXPECT_TRUE(Memo().Text().isEmpty());
  EXPECT_TRUE(Form->FRecentFiles.isEmpty());
  EXPECT_TRUE(Scripted().Messages.empty());
}

TEST_F(MainWindowTest, OpenLoadsAnyChosenFileAsStatistics) {
  // By its extension stats.txt is neither kind of file, but a file picked in the statistics dialog
  // is loaded as statistics whatever its name.
  const QString chosen = Copy(QStringLiteral("small.pass"), QStringLiteral("stats.txt"));
  Start();
  Scripted().OpenFileAnswers.push_back([&](const TOpenDialogOptions&) { return chosen; });
  Ui().FileOpenStatsCommand->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Memo().Text(), Bytes(chosen));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_EQ(Form->FRecentFiles, QStringList{chosen});
}

TEST_F(MainWindowTest, AStatisticsFileThatFailsHalfwayKeepsItsTextAndIsNotRecorded) {
  QByteArray bytes = Bytes(FixturePath(QStringLiteral("small.pass")));
  const qsizetype middle = StartOfLine(bytes, 120);
  bytes.insert(middle, "p 2 0 87 garbage 6599 197\n");
  const QString broken = Put(QStringLiteral("broken.pass"), bytes);
  std::string reason;
  {
    // A separate graph loads the same file first to learn the wording of the error, which keeps
    // the expected message in step with the parser. The block ends its life before the main window
    // is built.
    TGraphForm probe;
    try {
      probe.LoadStats(broken);
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  // An empty reason would mean the damaged line was accepted, and the rest of the test would prove
  // nothing.
  ASSERT_FALSE(reason.empty());

  Start();
  Scripted().OpenFileAnswers.push_back([&](const TOpenDialogOptions&) { return broken; });
  Ui().FileOpenStatsCommand->trigger();

  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, TApplication::ErrorText(QString::fromStdString(reason)));
  EXPECT_EQ(Scripted().Messages[0].Caption, QStringLiteral("Brevantis"));
  // The listing keeps the complete text, bad line included, so the user can look at what was
  // refused. The graph stays hidden and the file stays out of the recent list.
  EXPECT_EQ(Memo().Text(), bytes);
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
  EXPECT_FALSE(Form->Graph()->isVisible());
  EXPECT_TRUE(Form->FRecentFiles.isEmpty());
  const QImage panel = Ui().StatusBar->Panel(0)->grab().toImage();
  // A failed load must clean up like a finished one: the bar is cleared, the busy state ended and
  // the command usable again.
  EXPECT_EQ(CountPixels(panel, panel.height() / 2, clBtnFace), 100);
  EXPECT_TRUE(Ui().FileOpenStatsCommand->isEnabled());
}

TEST_F(MainWindowTest, AFileThatCannotBeOpenedChangesNothing) {
  const QString good = FixturePath(QStringLiteral("small.pass"));
  const QString missing = Dir.filePath(QStringLiteral("gone.pass"));
  Start({good});
  ASSERT_EQ(Form->Graph()->Model().FrameCount(), 250);
  // A successful load shows the graph, so hiding it first makes a wrongly shown window noticeable
  // after the failure.
  Form->Graph()->hide();
  Scripted().OpenFileAnswers.push_back([&](const TOpenDialogOptions&) { return missing; });
  Ui().FileOpenStatsCommand->trigger();
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text,
            QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
  EXPECT_EQ(Memo().Text(), Bytes(good));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_FALSE(Form->Graph()->isVisible());
  EXPECT_EQ(Form->FRecentFiles, QStringList{good});
}

TEST_F(MainWindowTest, AVideoThatFailsToOpenLooksForNoStatistics) {
  const QString broken = Put(QStringLiteral("movie.avi"), "not a video");
  // This file is what the lookup would find for movie.avi, so an empty listing at the end shows
  // that its statistics were not loaded.
  Copy(QStringLiteral("small.pass"), QStringLiteral("movie.pass"));
  const QString good = FixturePath(QStringLiteral("small.avi"));
  // Started without /auto, so the good video opens alone and the listing is empty before the
  // failing one is tried.
  Start({good});
  ASSERT_EQ(Form->FVideoFileName, good);
  Form->Video()->hide();
  Scripted().OpenFileAnswers.push_back([&](const TOpenDialogOptions&) { return broken; });
  Ui().FileOpenVideoCommand->trigger();
  EXPECT_EQ(Scripted().Messages.size(), 1u);
  // The window goes on naming the video that did open, and the failed one does not enter the
  // recent list.
  EXPECT_EQ(Form->FVideoFileName, good);
  EXPECT_FALSE(Form->Video()->isVisible());
  EXPECT_TRUE(Memo().Text().isEmpty());
  EXPECT_EQ(Form->FRecentFiles, QStringList{good});
}

TEST_F(MainWindowTest, VideoCommandOpensTheVideoThenItsStatistics) {
  const QString movie = Copy(QStringLiteral("small.avi"), QStringLiteral("movie.avi"));
  // With no movie.pass in the folder, the lookup has to go on to its second candidate,
  // movie.stats.
  const QString stats = Copy(QStringLiteral("small.pass"), QStringLiteral("movie.stats"));
  Start();
  Scripted().OpenFileAnswers.push_back([&](const TOpenDialogOptions&) { return movie; });
  Ui().FileOpenVideoCommand->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Form->FVideoFileName, movie);
  EXPECT_TRUE(Form->Video()->isVisible());
  EXPECT_TRUE(Ui().ViewVideoCommand->isChecked());
  EXPECT_EQ(Memo().Text(), Bytes(stats));
  EXPECT_TRUE(Form->Graph()->isVisible());
  // Only the file the user chose is recorded; statistics loaded on the video's behalf get no entry
  // of their own.
  EXPECT_EQ(Form->FRecentFiles, QStringList{movie});
}

TEST_F(MainWindowTest, FontApplyTakesEffectAndCancelKeepsIt) {
  Start();
  QFont applied(QStringLiteral("DejaVu Sans Mono"));
  applied.setPixelSize(21);
  applied.setUnderline(true);
  QFont offered;
  // The callback plays an open dialog: Apply changes the listing while it is still up, and
  // returning nothing afterwards is a cancel. The listing must keep what was applied.
  Scripted().FontAnswers.push_back([&](const QFont& initial, const auto& apply) -> std::optional<QFont> {
    offered = initial;
    apply(applied, QColor(Qt::red));
    EXPECT_EQ(Memo().font(), applied);
    EXPECT_EQ(Memo().FontColor(), clRed);
    return std::nullopt;
  });
  Ui().ViewFontCommand->trigger();
  EXPECT_EQ(offered.family(), QStringLiteral("Courier New"));
  EXPECT_EQ(offered.pixelSize(), 16);
  EXPECT_EQ(Memo().font(), applied);
  EXPECT_EQ(Memo().FontColor(), clRed);

  QFont chosen(QStringLiteral("DejaVu Sans"));
  chosen.setPointSize(9);
  Scripted().FontAnswers.push_back([&](const QFont& initial, const auto&) -> std::optional<QFont> {
    offered = initial;
    return chosen;
  });
  Ui().ViewFontCommand->trigger();
  // The second dialog starts from the applied font, so the cancel did not bring the old one back
  // as the current choice. This answer returns a font without calling apply, so the colour stays
  // red.
  EXPECT_EQ(offered, applied);
  EXPECT_EQ(Memo().font(), chosen);
  EXPECT_EQ(Memo().FontColor(), clRed) << "the colour the dialog kept";
}

TEST_F(MainWindowTest, ClosingDuringALoadWaitsForTheLoad) {
  Start();
  bool checked = false;
  QObject::connect(Form->Graph(), &TGraphForm::Progress, [&](QObject*, int Percent) {
    // Progress is reported at each percent; the checks run once, halfway, with the load still on
    // the stack.
    if (Percent != 50) return;
    checked = true;
    // Every way to start another load is closed while this one runs.
    EXPECT_FALSE(Ui().FileOpenStatsCommand->isEnabled());
    EXPECT_FALSE(Ui().FileOpenVideoCommand->isEnabled());
    for (QAction* item : RecentItems()) EXPECT_FALSE(item->isEnabled());
    // Disabled commands do not stop a direct call, so the load has to refuse a second one itself.
    // The exception is caught here because it must not pass out through the signal that called
    // this slot.
    try {
      Form->LoadStatsFile(FixturePath(QStringLiteral("bframes.pass")));
      ADD_FAILURE() << "a second load started";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "Another statistics file is still loading");
    }
    // The close request is put off, not lost: the window stays visible until the load has
    // finished, then goes away.
    Form->close();
    EXPECT_TRUE(Form->isVisible());
  });
  // Puts an entry in the recent list before the load; with an empty list the loops over its items
  // would check nothing.
  Form->AddRecentFile(QStringLiteral("/r/a.pass"));
  Form->LoadStatsFile(FixturePath(QStringLiteral("small.pass")));
  ASSERT_TRUE(checked);
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_EQ(Memo().Text(), Bytes(FixturePath(QStringLiteral("small.pass"))));
  EXPECT_TRUE(Ui().FileOpenStatsCommand->isEnabled());
  for (QAction* item : RecentItems()) EXPECT_TRUE(item->isEnabled());
  // The postponed close is carried out by the event loop, so it needs this call before the window
  // can be gone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form->isVisible()) << "closed once the load had finished";
}

TEST_F(MainWindowTest, ClosingDuringACommandLineLoadStopsTheCommandLine) {
  const QString first = Copy(QStringLiteral("small.pass"), QStringLiteral("first.pass"));
  const QString second = Copy(QStringLiteral("bframes.pass"), QStringLiteral("second.pass"));
  // The close box is used while the first file loads.
  bool closed = false;
  QTimer closer;
  // An interval of zero fires whenever events are processed, which includes the moments the load
  // gives to the event loop. The timer has to be started before Start, since the load is over by
  // the time Start returns.
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // The window is still being built (the command line runs in its constructor): found
    // among the top-level windows.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* main = qobject_cast<TBrevantisForm*>(window);
      // The busy state tells that the load is under way, and the flag keeps later ticks from
      // closing the window a second time.
      if (main && TBusy::Running(TWork::StatsLoad) && !closed) {
        closed = true;
        main->close();
      }
    }
  });
  closer.start();
  Start({first, QStringLiteral("unknown.txt"), second});
  closer.stop();
  ASSERT_TRUE(closed);
  // The load in progress is completed, while the names after it are left alone: the recent list
  // holds only the first file and no message has appeared.
  EXPECT_EQ(Memo().Text(), Bytes(first));
  EXPECT_EQ(Form->FRecentFiles, QStringList{first});
  EXPECT_TRUE(Scripted().Messages.empty());
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form->isVisible());
}

// The program closed while a command-line video's frames are read: the read stops, the program
// closes once the open has unwound, silently, and the rest of the command line is not opened.
TEST_F(MainWindowTest, ClosingDuringACommandLineVideoReadCancelsItAndCloses) {
  QByteArray stream;
  const QByteArray part = Bytes(FixturePath(QStringLiteral("c_h264.264")));
  // Thirty copies of the raw stream, one after another, give the frame reader enough work for the
  // timer to fire while the video is opening.
  for (int i = 0; i < 30; ++i) stream += part;
  const QString video = Put(QStringLiteral("long.264"), stream);
  const QString stats = Copy(QStringLiteral("small.pass"), QStringLiteral("after.pass"));
  bool closed = false;
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* main = qobject_cast<TBrevantisForm*>(window);
      // The video's own opening state is the sign here. Unlike a statistics load, which runs to
      // its end, this read is abandoned, so no video, file name or recent entry may remain.
      if (main && main->Video()->IsOpening() && !closed) {
        closed = true;
        main->close();
      }
    }
  });
  closer.start();
  Start({video, stats});
  closer.stop();
  ASSERT_TRUE(closed);
  EXPECT_FALSE(Form->Video()->IsOpening());
  EXPECT_FALSE(Form->Video()->Opened());
  EXPECT_TRUE(Form->FVideoFileName.isEmpty());
  EXPECT_TRUE(Form->FRecentFiles.isEmpty());
  EXPECT_TRUE(Memo().Text().isEmpty()) << "the command line stopped";
  EXPECT_TRUE(Scripted().Messages.empty());
  TFrameTable table;
  // A half-read frame table must not be stored, or a later open of the same file would take it for
  // the whole video.
  EXPECT_FALSE(FrameTableCache::Load(video, table)) << "no cache entry";
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Video()->isVisible());
}

}  // namespace
