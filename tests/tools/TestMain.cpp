// The main of the test binaries of the windows: an offscreen QApplication at a device pixel
// ratio of 1, so that pixel tests are exact, the scripted dialog service, so that no test
// blocks, and settings and cache folders of its own.

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <memory>

#include "platform/Application.h"
#include "tests/tools/FreshFolders.h"
#include "tests/tools/ScriptedDialogs.h"

namespace {

// The offscreen screen, 1600 × 1200 like a desktop's: the windows' default placements fit on it
// whole, so that they are not moved onto the screen.
QByteArray OffscreenPlatform(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("screens.json"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return "offscreen";
  out.write(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1600, "height": 1200,)"
            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  return "offscreen:configfile=" + file.toLocal8Bit();
}

}  // namespace

int main(int argc, char** argv) {
  const QTemporaryDir platformDir;
  qputenv("QT_QPA_PLATFORM", OffscreenPlatform(platformDir));
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  testing::InitGoogleTest(&argc, argv);
  UseFreshFolders();
  TGuardedApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  SetDialogService(std::make_unique<TScriptedDialogs>());
  return RUN_ALL_TESTS();
}
