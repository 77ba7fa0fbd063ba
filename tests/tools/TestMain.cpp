// The main of every test binary: an offscreen QApplication at a device pixel ratio of 1, so
// that pixel tests are exact, and the scripted dialog service, so that no test blocks.

#include <gtest/gtest.h>

#include <QLocale>

#include "platform/Application.h"
#include "tests/tools/ScriptedDialogs.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  testing::InitGoogleTest(&argc, argv);
  TGuardedApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  SetDialogService(std::make_unique<TScriptedDialogs>());
  return RUN_ALL_TESTS();
}
