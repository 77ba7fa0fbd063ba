// The main of every test binary: an offscreen QApplication at a device pixel ratio of 1, so
// that pixel tests are exact, the scripted dialog service, so that no test blocks, and a
// settings folder of its own.

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include "platform/Application.h"
#include "tests/tools/ScriptedDialogs.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  testing::InitGoogleTest(&argc, argv);
  // No test reads or writes the user's own settings store.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  TGuardedApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  SetDialogService(std::make_unique<TScriptedDialogs>());
  return RUN_ALL_TESTS();
}
