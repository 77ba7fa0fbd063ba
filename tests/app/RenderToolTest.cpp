// The command-line renderings as a script runs them: a process, a file written whole, the
// exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "settings/SettingsStore.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/Fixtures.h"
#include "tests/video/VideoFixtures.h"

namespace {

struct TRun {
  // The exit code, or -1 when the program crashed instead of exiting.
  int Status = -1;
  QByteArray Out, Err;
};

// Home: a folder for the run's own settings and cache, else the test program's.
TRun RunProgram(const QStringList& Arguments, const QString& Home = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // An empty Home leaves the inherited folders in force. Otherwise the run finds its settings
  // under config and its cache under cache, which is where the tests below plant their files.
  if (!Home.isEmpty()) {
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Home + QStringLiteral("/cache"));
  }
  // No window system may be needed: a platform that does not exist aborts any window's start.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("brevantis-no-such-platform"));
  env.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(BREVANTIS_BINARY), Arguments);
  // The exit code and the output are complete only once the process has ended; the limit is two
  // minutes.
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

// The parameter is a frame number; a negative one counts back from the end, so -1 is the last
// frame.
class PictureOfFrame : public testing::TestWithParam<int> {};

// B-frames come out of the decoder late and in another order; the picture is still frame N's.
TEST_P(PictureOfFrame, EqualsTheGoldenHash) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  // The test indexes this list directly, up to 151 and from its end, so a list that failed to load
  // must stop it here.
  ASSERT_GT(golden.size(), 290u);
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("frame.png"));
  // With 300 hashes, for example, -1 becomes 300 - 1 = 299 and -2 becomes 298.
  const int frame = GetParam() < 0 ? static_cast<int>(golden.size()) + GetParam() : GetParam();
  const TRun run = RunProgram({QStringLiteral("--frame"), QString::number(frame), QStringLiteral("--png"), out,
                        FixturePath(QStringLiteral("video_bf2.avi"))});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  QImage picture(out);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(320, 240));
  // Converted first, so that the hash is taken over one fixed pixel layout, whatever format the
  // PNG reader chose.
  EXPECT_EQ(PictureHash(picture.convertToFormat(QImage::Format_RGB32)), golden[frame]) << "frame " << frame;
}

// The last two frames matter because a decoder that holds pictures back gives up its final ones
// only when it is flushed at the end of the stream.
INSTANTIATE_TEST_SUITE_P(Frames, PictureOfFrame, testing::Values(0, 1, 2, 3, 49, 50, 51, 150, -2, -1));

// A plain TEST may share the name of the parameterised class: that suite is registered as
// Frames/PictureOfFrame, so the two do not collide.
TEST(PictureOfFrame, FailuresLeaveTheTargetAlone) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("keep.png"));
  QFile keep(out);
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  // Known bytes in the target show whether a failed run truncated or replaced it.
  keep.write("old bytes");
  keep.close();
  const QString video = FixturePath(QStringLiteral("video_bf2.avi"));
  const int length = static_cast<int>(GoldenHashes(QStringLiteral("video_bf2")).size());
  // Frames count from 0, so the number of frames is itself the first number out of range. The
  // array must outlive the cases, which keep a pointer into it.
  const QByteArray range = "frames are 0 to " + QByteArray::number(length - 1);
  struct TCase {
    QStringList Arguments;
    // A part of what the run must print on its error output.
    const char* Message;
  } cases[] = {
      {{QStringLiteral("--frame"), QString::number(length), QStringLiteral("--png"), out, video}, range.constData()},
      {{QStringLiteral("--frame"), QStringLiteral("0"), QStringLiteral("--png"), out, dir.filePath(QStringLiteral("none.avi"))},
       "No such file or directory"},
      {{QStringLiteral("--frame"), QStringLiteral("0"), QStringLiteral("--png"), out, FixturePath(QStringLiteral("video_not_avi.avi"))},
       "Invalid data"},
      {{QStringLiteral("--frame"), QStringLiteral("100"), QStringLiteral("--png"), out,
        TestDataPath(QStringLiteral("recent_blowup.avi"))},
       "Frame 100: the picture is too large to show (8176\u00d78176)"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunProgram(c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Message;
    EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old bytes")) << c.Message;
  }
  // The folder holds nothing but the old target, so no half-written or temporary file was left
  // behind either.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.png")});
}

// A target that cannot be written (no such folder, a folder in its place, a folder without
// write permission where the user is not root) fails with a message naming it.
TEST(PictureOfFrame, AnUnwritableTargetGetsAMessage) {
  QTemporaryDir dir;
  // The first target lies in a folder that does not exist, the second is a folder itself.
  QStringList targets = {dir.filePath(QStringLiteral("missing/x.png")), dir.path()};
  const QString locked = dir.filePath(QStringLiteral("locked"));
  // Root writes regardless of permission bits, so the locked folder would prove nothing there.
  if (geteuid() != 0) {
    QDir().mkdir(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    targets << locked + QStringLiteral("/x.png");
  }
  for (const QString& target : targets) {
    const TRun run = RunProgram({QStringLiteral("--frame"), QStringLiteral("0"), QStringLiteral("--png"), target,
                                 FixturePath(QStringLiteral("video_bf2.avi"))});
    EXPECT_EQ(run.Status, 1) << target.toStdString();
    EXPECT_TRUE(run.Err.contains("Cannot write") && run.Err.contains(target.toUtf8())) << run.Err.toStdString();
  }
  // Gives the write permission back before the temporary folder is cleared away. For root the
  // folder was never made and the call merely fails.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct TGraphCase {
  const char* File;
  int32_t Zoom;
  // Selects the bitrate display, through SetDisplayMode in the window and through --mode kbps for
  // the program.
  bool Kbps;
  // ViewWidth is the plot alone, without the strip at its left; StripHeight is the height of the
  // whole picture, including the rows below the plot.
  int ViewWidth, StripHeight;
};

class GraphPicture : public testing::TestWithParam<TGraphCase> {};

// The picture a script asks for is the window's own painting of the same view: the strip, and
// the plot beside it, whose last rows (where the window has its scroll bar) are background.
TEST_P(GraphPicture, IsTheWindowsOwnPainting) {
  const TGraphCase& c = GetParam();
  TGraphForm form;
  SetPlotSize(form, c.ViewWidth, c.StripHeight);
  form.LoadStats(FixturePath(QString::fromLatin1(c.File)));
  if (c.Kbps) form.SetDisplayMode(DisplayBitrate);
  form.SetZoom(c.Zoom);
  // Lets pending layout and scroll work finish, so that the pictures taken next show the final
  // view.
  QCoreApplication::processEvents();
  const QImage plot = Picture(form);
  const QImage strip = form.AxisPicture().convertToFormat(QImage::Format_RGB32);
  // The comparison below cuts the program's picture at offsets that count on this width.
  ASSERT_EQ(plot.width(), c.ViewWidth);

  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("graph.png"));
  // The size given to the program covers strip and plot together: a strip 60 wide and a view of
  // 500 by 400 would ask for 560x400.
  QStringList arguments = {QStringLiteral("--png"), out, QStringLiteral("--size"),
                           QStringLiteral("%1x%2").arg(strip.width() + c.ViewWidth).arg(c.StripHeight),
                           QStringLiteral("--zoom"), QString::number(c.Zoom), FixturePath(QString::fromLatin1(c.File))};
  if (c.Kbps) arguments << QStringLiteral("--mode") << QStringLiteral("kbps");
  const TRun run = RunProgram(arguments);
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // QImage compares pixel for pixel, so both sides are brought to the same format without alpha.
  const QImage picture = QImage(out).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(strip.width() + c.ViewWidth, c.StripHeight));
  EXPECT_EQ(picture.copy(0, 0, strip.width(), strip.height()), strip);
  EXPECT_EQ(picture.copy(strip.width(), 0, plot.width(), plot.height()), plot);
  const uint32_t ground = Rgb(form.Colors().Background);
  // Covers only the plot's side, from the plot's last row down to the picture's. The mask drops
  // the top byte, which carries no colour in this format.
  for (int y = plot.height(); y < picture.height(); ++y)
    for (int x = strip.width(); x < picture.width(); ++x)
      if ((picture.pixel(x, y) & 0xFFFFFFu) != ground) {
        // One report is enough; without the return a wrong row would add a failure for each of its
        // pixels.
        ADD_FAILURE() << "pixel " << x << "," << y << " below the plot is not background";
        return;
      }
}

INSTANTIATE_TEST_SUITE_P(Views, GraphPicture,
                         testing::Values(TGraphCase{"bframes.pass", 1, false, 500, 400},
                                         TGraphCase{"video_bf2.pass", 1, true, 640, 300},
                                         TGraphCase{"small.pass", 4, false, 700, 679},
                                         TGraphCase{"bframes.pass", 2, true, 800, 250}));

// The graph options' buffer, stored, is drawn for a log without a cap as the window draws it;
// without it the picture has no buffer line.
TEST(GraphPicture, TheOptionsBufferIsDrawnAsInTheWindow) {
  QTemporaryDir home;
  const QString storeFile = home.filePath(QStringLiteral("config/Tamberlow/Brevantis.reg"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(storeFile).absolutePath()));
  {
    // The block ends the store's life before the program is started on the same file.
    TSettingsStore store(TSettingsStore::TAccess::Write, storeFile);
    store.Write(Settings::VbvMaxRate, 300);
    store.Write(Settings::VbvBufferSize, 600);
    store.Save();
  }
  const QString log = FixturePath(QStringLiteral("log_x264-0.log"));
  TGraphForm form;
  SetPlotSize(form, 640, 300);
  form.LoadStats(log);
  // The window gets the buffer directly. Only 300 and 600 are in the store, so the program has to
  // arrive at the third value, 540 or nine tenths of 600, by itself.
  form.Model().SetVbvFallback(TVbvSettings{300, 600, 540});
  QCoreApplication::processEvents();
  const QImage plot = Picture(form);
  const int stripWidth = form.AxisPicture().width();
  QTemporaryDir dir;
  // The second run gets a home without a store, so the same log is drawn once with the buffer and
  // once without.
  for (const bool stored : {true, false}) {
    const QString out = dir.filePath(stored ? QStringLiteral("on.png") : QStringLiteral("off.png"));
    const TRun run = RunProgram({QStringLiteral("--png"), out, QStringLiteral("--size"),
                                 QStringLiteral("%1x300").arg(stripWidth + 640), log},
                                stored ? home.path() : dir.path());
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // Cuts away the strip and the rows below the plot, leaving the area the window's picture
    // covers.
    const QImage picture = QImage(out).convertToFormat(QImage::Format_RGB32).copy(stripWidth, 0, 640, plot.height());
    // Equal exactly when the buffer is stored: the picture without it must differ from the
    // window's.
    EXPECT_EQ(picture == plot, stored);
    int line = 0;
    // Counts the pixels in the line's own colour, which shows that the difference is the buffer
    // line and not something else in the picture.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        line += (picture.pixel(x, y) & 0xFFFFFFu) == Rgb(VbvLineColor);
    EXPECT_EQ(line > 0, stored);
  }
}

TEST(GraphPicture, AFileThatCannotBeReadWritesNothing) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("graph.png"));
  // A missing file, a folder and a file that is not text: each must be named in the message.
  for (const QString& file : {dir.filePath(QStringLiteral("none.pass")), dir.path(),
                              QStringLiteral(BREVANTIS_TESTDATA_DIR "/stats-binary.pass")}) {
    const TRun run = RunProgram({QStringLiteral("--png"), out, QStringLiteral("--size"), QStringLiteral("300x200"), file});
    EXPECT_EQ(run.Status, 1) << file.toStdString();
    EXPECT_TRUE(run.Err.contains(file.toUtf8())) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
  }
}

// ---- Files the program keeps on its own account, and files it must not write ----

QByteArray ReadAll(const QString& Name) {
  QFile file(Name);
  // A file that cannot be opened gives the same empty result as an empty one, so the callers
  // compare with bytes they know are there.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An output that is an input, however it is named, is refused before anything is written.
struct TSameFileCase {
  const char* Name;
  const char* Input;                          // a fixture, copied into the test's folder as "in"
  // A function rather than a list, since the temporary folder's path is known only when the test
  // runs. The lambdas below capture nothing and so convert to this pointer.
  QStringList (*Arguments)(const QDir& Dir);  // the input is Dir's "in"
};
void PrintTo(const TSameFileCase& c, std::ostream* os) { *os << c.Name; }

class OutputOntoInput : public testing::TestWithParam<TSameFileCase> {};

TEST_P(OutputOntoInput, IsRefusedWithStatus2AndTheInputIsWhole) {
  QTemporaryDir dir;
  const QDir folder(dir.path());
  const QString input = folder.filePath(QStringLiteral("in"));
  ASSERT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(GetParam().Input)), input));
  // Has to exist, or the spelling sub/../in would not resolve to the input.
  ASSERT_TRUE(QDir().mkdir(folder.filePath(QStringLiteral("sub"))));
  ASSERT_TRUE(QFile::link(input, folder.filePath(QStringLiteral("link"))));
  // QFile::link above makes a symbolic link; a hard link needs the system call.
  ASSERT_EQ(::link(QFile::encodeName(input).constData(),
                   QFile::encodeName(folder.filePath(QStringLiteral("hard"))).constData()),
            0);
  const QByteArray before = ReadAll(input);
  const TRun run = RunProgram(GetParam().Arguments(folder), dir.path());
  // Status 2 marks the refusal, apart from the 1 of a run that tried and failed.
  EXPECT_EQ(run.Status, 2) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("is the input file")) << run.Err.toStdString();
  EXPECT_EQ(ReadAll(input), before);
  // Hidden and System bring temporary files and odd entries into the listing too. Folders are left
  // out, so sub and a cache folder made by the run do not count.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            (QStringList{QStringLiteral("hard"), QStringLiteral("in"), QStringLiteral("link")}));
}

QStringList FrameOf(const QString& Out, const QString& Video) {
  return {QStringLiteral("--frame"), QStringLiteral("3"), QStringLiteral("--png"), Out, Video};
}
QStringList GraphOf(const QString& Out, const QString& Stats) {
  return {QStringLiteral("--png"), Out, QStringLiteral("--size"), QStringLiteral("300x200"), Stats};
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputOntoInput,
    testing::Values(
        TSameFileCase{"TheVideoItself", "c_h264.mkv",
                      [](const QDir& d) {
                        return FrameOf(d.filePath(QStringLiteral("in")), d.filePath(QStringLiteral("in")));
                      }},
        TSameFileCase{"TheStatisticsItself", "small.pass",
                      [](const QDir& d) {
                        return GraphOf(d.filePath(QStringLiteral("in")), d.filePath(QStringLiteral("in")));
                      }},
        TSameFileCase{"AnotherSpelling", "small.pass",
                      [](const QDir& d) {
                        // filePath joins without tidying, so the program receives both spellings
                        // as written and has to find out that they are one file.
                        return GraphOf(d.filePath(QStringLiteral("sub/../in")),
                                       d.filePath(QStringLiteral("./in")));
                      }},
        TSameFileCase{"ALinkToTheVideo", "c_h264.mkv",
                      [](const QDir& d) {
                        return FrameOf(d.filePath(QStringLiteral("link")), d.filePath(QStringLiteral("in")));
                      }},
        TSameFileCase{"AHardLinkOfTheStatistics", "small.pass",
                      [](const QDir& d) {
                        // Resolving links does not help here: a hard link is a full name of its
                        // own, and only the device and inode numbers tell that it is the same
                        // file.
                        return GraphOf(d.filePath(QStringLiteral("hard")), d.filePath(QStringLiteral("in")));
                      }}),
    [](const testing::TestParamInfo<TSameFileCase>& info) { return std::string(info.param.Name); });

// The picture of a frame saves the video's frame table; a link at the entry's name is replaced
// and the file it points to stays as it was.
TEST(OwnFiles, APictureOfAFrameNeverWritesThroughALinkInTheCache) {
  QTemporaryDir home;
  const QString video = home.filePath(QStringLiteral("movie.mkv"));
  ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("c_h264.mkv")), video));
  const QString decoy = home.filePath(QStringLiteral("decoy"));
  {
    QFile file(decoy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the decoy's own bytes");
  }
  const QString folder = home.filePath(QStringLiteral("cache/Tamberlow/Brevantis"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // Repeats the program's naming of a cache entry: the SHA-1 of the video's full path in hex,
  // followed by .frames. The two must change together.
  const QString entry =
      folder + QLatin1Char('/') +
      QString::fromLatin1(
          QCryptographicHash::hash(QFile::encodeName(video), QCryptographicHash::Sha1).toHex()) +
      QStringLiteral(".frames");
  ASSERT_TRUE(QFile::link(decoy, entry));
  const QString out = home.filePath(QStringLiteral("frame.png"));
  const TRun run = RunProgram(FrameOf(out, video), home.path());
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(ReadAll(decoy), QByteArray("the decoy's own bytes"));
  // Also guards the name built above: had the program written its table under another one, the
  // planted link would still be here.
  EXPECT_FALSE(QFileInfo(entry).isSymLink());
  // More than 4800 bytes, so a real table was saved; the decoy has only 21.
  EXPECT_GT(QFileInfo(entry).size(), 200 * 24);
  // The entry may be readable for neither the group nor others.
  EXPECT_EQ(QFile::permissions(entry) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
}

// A store that is a FIFO blocked every run; a link to zeros read until the run aborted. Each
// run now ends as without a store, with one line saying so.
class ToolWithAnUnusableStore : public testing::TestWithParam<const char*> {};

TEST_P(ToolWithAnUnusableStore, RunsWithTheDefaultsAndSaysSoOnce) {
  QTemporaryDir home;
  const QString store = home.filePath(QStringLiteral("config/Tamberlow/Brevantis.reg"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
  const QString decoy = home.filePath(QStringLiteral("decoy"));
  {
    QFile file(decoy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The decoy reads like a store that has the section but no values, so its text gives no cause
    // to turn it down; being reached through a link does.
    file.write(
        "Windows Registry Editor Version "
        "5.00\n\n[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n");
  }
  const QByteArray decoyBytes = ReadAll(decoy);
  // The words fifo and decoy pick a way to build the store; any other parameter is the path that a
  // symbolic link at the store's place points to.
  if (std::string(GetParam()) == "fifo")
    ASSERT_EQ(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
  else if (std::string(GetParam()) == "decoy")
    ASSERT_TRUE(QFile::link(decoy, store));
  else
    ASSERT_EQ(::symlink(GetParam(), QFile::encodeName(store).constData()), 0);
  const QString stats = FixturePath(QStringLiteral("small.pass"));
  // Both runs use the same home and both must print the message, so the first may not have put a
  // proper store in the place of the unusable one.
  for (const QStringList& arguments : {QStringList{QStringLiteral("--summary"), stats},
                                       GraphOf(home.filePath(QStringLiteral("g.png")), stats)}) {
    const TRun run = RunProgram(arguments, home.path());
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    // Exactly one, so a run that opens the settings several times still reports them once.
    EXPECT_EQ(run.Err.count("are not used"), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("the defaults apply")) << run.Err.toStdString();
  }
  EXPECT_EQ(ReadAll(decoy), decoyBytes);
}

// In the order of the values below, since the index picks the name. The values cannot serve
// themselves: a test name may not contain slashes.
const char* const StoreKindNames[] = {"Fifo", "Zeros", "Random", "LinkToADecoy"};

INSTANTIATE_TEST_SUITE_P(Kinds, ToolWithAnUnusableStore,
                         testing::Values("fifo", "/dev/zero", "/dev/urandom", "decoy"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(StoreKindNames[info.index]);
                         });

// A value of a hundred million digits: the message quotes its first 40 characters.
TEST(LongValues, AreQuotedShortInTheMessage) {
  QTemporaryDir home;
  const QString log = home.filePath(QStringLiteral("long.log"));
  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first frame is whole, so the reader is well into the log when it meets the long value in
    // the second.
    file.write(
        "in:0 out:0 type:1 q:5 itex:5 ptex:0 mv:0 misc:2 icount:3 skipcount:1 hbits:5;\nin:1 out:1 type:2 "
        "q:5 itex:");
    file.write(QByteArray(100000000, '7'));
    file.write(" ptex:0 mv:0 misc:2 icount:3 skipcount:1 hbits:5;\n");
  }
  const TRun run = RunProgram({QStringLiteral("--summary"), log}, home.path());
  EXPECT_EQ(run.Status, 1);
  // Bounds the whole error output, so the value may not turn up in full anywhere else in it.
  EXPECT_LT(run.Err.size(), 400) << run.Err.left(400).toStdString();
  // Forty sevens and then an ellipsis inside the quotes, which marks the value as cut.
  EXPECT_TRUE(run.Err.contains("the value \"" + QByteArray(40, '7') + "\u2026\" of \"itex\" is not a number"))
      << run.Err.left(400).toStdString();
}

}  // namespace
