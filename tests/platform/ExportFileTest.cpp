// Exports onto a full disk, as the windows write them: many large pieces (the frames as CSV),
// one small text flushed only at the end (Statistics as Text), a PNG through Qt's writer.
// Each fails naming the system's reason and leaves the old file whole, nothing beside it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/Exceptions.h"
#include "platform/ExportFile.h"
#include "tests/tools/SmallFileSystem.h"

namespace {

// Nine characters; the check of the write in ExportOnAFullDisk counts on that length.
const char* const OldBytes = "old bytes";

struct TExportCase {
  const char* Name;
  std::function<void(const QString& FileName)> Save;
};

// Must stay above FullDiskChild, whose initialiser already runs these cases; objects in one source
// file are initialised from top to bottom. The order is also that of the lines the test expects.
const TExportCase ExportCases[] = {
    {"LargePieces",
     [](const QString& FileName) {
       TExportFile out(FileName);
       const std::string piece(48 * 1024, 'x');
       for (int i = 0; i < 4; ++i) out.Write(piece);
       out.Commit();
     }},
    {"SmallText",
     [](const QString& FileName) {
       TExportFile out(FileName);
       out.Write(std::string(6000, 't'));
       out.Commit();
     }},
    {"Png",
     [](const QString& FileName) {
       QImage picture(256, 256, QImage::Format_RGB32);
       // A fixed seed gives the same noise in each run. Noise hardly compresses, so the PNG stays
       // large; a plain picture would shrink to very little.
       uint32_t seed = 1;
       for (int y = 0; y < picture.height(); ++y)
         for (int x = 0; x < picture.width(); ++x)
           picture.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
       SavePngFile(picture, FileName);
     }},
};

// The second process: each export onto the full file system, what it said and what it left.
int ExportOnAFullDisk(const QString& Folder) {
  if (!MountSmallFileSystem(QFile::encodeName(Folder))) return NoFileSystemHere;
  const QString target = Folder + QStringLiteral("/export");
  {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(OldBytes) != 9) return 1;
  }
  // Comes after the old file is written, which needs room itself.
  if (!FillToOnePage(Folder)) return 2;
  for (const TExportCase& c : ExportCases) {
    // Stays as it is if Save returns without an exception, so an export that wrongly succeeds
    // shows up in the output.
    std::string message = "written";
    try {
      c.Save(target);
    } catch (const Exception& e) {
      message = e.Message;
    }
    QFile file(target);
    const bool whole = file.open(QIODevice::ReadOnly) && file.readAll() == OldBytes;
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // seen.
    std::printf("%s: %s; old file whole: %s; left: %s\n", c.Name, message.c_str(), whole ? "yes" : "no",
                QDir(Folder)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .join(u' ')
                    .toUtf8()
                    .constData());
  }
  return 0;
}

// Runs before main. In the normal test process the variable is unset and this is just false. In
// the child started by the test below it runs the exports and ends the process, so googletest does
// not start there. _Exit need not flush stdio, hence the fflush before it.
const bool FullDiskChild = [] {
  const QByteArray folder = qgetenv("BREVANTIS_FULL_DISK_EXPORT");
  if (folder.isEmpty()) return false;
  const int code = ExportOnAFullDisk(QString::fromLocal8Bit(folder));
  std::fflush(stdout);
  std::_Exit(code);
}();

TEST(ExportFile, AFullDiskNamesTheSystemsReasonAndLeavesTheOldFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BREVANTIS_FULL_DISK_EXPORT"), folder.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
  // Tested before the check for 0, so that a machine which cannot mount the file system skips the
  // test instead of failing it.
  if (child.exitCode() == NoFileSystemHere) GTEST_SKIP() << "no file system of its own can be mounted here";
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  const std::string named =
      "Cannot write \"" + folder.path().toStdString() + "/export\": No space left on device";
  std::string expected;
  for (const TExportCase& c : ExportCases)
    expected += std::string(c.Name) + ": " + named + "; old file whole: yes; left: export filler\n";
  EXPECT_EQ(child.readAllStandardOutput().toStdString(), expected);
}

}  // namespace
