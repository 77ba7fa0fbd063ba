// The painting options: their defaults, their round trip through the settings store and
// through the options dialog's Painting page.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "options/GraphOptionsForm.h"
#include "options/GraphPaintingForm.h"
#include "platform/ColorBox.h"
#include "settings/Registry.h"
#include "settings/SettingsStore.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_GraphOptionsForm.h"

namespace {

// The value names looked for under the Graph key. The length of the list is also the number of
// values expected after a full save, so a new stored option has to be added here as well as to
// AllOn and ExpectOptions.
const char* const OptionNames[] = {"ClassColors", "QuantLane", "BitrateLine", "IntervalBars", "IFrames",
                                   "PFrames",     "BFrames",   "OtherFrames", "QuantLaneAq"};

// The four frame colours differ from each other, so that two swapped ones are noticed. One of them
// is a system-colour code, which has to come through the store and the page unchanged.
TGraphColors AllOn() {
  TGraphColors colors;
  colors.ClassColors = colors.QuantLane = colors.BitrateLine = colors.IntervalBars = colors.QuantLaneAq =
      true;
  colors.IFrameColor = 0x000011;
  colors.PFrameColor = 0x002200;
  colors.BFrameColor = clBtnFace;
  colors.OtherFrameColor = 0x440000;
  return colors;
}

void ExpectOptions(const TGraphColors& Colors, const TGraphColors& Expected) {
  EXPECT_EQ(Colors.ClassColors, Expected.ClassColors);
  EXPECT_EQ(Colors.QuantLane, Expected.QuantLane);
  EXPECT_EQ(Colors.QuantLaneAq, Expected.QuantLaneAq);
  EXPECT_EQ(Colors.BitrateLine, Expected.BitrateLine);
  EXPECT_EQ(Colors.IntervalBars, Expected.IntervalBars);
  EXPECT_EQ(Colors.IFrameColor, Expected.IFrameColor);
  EXPECT_EQ(Colors.PFrameColor, Expected.PFrameColor);
  EXPECT_EQ(Colors.BFrameColor, Expected.BFrameColor);
  EXPECT_EQ(Colors.OtherFrameColor, Expected.OtherFrameColor);
}

// Save and Load each open a store of their own on the same file, so the options have to pass
// through the file and cannot come back from memory.
class PaintingStore : public testing::Test {
protected:
  // As the main window's close writes: a writer that has not read the file.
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
  // Reads the file with TRegistry and not through TGraphColors::Load, which could not tell an
  // absent value from one stored with its default. If the key does not exist it is not created,
  // and the list stays empty.
  std::vector<std::string> Stored() {
    std::vector<std::string> names;
    TRegistry registry(KEY_QUERY_VALUE, FFile);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (registry.OpenKey(SettingsKeyPath(TSettingsKey::Graph), false))
      for (const char* name : OptionNames)
        if (registry.ValueExists(QString::fromLatin1(name))) names.push_back(name);
    return names;
  }

  // Has to stay above FFile, whose initializer asks it for the path: members are initialized in
  // the order they are declared. QTemporaryDir removes the directory with the store when the
  // fixture goes.
  QTemporaryDir FDir;
  const QString FFile = FDir.filePath(QStringLiteral("store.reg"));
};

TEST_F(PaintingStore, DefaultsAreOffAndStoreNothing) {
  const TGraphColors colors;
  EXPECT_FALSE(colors.ClassColors || colors.QuantLane || colors.BitrateLine || colors.IntervalBars ||
               colors.QuantLaneAq);
  Save(colors);
  EXPECT_TRUE(Stored().empty());
  // With none of the options in the file, loading has to give the defaults.
  ExpectOptions(Load(), TGraphColors());
}

TEST_F(PaintingStore, OptionsComeBackAndTurnOffAgain) {
  Save(AllOn());
  EXPECT_EQ(Stored().size(), std::size(OptionNames));
  ExpectOptions(Load(), AllOn());
  // Back to the defaults: what is stored already is written again, so nothing stays on.
  Save(TGraphColors());
  EXPECT_EQ(Stored().size(), std::size(OptionNames));
  ExpectOptions(Load(), TGraphColors());
}

TEST_F(PaintingStore, ACopyTakesTheOptions) {
  const TGraphColors source = AllOn();
  TGraphColors target;
  target = source;
  ExpectOptions(target, AllOn());
}

class PaintingPage : public testing::Test {
protected:
  void SetUp() override { Scripted().Reset(); }
  void TearDown() override { Scripted().Reset(); }
};

// The options dialog, its Painting button pressed, the page answered by Page.
void ScriptPage(const std::function<int(TGraphPaintingForm&)>& Page, bool AcceptDialog) {
  // The first answer is for the options dialog. Its click opens the page, and that nested run
  // takes the second answer, so the two have to be queued in this order.
  Scripted().ModalAnswers.push_back([=](QDialog* d) {
    static_cast<TGraphOptionsForm*>(d)->FUi->PaintingButton->click();
    return int(AcceptDialog ? QDialog::Accepted : QDialog::Rejected);
  });
  // Page is copied into the answer, but the callers' lambdas capture local variables by reference,
  // so those have to live until Execute() returns.
  Scripted().ModalAnswers.push_back([=](QDialog* d) { return Page(*static_cast<TGraphPaintingForm*>(d)); });
}

TEST_F(PaintingPage, ShowsAndStoresEveryOption) {
  TGraphOptionsForm dialog(nullptr);
  const TGraphColors on = AllOn();
  *dialog.FColors = on;
  // The lane and its Aq line are not touched on the page and stay on as loaded. The other three
  // frame colours are defaults here, so clBlue, clGreen and clGray, selected below, have to be the
  // defaults of those fields.
  const TGraphColors expected = [] {
    TGraphColors c;
    c.QuantLane = true;
    c.QuantLaneAq = true;
    c.IFrameColor = 0x123456;
    return c;
  }();
  bool shown = false;
  ScriptPage(
      [&](TGraphPaintingForm& page) {
        // Has to come before the changes below, as it checks what the page loaded from FColors.
        shown = page.ClassColorsCheck->isChecked() && page.QuantLaneCheck->isChecked() &&
                page.QuantLaneAqCheck->isChecked() && page.QuantLaneAqCheck->isEnabled() &&
                page.BitrateLineCheck->isChecked() && page.IntervalBarsCheck->isChecked() &&
                page.IFrameColorBox->Selected() == 0x000011 && page.PFrameColorBox->Selected() == 0x002200 &&
                page.BFrameColorBox->Selected() == clBtnFace &&
                page.OtherFrameColorBox->Selected() == 0x440000;
        page.ClassColorsCheck->setChecked(false);
        page.BitrateLineCheck->setChecked(false);
        page.IntervalBarsCheck->setChecked(false);
        page.IFrameColorBox->SetSelected(0x123456);
        page.PFrameColorBox->SetSelected(clBlue);
        page.BFrameColorBox->SetSelected(clGreen);
        page.OtherFrameColorBox->SetSelected(clGray);
        return int(QDialog::Accepted);
      },
      true);
  dialog.FFps = 25;
  ASSERT_TRUE(dialog.Execute());
  EXPECT_TRUE(shown);
  ExpectOptions(*dialog.FColors, expected);
}

TEST_F(PaintingPage, CancelOfThePageOrTheDialogKeepsTheOptions) {
  // Page and dialog get opposite answers: first the page is cancelled and the dialog accepted,
  // then the other way round. The defaults have to survive both, so the page's choices may reach
  // FColors only when both are accepted.
  for (const bool pageAccepted : {false, true}) {
    TGraphOptionsForm dialog(nullptr);
    dialog.FFps = 25;
    ScriptPage(
        [&](TGraphPaintingForm& page) {
          page.QuantLaneCheck->setChecked(true);
          page.PFrameColorBox->SetSelected(0x654321);
          return int(pageAccepted ? QDialog::Accepted : QDialog::Rejected);
        },
        !pageAccepted);
    if (pageAccepted) {
      EXPECT_FALSE(dialog.Execute());
    } else {
      EXPECT_TRUE(dialog.Execute());
    }
    ExpectOptions(*dialog.FColors, TGraphColors());
  }
}

// The adaptive quantizer's box is a part of the lane's: usable only while the lane is on.
TEST_F(PaintingPage, TheAqLineGoesWithTheLane) {
  TGraphOptionsForm dialog(nullptr);
  dialog.FFps = 25;
  bool followed = false;
  ScriptPage(
      [&](TGraphPaintingForm& page) {
        // The lane is off by default, so the Aq box has to start disabled.
        const bool before = !page.QuantLaneAqCheck->isEnabled();
        page.QuantLaneCheck->setChecked(true);
        const bool on = page.QuantLaneAqCheck->isEnabled();
        page.QuantLaneAqCheck->setChecked(true);
        // The Aq box is ticked before the lane goes off and is not ticked again, so the last check
        // of the test also shows that a disabled box keeps its tick.
        page.QuantLaneCheck->setChecked(false);
        followed = before && on && !page.QuantLaneAqCheck->isEnabled();
        page.QuantLaneCheck->setChecked(true);
        return int(QDialog::Accepted);
      },
      true);
  ASSERT_TRUE(dialog.Execute());
  EXPECT_TRUE(followed);
  EXPECT_TRUE(dialog.FColors->QuantLane && dialog.FColors->QuantLaneAq);
}

}  // namespace
