// The buffer fields of the graph options: off and unstored by default, their round trip through
// the settings store (values a store must not hold are refused there), and the Painting page,
// which shows them, refuses what gives no buffer and says when the log's own cap is in use.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "options/GraphOptionsForm.h"
#include "options/GraphPaintingForm.h"
#include "settings/Registry.h"
#include "settings/SettingsStore.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_GraphOptionsForm.h"

namespace {

// The value names StoredCount looks for under the Graph key. The tests compare its result with 0
// and 3, so the length of this list matters.
const char* const FieldNames[] = {"VbvMaxRate", "VbvBufferSize", "VbvInitialFill"};

// Save, Load and StoredCount each open FFile anew, so what a test reads back has gone through the
// file and not through a shared object. googletest builds a fresh fixture per test, which gives
// each test a directory of its own.
class VbvStore : public testing::Test {
protected:
  void Save(const TGraphColors& Colors) {
    TSettingsStore store(TSettingsStore::TAccess::Write, FFile);
    Colors.Save(store);
    store.Save();
  }
  TGraphColors Load() {
    TGraphColors colors;
    TSettingsStore store(TSettingsStore::TAccess::Read, FFile);
    colors.Load(store);
    return colors;
  }
  int StoredCount() {
    int count = 0;
    TRegistry registry(KEY_QUERY_VALUE, FFile);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // If the key cannot be opened the count stays 0, so a result of 0 stands for a missing key as
    // well as for a key without these values.
    if (registry.OpenKey(SettingsKeyPath(TSettingsKey::Graph), false))
      for (const char* name : FieldNames) count += registry.ValueExists(QString::fromLatin1(name));
    return count;
  }

  QTemporaryDir FDir;
  // Must stay below FDir: members are initialised in the order of declaration, and this one calls
  // FDir.filePath.
  const QString FFile = FDir.filePath(QStringLiteral("store.reg"));
};

TEST_F(VbvStore, OffByDefaultAndNotStored) {
  const TGraphColors colors;
  EXPECT_EQ(colors.VbvMaxKbps, 0);
  EXPECT_EQ(colors.VbvBufferKbits, 0);
  EXPECT_EQ(colors.VbvInitialKbits, 0);
  Save(colors);
  EXPECT_EQ(StoredCount(), 0);
}

TEST_F(VbvStore, FieldsComeBackAndTurnOffAgain) {
  TGraphColors colors;
  colors.VbvMaxKbps = 2500.5L;
  colors.VbvBufferKbits = 5000;
  colors.VbvInitialKbits = 1234.25L;
  Save(colors);
  EXPECT_EQ(StoredCount(), 3);
  const TGraphColors loaded = Load();
  EXPECT_EQ(loaded.VbvMaxKbps, 2500.5L);
  EXPECT_EQ(loaded.VbvBufferKbits, 5000);
  EXPECT_EQ(loaded.VbvInitialKbits, 1234.25L);
  // Saves the defaults over a store that holds three figures. If Save merely skipped fields that
  // are 0, the old 2500.5 and 5000 would remain and Load would bring them back.
  Save(TGraphColors());
  EXPECT_EQ(Load().VbvMaxKbps, 0);
  EXPECT_EQ(Load().VbvBufferKbits, 0);
}

class StoredVbvFigures : public testing::TestWithParam<Extended> {};

TEST_P(StoredVbvFigures, ANegativeOrNotFiniteFigureIsRefused) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("store.reg"));
  {
    TSettingsStore store(TSettingsStore::TAccess::Write, file);
    // Written past the rule, as a store edited by hand holds it.
    for (const TSetting<Extended>* setting :
         {&Settings::VbvMaxRate, &Settings::VbvBufferSize, &Settings::VbvInitialFill})
      store.Write(TSetting<Extended>{setting->Key, setting->Name, 0}, GetParam());
    store.Save();
  }
  TGraphColors colors;
  // 7 is neither the default 0 nor a figure written above, so finding it again shows that Load
  // left the field alone; resetting a refused field to 0 would fail.
  colors.VbvMaxKbps = colors.VbvBufferKbits = colors.VbvInitialKbits = 7;
  TSettingsStore store(TSettingsStore::TAccess::Read, file);
  colors.Load(store);
  EXPECT_EQ(colors.VbvMaxKbps, 7);
  EXPECT_EQ(colors.VbvBufferKbits, 7);
  EXPECT_EQ(colors.VbvInitialKbits, 7);
}

// NaN needs a case of its own because figure < 0 is false for it; infinity is not negative either,
// so a check of the sign alone would let both through.
INSTANTIATE_TEST_SUITE_P(Figures, StoredVbvFigures,
                         testing::Values(-1.0L, std::numeric_limits<Extended>::infinity(),
                                         std::numeric_limits<Extended>::quiet_NaN()));

class VbvPage : public testing::Test {
protected:
  void SetUp() override { Scripted().Reset(); }
  void TearDown() override { Scripted().Reset(); }
};

TEST_F(VbvPage, ShowsTheFieldsAndStoresWhatIsTyped) {
  TGraphPaintingForm page(nullptr);
  TGraphColors colors;
  colors.VbvMaxKbps = 400;
  colors.VbvBufferKbits = 800;
  QString shown[3];
  // Runs while Execute has the page open and plays the user. The texts found in the fields are
  // kept in shown and compared after Execute returns.
  Scripted().ModalAnswers.push_back([&](QDialog*) {
    shown[0] = page.VbvMaxRateEdit->text();
    shown[1] = page.VbvBufferSizeEdit->text();
    shown[2] = page.VbvInitialFillEdit->text();
    page.VbvMaxRateEdit->setText(QStringLiteral("2000"));
    page.VbvBufferSizeEdit->setText(QStringLiteral(" 3000.5 "));
    page.VbvInitialFillEdit->setText(QStringLiteral("1000"));
    page.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    return page.result();
  });
  ASSERT_TRUE(page.Execute(colors));
  EXPECT_EQ(shown[0], QStringLiteral("400"));
  EXPECT_EQ(shown[1], QStringLiteral("800"));
  EXPECT_EQ(shown[2], QString());  // 0: 90 % of the size
  EXPECT_EQ(colors.VbvMaxKbps, 2000);
  EXPECT_EQ(colors.VbvBufferKbits, 3000.5L);
  EXPECT_EQ(colors.VbvInitialKbits, 1000);
  EXPECT_TRUE(Scripted().Messages.empty());
}

struct TRefusedFields {
  const char* Rate;
  const char* Size;
  const char* Fill;
  const char* Message;
  const char* Mend;  // the field that gets the focus
};

class RefusedVbvFields : public testing::TestWithParam<TRefusedFields> {
protected:
  void SetUp() override { Scripted().Reset(); }
  void TearDown() override { Scripted().Reset(); }
};

TEST_P(RefusedVbvFields, OKShowsWhyAndKeepsThePageOpen) {
  TGraphPaintingForm page(nullptr);
  TGraphColors colors;
  // Both start at the failing value, so the test cannot pass if the script below does not run.
  bool refused = false;
  QWidget* focused = nullptr;
  Scripted().ModalAnswers.push_back([&](QDialog*) {
    page.VbvMaxRateEdit->setText(QString::fromLatin1(GetParam().Rate));
    page.VbvBufferSizeEdit->setText(QString::fromLatin1(GetParam().Size));
    page.VbvInitialFillEdit->setText(QString::fromLatin1(GetParam().Fill));
    page.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    // Read straight after the click: had OK closed the page, the result would be Accepted. The
    // Rejected returned below then ends the page like a cancel.
    refused = page.result() != QDialog::Accepted;
    focused = page.focusWidget();
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(page.Execute(colors));
  EXPECT_TRUE(refused);
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), QString::fromLatin1(GetParam().Mend));
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, QString::fromLatin1(GetParam().Message));
  // The rate typed above must not reach the caller's colours when the page is refused.
  EXPECT_EQ(colors.VbvMaxKbps, 0);
}

// When half of the pair is missing, the focus goes to the empty field: 400 without a size leads to
// the size, 800 without a rate to the rate. In the fourth case 900 exceeds 800, and the message
// quotes that 800.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedVbvFields,
    testing::Values(
        TRefusedFields{"400", "", "", "Give both the maximum rate and the buffer size, or leave both empty",
                       "VbvBufferSizeEdit"},
        TRefusedFields{"", "800", "", "Give both the maximum rate and the buffer size, or leave both empty",
                       "VbvMaxRateEdit"},
        TRefusedFields{"", "", "100", "An initial fill needs a buffer size", "VbvBufferSizeEdit"},
        TRefusedFields{"400", "800", "900", "The initial fill must not exceed the buffer size of 800 kbits",
                       "VbvInitialFillEdit"},
        TRefusedFields{"fast", "800", "",
                       "'fast' is not a valid maximum rate: give a number of at least 0, or leave it empty",
                       "VbvMaxRateEdit"},
        TRefusedFields{"400", "-800", "",
                       "'-800' is not a valid buffer size: give a number of at least 0, or leave it empty",
                       "VbvBufferSizeEdit"}));

TEST_F(VbvPage, TheNoteSaysWhenTheLogsOwnCapIsUsed) {
  TGraphOptionsForm dialog(nullptr);
  dialog.FFps = 25;
  dialog.FLogVbvText = QStringLiteral("400:800:720");
  QString note;
  // Answers are taken in the order they were pushed. This one serves the options dialog, and its
  // click opens the painting page, which takes the second answer while the first is still running.
  // Swapped, the cast would meet the wrong class.
  Scripted().ModalAnswers.push_back([](QDialog* d) {
    static_cast<TGraphOptionsForm*>(d)->FUi->PaintingButton->click();
    return int(QDialog::Rejected);
  });
  Scripted().ModalAnswers.push_back([&](QDialog* d) {
    note = d->findChild<QLabel*>(QStringLiteral("VbvNote"))->text();
    return int(QDialog::Rejected);
  });
  dialog.Execute();
  EXPECT_TRUE(note.startsWith(QStringLiteral("This file's log states its own cap, 400:800:720")))
      << note.toStdString();
  // A page built without the options dialog has been told of no log, so its note has the general
  // wording even before Execute.
  TGraphPaintingForm page(nullptr);
  EXPECT_TRUE(
      page.VbvNote->text().startsWith(QStringLiteral("Used where the file's log states no rate cap")));
}

}  // namespace
