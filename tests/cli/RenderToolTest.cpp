// The command-line renderings as a script runs them: a process, a file written whole, the
// exit status.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "graph/GraphForm.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/Fixtures.h"
#include "tests/video/VideoFixtures.h"

namespace {

// Runs the built program as a child process and checks its exit status, its error output and the
// file it leaves behind. RunProgram takes the arguments and hands back a TRun, which the tests
// read once the process has ended. Frame pictures are compared with stored golden hashes, graph
// pictures with a TGraphForm that the test itself sets to the same view. The failure tests check
// that an existing target keeps its bytes or that a missing one is not created. Each test writes
// in a temporary folder of its own, so none depends on another having run.
struct TRun {
  int Status = -1;
  QByteArray Out, Err;
};

// Blocks until the child ends. A crash comes back as -1, which differs from the 0 and 1 the tests
// expect, so it cannot pass for an ordinary refusal.
TRun RunProgram(const QStringList& Arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // No window system may be needed: a platform that does not exist aborts any window's start.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("brevantis-no-such-platform"));
  // Code that reaches for an X server without going through Qt finds no display either.
  env.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(env);
  // The arguments go over as a list with no shell between, so a path with spaces stays one
  // argument.
  process.start(QStringLiteral(BREVANTIS_BINARY), Arguments);
  // The limit is in milliseconds, two minutes in place of QProcess's default of 30 seconds.
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

class PictureOfFrame : public testing::TestWithParam<int> {};

// B-frames come out of the decoder late and in another order; the picture is still frame N's.
TEST_P(PictureOfFrame, EqualsTheGoldenHash) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  // Guards the indexing below: the largest fixed parameter is 151, and the negative ones count
  // back from the end.
  ASSERT_GT(golden.size(), 290u);
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("frame.png"));
  // A negative parameter counts from the end: with 298 hashes, -1 is frame 297 and -2 is frame
  // 296.
  const int frame = GetParam() < 0 ? static_cast<int>(golden.size()) + GetParam() : GetParam();
  const TRun run = RunProgram({QStringLiteral("--frame"), QString::number(frame), QStringLiteral("--png"), out,
                        FixturePath(QStringLiteral("video_bf2.avi"))});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  QImage picture(out);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(320, 240));
  // The conversion gives the hash one pixel layout, whatever format the PNG loads in.
  EXPECT_EQ(PictureHash(picture.convertToFormat(QImage::Format_RGB32)), golden[frame]) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Frames, PictureOfFrame, testing::Values(0, 1, 2, 3, 49, 50, 51, 150, -2, -1));

// A plain TEST may share the name of the parameterized fixture because the instances above
// register as Frames/PictureOfFrame, a different suite.
TEST(PictureOfFrame, FailuresLeaveTheTargetAlone) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("keep.png"));
  QFile keep(out);
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  // Known content tells an untouched file from one that was truncated or written again.
  keep.write("old bytes");
  keep.close();
  const QString video = FixturePath(QStringLiteral("video_bf2.avi"));
  const int length = static_cast<int>(GoldenHashes(QStringLiteral("video_bf2")).size());
  // Must outlive the loop, since the table keeps only the pointer from constData(). With 298
  // frames the first case asks for frame 298 and expects "frames are 0 to 297".
  const QByteArray range = "frames are 0 to " + QByteArray::number(length - 1);
  struct TCase {
    QStringList Arguments;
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
  // The target must be the only visible file left, so a failed run may not drop a second one
  // beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.png")});
}

// A target that cannot be written (no such folder, a folder in its place, a folder without
// write permission where the user is not root) fails with a message naming it.
TEST(PictureOfFrame, AnUnwritableTargetGetsAMessage) {
  QTemporaryDir dir;
  QStringList targets = {dir.filePath(QStringLiteral("missing/x.png")), dir.path()};
  const QString locked = dir.filePath(QStringLiteral("locked"));
  // Root writes regardless of the permission bits, so for root this target would not fail.
  if (geteuid() != 0) {
    QDir().mkdir(locked);
    // The folder can be listed and entered, but no file can be created in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    targets << locked + QStringLiteral("/x.png");
  }
  for (const QString& target : targets) {
    const TRun run = RunProgram({QStringLiteral("--frame"), QStringLiteral("0"), QStringLiteral("--png"), target,
                                 FixturePath(QStringLiteral("video_bf2.avi"))});
    EXPECT_EQ(run.Status, 1) << target.toStdString();
    EXPECT_TRUE(run.Err.contains("Cannot write") && run.Err.contains(target.toUtf8())) << run.Err.toStdString();
  }
  // Gives the write bit back before QTemporaryDir removes the tree; where the folder was never
  // made, the call just returns false.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ViewWidth is the plot alone, without the strip to its left, while StripHeight is the height of
// the whole picture.
struct TGraphCase {
  const char* File;
  int32_t Zoom;
  bool Kbps;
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
  QCoreApplication::processEvents();
  const QImage plot = Picture(form);
  const QImage strip = form.FAxisBitmap.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(plot.width(), c.ViewWidth);

  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("graph.png"));
  // The strip's width is read from the form, so the requested size follows it: a 500 wide view is
  // asked for as the strip's width plus 500.
  QStringList arguments = {QStringLiteral("--png"), out, QStringLiteral("--size"),
                           QStringLiteral("%1x%2").arg(strip.width() + c.ViewWidth).arg(c.StripHeight),
                           QStringLiteral("--zoom"), QString::number(c.Zoom), FixturePath(QString::fromLatin1(c.File))};
  // The other cases pass no mode and leave the form's alone too, so they also check that both
  // start in the same one.
  if (c.Kbps) arguments << QStringLiteral("--mode") << QStringLiteral("kbps");
  const TRun run = RunProgram(arguments);
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // QImage's comparison treats images of different formats as unequal, hence RGB32 on both sides.
  const QImage picture = QImage(out).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(strip.width() + c.ViewWidth, c.StripHeight));
  EXPECT_EQ(picture.copy(0, 0, strip.width(), strip.height()), strip);
  EXPECT_EQ(picture.copy(strip.width(), 0, plot.width(), plot.height()), plot);
  // The mask in the loop drops the alpha byte that pixel() returns, leaving the colour alone to
  // compare. The first wrong pixel ends the test, which keeps one fault from reporting thousands.
  const uint32_t ground = Rgb(form.FColors->Background);
  for (int y = plot.height(); y < picture.height(); ++y)
    for (int x = strip.width(); x < picture.width(); ++x)
      if ((picture.pixel(x, y) & 0xFFFFFFu) != ground) {
        ADD_FAILURE() << "pixel " << x << "," << y << " below the plot is not background";
        return;
      }
}

INSTANTIATE_TEST_SUITE_P(Views, GraphPicture,
                         testing::Values(TGraphCase{"bframes.pass", 1, false, 500, 400},
                                         TGraphCase{"video_bf2.pass", 1, true, 640, 300},
                                         TGraphCase{"small.pass", 4, false, 700, 679},
                                         TGraphCase{"bframes.pass", 2, true, 800, 250}));

TEST(GraphPicture, AFileThatCannotBeReadWritesNothing) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("graph.png"));
  for (const QString& file : {dir.filePath(QStringLiteral("none.pass")), dir.path(),
                              QStringLiteral(BREVANTIS_TESTDATA_DIR "/stats-binary.pass")}) {
    const TRun run = RunProgram({QStringLiteral("--png"), out, QStringLiteral("--size"), QStringLiteral("300x200"), file});
    EXPECT_EQ(run.Status, 1) << file.toStdString();
    EXPECT_TRUE(run.Err.contains(file.toUtf8())) << run.Err.toStdString();
    // Nothing stood at the target before, so its mere existence would show that output was started
    // for an unreadable input.
    EXPECT_FALSE(QFileInfo::exists(out));
  }
}

}  // namespace
