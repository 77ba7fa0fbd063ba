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

#include "tests/tools/Fixtures.h"
#include "tests/video/VideoFixtures.h"

namespace {

struct TRun {
  int Status = -1;
  QByteArray Out, Err;
};

TRun RunProgram(const QStringList& Arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // No window system may be needed: a platform that does not exist aborts any window's start.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("brevantis-no-such-platform"));
  env.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(BREVANTIS_BINARY), Arguments);
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

class PictureOfFrame : public testing::TestWithParam<int> {};

// B-frames come out of the decoder late and in another order; the picture is still frame N's.
TEST_P(PictureOfFrame, EqualsTheGoldenHash) {
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  ASSERT_GT(golden.size(), 290u);
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("frame.png"));
  const int frame = GetParam() < 0 ? static_cast<int>(golden.size()) + GetParam() : GetParam();
  const TRun run = RunProgram({QStringLiteral("--frame"), QString::number(frame), QStringLiteral("--png"), out,
                        FixturePath(QStringLiteral("video_bf2.avi"))});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  QImage picture(out);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(320, 240));
  EXPECT_EQ(PictureHash(picture.convertToFormat(QImage::Format_RGB32)), golden[frame]) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Frames, PictureOfFrame, testing::Values(0, 1, 2, 3, 49, 50, 51, 150, -2, -1));

TEST(PictureOfFrame, FailuresLeaveTheTargetAlone) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("keep.png"));
  QFile keep(out);
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.write("old bytes");
  keep.close();
  const QString video = FixturePath(QStringLiteral("video_bf2.avi"));
  const int length = static_cast<int>(GoldenHashes(QStringLiteral("video_bf2")).size());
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
  };
  for (const TCase& c : cases) {
    const TRun run = RunProgram(c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Message;
    EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old bytes")) << c.Message;
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.png")});
}

// A target that cannot be written (no such folder, a folder in its place, a folder without
// write permission where the user is not root) fails with a message naming it.
TEST(PictureOfFrame, AnUnwritableTargetGetsAMessage) {
  QTemporaryDir dir;
  QStringList targets = {dir.filePath(QStringLiteral("missing/x.png")), dir.path()};
  const QString locked = dir.filePath(QStringLiteral("locked"));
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
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
