// The real file-open dialog, driven through its own widgets: "All files" lists every file, and
// a typed name opens as typed when it exists.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/Dialogs.h"

namespace {

const QString StatsFilter =
    QStringLiteral("XviD stats files (*.pass;*.stats)|*.pass;*.stats|All files (*.*)|*.*");

class OpenDialog : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    for (const char* name : {"passlog", "movie.pass", "clip.pass", "notes.txt"}) {
      QFile file(Dir.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FScripted = SetDialogService(nullptr);
  }
  void TearDown() override { SetDialogService(std::move(FScripted)); }

  // Runs the real dialog on the folder; Act gets the dialog once it is shown. A dialog still
  // open afterwards is cancelled, so no test can hang.
  std::optional<QString> Run(int FilterIndex, const std::function<void(QFileDialog&)>& Act) {
    QTimer::singleShot(0, [&] {
      const QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog) Act(*dialog);
      Close(dialog);
    });
    TOpenDialogOptions options;
    options.Filter = StatsFilter;
    options.FilterIndex = FilterIndex;
    options.DefaultExt = QStringLiteral("pass");
    options.InitialDir = Dir.path();
    return Dialogs().OpenFile(nullptr, options);
  }

  // Cancels the dialog, and first the warning box it shows for a name it refuses.
  static void Close(const QPointer<QFileDialog>& Dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    if (Dialog && Dialog->isVisible()) Dialog->reject();
  }

  // Types the name and confirms it as a user would; a refusal's warning box is closed from
  // inside its own event loop.
  static void Type(QFileDialog& Dialog, const QString& Name) {
    auto* edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(Name);
    QTimer::singleShot(0, [dialog = QPointer<QFileDialog>(&Dialog)] { Close(dialog); });
    QTest::keyClick(edit, Qt::Key_Return);
  }

  QTemporaryDir Dir;

private:
  std::unique_ptr<TDialogService> FScripted;
};

// The names the dialog lists in its folder under the filter chosen.
QStringList Listed(QFileDialog& Dialog, const QString& Folder) {
  auto* model = Dialog.findChild<QFileSystemModel*>();
  if (model == nullptr) return {};
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  const QModelIndex parent = model->index(Folder);
  if (model->rowCount(parent) == 0) loaded.wait(5000);
  QStringList names;
  for (int row = 0; row < model->rowCount(parent); ++row)
    names << model->index(row, 0, parent).data().toString();
  names.sort();
  return names;
}

TEST_F(OpenDialog, AllFilesListsFilesWithoutADotToo) {
  QStringList statsOnly, all;
  Run(1, [&](QFileDialog& d) { statsOnly = Listed(d, Dir.path()); });
  Run(2, [&](QFileDialog& d) { all = Listed(d, Dir.path()); });
  EXPECT_EQ(statsOnly, (QStringList{QStringLiteral("clip.pass"), QStringLiteral("movie.pass")}));
  EXPECT_EQ(all, (QStringList{QStringLiteral("clip.pass"), QStringLiteral("movie.pass"),
                              QStringLiteral("notes.txt"), QStringLiteral("passlog")}));
}

struct TTypedCase {
  const char* Name;
  const char* Typed;
  const char* Opened;  // empty: the dialog does not accept it
};

void PrintTo(const TTypedCase& c, std::ostream* os) { *os << c.Name; }

class TypedName : public OpenDialog, public testing::WithParamInterface<TTypedCase> {};

TEST_P(TypedName, OpensAsTypedWhenItExists) {
  const TTypedCase& c = GetParam();
  const std::optional<QString> chosen =
      Run(1, [&](QFileDialog& d) { Type(d, QString::fromLatin1(c.Typed)); });
  if (*c.Opened) {
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, Dir.filePath(QString::fromLatin1(c.Opened)));
  } else {
    EXPECT_FALSE(chosen.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Names, TypedName,
                         testing::Values(TTypedCase{"ExistingWithoutDot", "passlog", "passlog"},
                                         TTypedCase{"ExistingWithExtension", "movie.pass", "movie.pass"},
                                         TTypedCase{"DefaultExtensionForAMissingName", "clip", "clip.pass"},
                                         TTypedCase{"NeitherExists", "absent", ""}),
                         [](const testing::TestParamInfo<TTypedCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
