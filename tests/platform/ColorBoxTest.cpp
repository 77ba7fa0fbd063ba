/*
 * Drives a colour combo box by calls, through its dropped-down list and by keyboard, and checks
 * which entry and colour it reports. The custom entry keeps a colour of its own, which outlasts
 * the choice of a named one. Colour dialogs are answered from the shared queue in Scripted(), so a
 * test queues its answer before it opens the list; an answer still in the queue afterwards means
 * that no dialog was shown.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include "platform/ColorBox.h"
#include "settings/ColorText.h"
#include "tests/tools/ScriptedDialogs.h"

namespace {

class ColorBoxTest : public testing::Test {
protected:
  void SetUp() override {
    Scripted().Reset();
    FBox.show();
  }
  void TearDown() override { Scripted().Reset(); }

  int IndexOf(const char* name) const { return FBox.findText(QString::fromLatin1(name)); }

  // Chooses an entry in the dropped-down list, as a click in the list does.
  void ChooseFromList(int index) {
    FBox.showPopup();
    QAbstractItemView* view = FBox.view();
    // Moving the view's row chooses nothing yet; the Return key does, so the box sees a choice by
    // the user. A call of setCurrentIndex on the box itself would not count as one.
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
  }

  TColorBox FBox;
};

TEST_F(ColorBoxTest, ListsTheCustomEntryThenTheNamedColours) {
  EXPECT_EQ(FBox.itemText(TColorBox::CustomIndex), "Custom...");
  // Every named colour but clNone and clDefault, under its name without "cl", in table order.
  int expected = TColorBox::CustomIndex + 1;
  for (const TColorName& entry : ColorNames) {
    if (entry.Value == clNone || entry.Value == clDefault) {
      EXPECT_EQ(IndexOf(entry.Name + 2), -1) << entry.Name;
      continue;
    }
    EXPECT_EQ(FBox.itemText(expected), QString::fromLatin1(entry.Name + 2));
    ++expected;
  }
  EXPECT_EQ(FBox.count(), expected);
  // Fixed places, because the loop above follows ColorNames and would not notice if the table
  // itself were reordered.
  EXPECT_EQ(FBox.itemText(1), "Black");
  EXPECT_EQ(FBox.itemText(17), "MoneyGreen");
  EXPECT_FALSE(FBox.isEditable());
  EXPECT_EQ(FBox.view()->sizeHintForRow(1), TColorBox::ItemHeight);
}

struct RoundTrip {
  TColor color;
  const char* entry;  // the entry selected; nullptr for the custom entry
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base.
class ColorBoxRoundTrip : public ColorBoxTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(ColorBoxRoundTrip, GivesBackEveryColourUnchanged) {
  const RoundTrip& c = GetParam();
  // White is not among the cases, so the call under test has to change the selection.
  FBox.SetSelected(clWhite);
  FBox.SetSelected(c.color);
  EXPECT_EQ(FBox.Selected(), c.color);
  if (c.entry) {
    EXPECT_EQ(FBox.currentText(), c.entry);
  } else {
    EXPECT_EQ(FBox.currentIndex(), TColorBox::CustomIndex);
    EXPECT_EQ(FBox.CustomColor(), c.color);
  }
}

// clNone and clDefault have no entry in the list and so land on the custom one. Values with a high
// byte set, such as 0x12345678, must come back with that byte intact.
INSTANTIATE_TEST_SUITE_P(Colours, ColorBoxRoundTrip,
                         testing::Values(RoundTrip{clBlack, "Black"}, RoundTrip{clRed, "Red"},
                                         RoundTrip{clTeal, "Teal"}, RoundTrip{clMoneyGreen, "MoneyGreen"},
                                         RoundTrip{clMedGray, "MedGray"}, RoundTrip{clBtnFace, "BtnFace"},
                                         RoundTrip{clWindowText, "WindowText"},
                                         RoundTrip{clScrollBar, "ScrollBar"}, RoundTrip{0x00123456, nullptr},
                                         RoundTrip{clNone, nullptr}, RoundTrip{clDefault, nullptr},
                                         RoundTrip{0xFF000019, nullptr}, RoundTrip{0xFF0000FF, nullptr},
                                         RoundTrip{0x12345678, nullptr}));

TEST_F(ColorBoxTest, ANamedColourLeavesTheCustomColourAlone) {
  FBox.SetSelected(0x00123456);
  FBox.SetSelected(clRed);
  EXPECT_EQ(FBox.CustomColor(), 0x00123456u);
  FBox.setCurrentIndex(TColorBox::CustomIndex);
  EXPECT_EQ(FBox.Selected(), 0x00123456u);
}

TEST_F(ColorBoxTest, ChoosingTheCustomEntryPicksAColour) {
  FBox.SetSelected(clRed);
  // The dialog answers red 0x56, green 0x34, blue 0x12; a TColor has red in the low byte, hence
  // 0x00123456 below.
  Scripted().ColorAnswers.push_back(QColor(0x56, 0x34, 0x12));
  ChooseFromList(TColorBox::CustomIndex);
  EXPECT_TRUE(Scripted().ColorAnswers.empty());
  EXPECT_EQ(FBox.currentIndex(), TColorBox::CustomIndex);
  EXPECT_EQ(FBox.Selected(), 0x00123456u);
}

TEST_F(ColorBoxTest, ACancelledColourDialogGoesBackToTheEntryBefore) {
  FBox.SetSelected(0x00ABCDEF);
  FBox.SetSelected(clRed);
  Scripted().ColorAnswers.push_back(std::nullopt);
  ChooseFromList(TColorBox::CustomIndex);
  EXPECT_TRUE(Scripted().ColorAnswers.empty());
  EXPECT_EQ(FBox.Selected(), clRed);
  EXPECT_EQ(FBox.CustomColor(), 0x00ABCDEFu);

  // Already on the custom entry, a cancel keeps it and its colour.
  FBox.SetSelected(0x00ABCDEF);
  Scripted().ColorAnswers.push_back(std::nullopt);
  ChooseFromList(TColorBox::CustomIndex);
  EXPECT_EQ(FBox.Selected(), 0x00ABCDEFu);
}

TEST_F(ColorBoxTest, MovingOntoTheCustomEntryWithTheKeyboardOpensNoDialog) {
  FBox.SetSelected(clBlack);
  FBox.setFocus();
  Scripted().ColorAnswers.push_back(QColor(1, 2, 3));
  QTest::keyClick(&FBox, Qt::Key_Up);
  EXPECT_EQ(FBox.currentIndex(), TColorBox::CustomIndex);
  // The answer must still be waiting: just passing over the entry with the arrow key is not a
  // choice.
  EXPECT_EQ(Scripted().ColorAnswers.size(), 1u);
  EXPECT_EQ(FBox.Selected(), clBlack);
}

TEST_F(ColorBoxTest, ChoosingANamedEntrySelectsIt) {
  ChooseFromList(IndexOf("Navy"));
  EXPECT_EQ(FBox.Selected(), clNavy);
  EXPECT_EQ(Scripted().ModalCount, 0);
}

}  // namespace
