// The main of the test binaries of libraries without widgets (settings, the command line): a
// QCoreApplication, the C locale and settings and cache folders of their own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "tests/tools/FreshFolders.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  UseFreshFolders();
  QCoreApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  return RUN_ALL_TESTS();
}
