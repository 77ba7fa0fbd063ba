#pragma once
// Each test file includes "ui_BrevantisForm.h" too: the form compiler makes it only for the
// includes it sees in the test files themselves.
// A main window per test, over an empty settings store in a temporary folder, with the dialog
// service scripted; and helpers to make files for it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <memory>

#include "app/BrevantisForm.h"
#include "graph/GraphForm.h"
#include "platform/TextView.h"
#include "tests/tools/Fixtures.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_BrevantisForm.h"
#include "video/VideoPlayerForm.h"

[[maybe_unused]] static void PrintTo(const QString& Text, std::ostream* Os) { *Os << '"' << Text.toStdString() << '"'; }

class MainWindowTest : public testing::Test {
protected:
  void SetUp() override {
    Scripted().Reset();
    ASSERT_TRUE(FConfig.isValid());
    ASSERT_TRUE(Dir.isValid());
    FOldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig.path()));
    FOldCurrent = QDir::currentPath();
  }
  void TearDown() override {
    Form.reset();
    QDir::setCurrent(FOldCurrent);
    qputenv("XDG_CONFIG_HOME", FOldConfig);
    Scripted().Reset();
  }

  TBrevantisForm& Start(const QStringList& Arguments = {}) {
    Form = std::make_unique<TBrevantisForm>(Arguments);
    return *Form;
  }
  Ui::BrevantisForm& Ui() { return *Form->FUi; }
  TTextView& Memo() { return *Form->FUi->StatsMemo; }

  // The File menu's items between its two separators.
  QList<QAction*> RecentItems() {
    const QList<QAction*> items = Ui().FileMenu->actions();
    const qsizetype first = items.indexOf(Ui().FileSeparator1), last = items.indexOf(Ui().FileSeparator2);
    return items.mid(first + 1, last - first - 1);
  }
  QStringList RecentCaptions() {
    QStringList captions;
    for (QAction* item : RecentItems()) captions << item->text();
    return captions;
  }

  // A file of the temporary folder (folders on the way are made).
  QString Put(const QString& Name, const QByteArray& Bytes) {
    const QString path = Dir.filePath(Name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(Bytes);
    return path;
  }
  // A copy of a fixture under another name in the temporary folder.
  QString Copy(const QString& Fixture, const QString& Name) { return Put(Name, Bytes(FixturePath(Fixture))); }
  static QByteArray Bytes(const QString& Path) {
    QFile file(Path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Path.toStdString();
    return file.readAll();
  }

  QTemporaryDir Dir;
  std::unique_ptr<TBrevantisForm> Form;

private:
  QTemporaryDir FConfig;
  QByteArray FOldConfig;
  QString FOldCurrent;
};
