// Files dropped on the main window from a file manager are handled exactly as command-line
// arguments; the About box names the version that --help and --version print.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <optional>

#include "core/Busy.h"
#include "app/AboutForm.h"
#include "stats/FileKinds.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

struct TDropResult {
  bool EnterAccepted = false;
  bool DropAccepted = false;
  Qt::DropAction Action = Qt::IgnoreAction;
};

// Sends a drag's enter and drop to the window the way Qt's dispatcher does (each event starts
// refused), then lets the window open what it took.
TDropResult Drop(QWidget& Target, const QList<QUrl>& Urls,
                 Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
  QMimeData data;
  if (Urls.isEmpty())
    data.setText(QStringLiteral("small.pass"));
  else
    data.setUrls(Urls);
  const QPoint pos = Target.rect().center();
  QDragEnterEvent enter(pos, Actions, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QApplication::sendEvent(&Target, &enter);
  QDropEvent drop(QPointF(pos), Actions, &data, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QApplication::sendEvent(&Target, &drop);
  QCoreApplication::processEvents();
  return {enter.isAccepted(), drop.isAccepted(), drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction};
}

QList<QUrl> Urls(const QStringList& FileNames) {
  QList<QUrl> urls;
  for (const QString& name : FileNames) urls.append(QUrl::fromLocalFile(name));
  return urls;
}

// What a user sees after opening files: the messages, the recent list, the listing, the graph
// and the video.
struct TOutcome {
  std::vector<QString> Messages;
  QStringList RecentFiles;
  QByteArray Listing;
  int32_t Frames = 0;
  bool GraphShown = false;
  QString VideoFileName;

  bool operator==(const TOutcome&) const = default;
};

void PrintTo(const TOutcome& o, std::ostream* os) {
  *os << "messages {";
  for (const QString& m : o.Messages) *os << '"' << m.toStdString() << "\" ";
  *os << "} recent {" << o.RecentFiles.join(QLatin1Char('|')).toStdString() << "} listing "
      << o.Listing.size() << " bytes, " << o.Frames << " frames, graph "
      << (o.GraphShown ? "shown" : "hidden") << ", video \"" << o.VideoFileName.toStdString() << '"';
}

class DropTest : public MainWindowTest {
protected:
  QString Path(const QString& Name) const { return Dir.filePath(Name); }

  TOutcome Outcome() {
    TOutcome o;
    for (const TShownMessage& m : Scripted().Messages) {
      o.Messages.push_back(m.Caption + QLatin1Char('|') + QString::number(m.Flags) + QLatin1Char('|') +
                           m.Text);
    }
    o.RecentFiles = Form->FRecentFiles;
    o.Listing = Memo().Text();
    o.Frames = Form->Graph()->Model().FrameCount();
    o.GraphShown = Form->Graph()->isVisible();
    o.VideoFileName = Form->FVideoFileName;
    return o;
  }
};

TEST_F(DropTest, SeveralFilesOpenInDropOrderAndTheirFailuresShareOneBox) {
  const QString first = Copy(QStringLiteral("small.pass"), QStringLiteral("first run.pass"));
  const QString second = Copy(QStringLiteral("bframes.pass"), QStringLiteral("zweite Prüfung.STATS"));
  const QString notes = Path(QStringLiteral("notes.txt")), clip = Path(QStringLiteral("clip.flv"));
  TBrevantisForm& form = Start();

  const TDropResult result = Drop(form, Urls({first, notes, second, clip}));

  EXPECT_TRUE(result.EnterAccepted);
  EXPECT_TRUE(result.DropAccepted);
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  const TShownMessage& box = Scripted().Messages.front();
  EXPECT_EQ(box.Caption, QStringLiteral("Error"));
  EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);
  EXPECT_EQ(box.Text, QStringLiteral("Unknown filename extension: ") + notes + QLatin1Char('\r') +
                          QStringLiteral("Unknown filename extension: ") + clip + QLatin1Char('\r'));
  // Both statistics files entered the recent list, the later one on top; the failures did not.
  EXPECT_EQ(form.FRecentFiles, (QStringList{second, first}));
  // The files loaded in turn, so the last one stays in the listing.
  EXPECT_EQ(Memo().Text(), Bytes(second));
  EXPECT_TRUE(Form->Graph()->isVisible());
}

// Dropping a list of files leaves the windows exactly as starting with the same list does.
struct TSameAsCommandLineCase {
  const char* Name;
  std::vector<const char*> Files;  // made fixtures, then hand-made ones; others name no file
};

class DropSameAsCommandLineTest : public DropTest,
                                  public ::testing::WithParamInterface<TSameAsCommandLineCase> {};

TEST_P(DropSameAsCommandLineTest, LeavesTheSameWindowsAsTheCommandLine) {
  QStringList files;
  for (const char* name : GetParam().Files) {
    const QString fixture = FixturePath(QString::fromUtf8(name)),
                  data = TestDataPath(QString::fromUtf8(name));
    files.append(QFile::exists(fixture) ? fixture
                 : QFile::exists(data)  ? data
                                        : Path(QString::fromUtf8(name)));
  }

  Start(files);
  const TOutcome fromCommandLine = Outcome();
  Form.reset();
  Scripted().Reset();

  TBrevantisForm& form = Start();
  ASSERT_TRUE(Drop(form, Urls(files)).DropAccepted);
  EXPECT_EQ(Outcome(), fromCommandLine);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DropSameAsCommandLineTest,
    ::testing::Values(TSameAsCommandLineCase{"OneStatisticsFile", {"small.pass"}},
                      TSameAsCommandLineCase{"TwoStatisticsFiles", {"bframes.pass", "small.pass"}},
                      TSameAsCommandLineCase{"MissingFileAmongGoodOnes",
                                             {"small.pass", "missing.stats", "notes.txt"}},
                      TSameAsCommandLineCase{"MalformedFile", {"stats-garbage.pass"}},
                      TSameAsCommandLineCase{"VideoThenStatistics", {"bframes.avi", "small.pass"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DropTest, RefusedWhileALoadRuns) {
  const QString stats = FixturePath(QStringLiteral("small.pass"));
  TBrevantisForm& form = Start();
  const TDropResult result = [&] {
    const TBusyScope loading(TWork::StatsLoad);
    return Drop(form, Urls({stats}));
  }();

  EXPECT_FALSE(result.EnterAccepted);
  EXPECT_FALSE(result.DropAccepted);
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_TRUE(form.FRecentFiles.isEmpty());
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 0);
}

// A drop that arrives while a dropped file is loading (the load pumps events) is refused, and
// the load in progress finishes undisturbed.
TEST_F(DropTest, DropDuringADroppedLoadIsRefused) {
  const QString first = FixturePath(QStringLiteral("small.pass"));
  const QString second = FixturePath(QStringLiteral("bframes.pass"));
  TBrevantisForm& form = Start();
  std::optional<TDropResult> nested;
  QObject::connect(Form->Graph(), &TGraphForm::Progress, [&](QObject*, int) {
    if (!nested) nested = Drop(form, Urls({second}));
  });

  EXPECT_TRUE(Drop(form, Urls({first})).DropAccepted);

  ASSERT_TRUE(nested.has_value()) << "the load reported no progress";
  EXPECT_FALSE(nested->EnterAccepted);
  EXPECT_FALSE(nested->DropAccepted);
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(form.FRecentFiles, QStringList{first});
  EXPECT_EQ(Memo().Text(), Bytes(first));
}

// What a drag offers decides whether the window takes it, and how: the files are only read,
// so the source is told they were copied (or linked), never moved.
struct TDragCase {
  const char* Name;
  std::vector<const char*> Urls;  // "small.pass" stands for the fixture; others as written
  Qt::DropActions Actions;
  Qt::DropAction Expected;  // IgnoreAction: refused
};

class DragKindTest : public DropTest, public ::testing::WithParamInterface<TDragCase> {};

TEST_P(DragKindTest, TakesOnlyLocalFilesAsCopies) {
  QList<QUrl> urls;
  for (const char* text : GetParam().Urls) {
    const QString name = QString::fromUtf8(text);
    urls.append(name == QLatin1String("small.pass") ? QUrl::fromLocalFile(FixturePath(name)) : QUrl(name));
  }
  TBrevantisForm& form = Start();
  const TDropResult result = Drop(form, urls, GetParam().Actions);
  const bool taken = GetParam().Expected != Qt::IgnoreAction;

  EXPECT_EQ(result.EnterAccepted, taken);
  EXPECT_EQ(result.DropAccepted, taken);
  EXPECT_EQ(result.Action, GetParam().Expected);
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(form.FRecentFiles.size(), taken ? 1 : 0);
  EXPECT_EQ(Form->Graph()->Model().FrameCount() > 0, taken);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, DragKindTest,
    ::testing::Values(
        TDragCase{"CopyOrMoveIsCopied", {"small.pass"}, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
        TDragCase{"LinkOnlyIsLinked", {"small.pass"}, Qt::LinkAction, Qt::LinkAction},
        TDragCase{"MoveOnlyIsRefused", {"small.pass"}, Qt::MoveAction, Qt::IgnoreAction},
        TDragCase{
            "RemoteFileIsRefused", {"https://example.org/small.pass"}, Qt::CopyAction, Qt::IgnoreAction},
        TDragCase{"LocalAndRemoteIsRefusedWhole",
                  {"small.pass", "sftp://host/movie.avi"},
                  Qt::CopyAction,
                  Qt::IgnoreAction},
        TDragCase{"TextWithoutFilesIsRefused", {}, Qt::CopyAction, Qt::IgnoreAction}),
    [](const auto& info) { return std::string(info.param.Name); });

// Qt gives a drag to the innermost widget that takes drops; none inside the window does, so a
// drop over the listing, the menu or the status bar reaches the window.
TEST_F(DropTest, TheWholeWindowTakesDrops) {
  TBrevantisForm& form = Start();
  EXPECT_TRUE(form.acceptDrops());
  for (const QWidget* child : form.findChildren<QWidget*>()) {
    // The graph and video windows are the window's children but windows of their own.
    if (child->window() != &form) continue;
    EXPECT_FALSE(child->acceptDrops())
        << child->metaObject()->className() << " " << child->objectName().toStdString();
  }
}

TEST(AboutBoxTest, ShowsTheProgramNameAndVersion) {
  TAboutForm about(nullptr);
  const QTextEdit* memo = about.findChild<QTextEdit*>(QStringLiteral("AboutMemo"));
  ASSERT_NE(memo, nullptr);
  const QString text = memo->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Brevantis"))) << text.toStdString();
  // The version of the build, the one that --version prints.
  EXPECT_TRUE(text.contains(QStringLiteral(BREVANTIS_VERSION))) << text.toStdString();
}

// The box names every kind of file the program opens, and its first text still fits the fixed box.
TEST(AboutBoxTest, NamesWhatTheProgramOpensAndFits) {
  TAboutForm about(nullptr);
  about.show();
  QTextEdit* memo = about.findChild<QTextEdit*>(QStringLiteral("AboutMemo"));
  QPlainTextEdit* history = about.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  ASSERT_TRUE(memo != nullptr && history != nullptr);
  const QString text = memo->toPlainText() + history->toPlainText();
  for (const TFileKind& kind : FileKinds())
    EXPECT_TRUE(text.contains(QString::fromUtf8(kind.Name.data(), static_cast<qsizetype>(kind.Name.size()))))
        << std::string(kind.Name);
  EXPECT_FALSE(text.contains(QStringLiteral("XviD two-pass")));
  EXPECT_FALSE(text.contains(QStringLiteral("the AVI")));
  memo->document()->setTextWidth(memo->viewport()->width());
  EXPECT_LE(memo->document()->size().height(), memo->viewport()->height())
      << memo->toPlainText().toStdString();
}

}  // namespace
