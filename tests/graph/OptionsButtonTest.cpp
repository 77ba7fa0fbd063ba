/*
 * Drives the graph window's Options dialog from the outside: a window is loaded with 250 made-up
 * frames, an answer for the dialog is queued, and the button's handler is run. The queued answer
 * edits the dialog's controls and clicks OK or Cancel, so it must be in place before the handler
 * is called. The tests then compare colours, threshold, frame rate, status text, axis picture and
 * paint count with what they noted beforehand. The scripted dialogs and the decimal separator are
 * state shared beyond one test, so the fixture sets them up and puts them back.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "graph/DisplayModes.h"
#include "graph/GraphForm.h"
#include "options/GraphOptionsForm.h"
#include "platform/FloatText.h"
#include "platform/PaintScrollBox.h"
#include "core/Exceptions.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_GraphOptionsForm.h"

// Lies outside the unnamed namespace because gtest finds it by argument-dependent lookup, and
// QString belongs to the global namespace. Failed comparisons then print readable text.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The graph window's Options button over a window with frames.
class OptionsButtonTest : public testing::Test {
protected:
  // The separator is saved before the first assertion, since TearDown runs even when an assertion
  // stops SetUp. The point is needed because the tests type numbers such as "1234.5". The closing
  // Settle gets the first paints done, so that they don't count in a later comparison of paint
  // counts.
  void SetUp() override {
    Scripted().Reset();
    FSeparator = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FGraph.resize(700, 450);
    FGraph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FGraph));
    SetFrames();
    Settle();
  }
  void TearDown() override {
    FormatSettings().DecimalSeparator = FSeparator;
    Scripted().Reset();
  }

  // 250 frames of a rising size, as a load leaves them.
  void SetFrames() {
    // Sizes run from 1,000 to 1,000 + 37 * 249 = 10,213 bytes with a keyframe at every 25th frame.
    // They add up to 1,401,625 bytes, so the mean passed on is 5,606 after the cast drops the
    // half.
    std::vector<TFrameInfo> frames;
    int64_t total = 0;
    int32_t maxSize = 1;
    for (int32_t i = 0; i < 250; ++i) {
      TFrameInfo info;
      info.FrameType = i % 25 == 0 ? 'i' : 'p';
      info.Length = 1000 + 37 * i;
      info.FilteredLength = info.Length;
      frames.push_back(info);
      total += info.Length;
      maxSize = std::max(maxSize, info.Length);
    }
    FGraph.Model().Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / 250));
    FGraph.Model().SetThreshold(15000);
    FGraph.RedrawAxis();
    FGraph.UpdateAverageBitrateText();
  }

  // Lets every pending paint happen.
  void Settle() {
    // One round can post new events, such as an update asked for while another is handled, so a
    // few rounds are run.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Answers the next run of the dialog: edit is applied to the shown dialog, then it is
  // confirmed or cancelled.
  void Answer(std::function<void(TGraphOptionsForm&)> edit, bool confirm) {
    // The callback runs after Answer has returned, so edit and confirm are captured by value. The
    // result is the one the dialog holds after a real click on its button, so the buttons' own
    // handling is part of what is tested.
    Scripted().ModalAnswers.push_back([this, edit, confirm](QDialog* d) {
      auto& dialog = *static_cast<TGraphOptionsForm*>(d);
      FOwner = dialog.parentWidget();
      dialog.show();
      edit(dialog);
      QTest::mouseClick(confirm ? dialog.FUi->OKButton : dialog.FUi->CancelButton, Qt::LeftButton);
      const int result = dialog.result();
      dialog.hide();
      return result;
    });
  }

  // A running count, so tests compare it with an earlier value. Call Settle before reading it, or
  // paints still pending are missed.
  int PaintCount() { return FGraph.findChild<TPaintScrollBox*>()->PaintCount(); }
  // Finds a dialog that was not freed, since the dialog is a child of the graph window.
  bool DialogsLeft() { return !FGraph.findChildren<TGraphOptionsForm*>().isEmpty(); }

  TGraphForm FGraph;
  // Stays null until a queued answer runs, so comparing it with the window also shows that the
  // dialog was run.
  QWidget* FOwner = nullptr;
  QChar FSeparator;
};

// The values differ from the ones the window starts with, so each one copied back can be seen. The
// colour has red in its low byte: 0x00123456 is red 0x56, green 0x34, blue 0x12, and turns up in a
// QImage pixel as 0x563412.
void EditEverything(TGraphOptionsForm& dialog) {
  dialog.FUi->BackgroundColorBox->SetSelected(0x00123456);
  dialog.FUi->DataColorBox->SetSelected(clBtnFace);
  dialog.FUi->BitrateThresholdEdit->setText(QStringLiteral("1234.5"));
  dialog.FUi->FpsComboBox->setCurrentText(QStringLiteral("50"));
}

TEST_F(OptionsButtonTest, OkCopiesBackAndRedraws) {
  FGraph.SetDisplayMode(DisplayBitrate);
  Settle();
  const QString averageBefore = FGraph.StatusPanelText(8);
  const QImage axisBefore = FGraph.AxisPicture().copy();
  const int paintsBefore = PaintCount();

  Answer(EditEverything, true);
  FGraph.OptionsButtonClick(nullptr);
  Settle();

  EXPECT_EQ(FOwner, &FGraph);
  EXPECT_FALSE(DialogsLeft());
  EXPECT_EQ(FGraph.Colors().Background, 0x00123456u);
  EXPECT_EQ(FGraph.Colors().Data, clBtnFace);
  // A colour the dialog was not asked to change comes back as it was.
  EXPECT_EQ(FGraph.Colors().Axes, clBlack);
  EXPECT_EQ(FGraph.Model().Threshold(), 1234);  // 1234.5 rounds to the even 1234
  EXPECT_EQ(FGraph.Model().Fps(), 50);

  // The average bitrate is rewritten with the new rate at once.
  const int64_t mean = FGraph.Model().TotalSize() / FGraph.Model().FrameCount();
  // The mean is a whole number, 1,401,625 / 250 = 5,606, and at 50 frames per second gives 5,606 *
  // 50 * 8 / 1000 = 2,242.4 kbps.
  EXPECT_NE(FGraph.StatusPanelText(8), averageBefore);
  EXPECT_EQ(FGraph.StatusPanelText(8), QStringLiteral("Average bitrate: %1 kbps")
                                           .arg(FormatFixed2(static_cast<Extended>(mean) * 50 * 8 / 1000)));
  // The strip is drawn again in the new background, with labels for the new rate, and the plot
  // is repainted.
  EXPECT_EQ(FGraph.AxisPicture().pixel(0, 0) & 0xFFFFFF, 0x563412u);
  EXPECT_NE(FGraph.AxisPicture(), axisBefore);
  EXPECT_GT(PaintCount(), paintsBefore);
}

// Makes the same edits as the OK test, so the button alone accounts for the difference. The paint
// count must be exactly equal, which holds only if Settle has run on both sides of the click.
TEST_F(OptionsButtonTest, CancelChangesNothingAndDoesNotRepaint) {
  FGraph.Model().SetThreshold(777);
  const Extended fps = FGraph.Model().Fps();
  const QString averageBefore = FGraph.StatusPanelText(8);
  const QImage axisBefore = FGraph.AxisPicture().copy();
  const int paintsBefore = PaintCount();

  Answer(EditEverything, false);
  FGraph.OptionsButtonClick(nullptr);
  Settle();

  EXPECT_FALSE(DialogsLeft());
  EXPECT_EQ(FGraph.Colors().Background, clWhite);
  EXPECT_EQ(FGraph.Colors().Data, clBlack);
  EXPECT_EQ(FGraph.Model().Threshold(), 777);
  EXPECT_EQ(FGraph.Model().Fps(), fps);
  EXPECT_EQ(FGraph.StatusPanelText(8), averageBefore);
  EXPECT_EQ(FGraph.AxisPicture(), axisBefore);
  EXPECT_EQ(PaintCount(), paintsBefore);
}

TEST_F(OptionsButtonTest, TheDialogShowsTheGraphsValues) {
  FGraph.Model().SetThreshold(4321);
  FGraph.Model().SetFps(24);
  TGraphColors colors = FGraph.Colors();
  colors.Threshold = 0x00ABCDEF;
  FGraph.SetColors(colors);
  // The controls are read inside the answer, while the dialog exists, and kept here for the checks
  // after it is gone.
  QString threshold, rate;
  TColor thresholdColor = 0;
  Answer(
      [&](TGraphOptionsForm& dialog) {
        threshold = dialog.FUi->BitrateThresholdEdit->text();
        rate = dialog.FUi->FpsComboBox->currentText();
        thresholdColor = dialog.FUi->ThresholdColorBox->Selected();
      },
      false);
  FGraph.OptionsButtonClick(nullptr);
  EXPECT_EQ(threshold, "4321");
  EXPECT_EQ(rate, "24");
  EXPECT_EQ(thresholdColor, 0x00ABCDEFu);
}

// The threshold is not zero when the rate becomes 0, which ends in a zero divide. The background
// is edited as well, to show that no part of the dialog is copied back when the run fails.
TEST_F(OptionsButtonTest, AFailureInExecuteKeepsTheGraphsSettingsAndFreesTheDialog) {
  FGraph.Model().SetThreshold(15000);
  const Extended fps = FGraph.Model().Fps();
  const int paintsBefore = PaintCount();
  Answer(
      [](TGraphOptionsForm& dialog) {
        QComboBox* unit = dialog.FUi->BitrateUnitComboBox;
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key_Down);  // kbps
        dialog.FUi->BackgroundColorBox->SetSelected(clNavy);
        dialog.FUi->FpsComboBox->setCurrentText(QStringLiteral("0"));
      },
      true);
  try {
    FGraph.OptionsButtonClick(nullptr);
    FAIL() << "no failure";
  } catch (const EZeroDivide& e) {
    EXPECT_EQ(e.Message, "Floating point division by zero");
  }
  Settle();
  EXPECT_FALSE(DialogsLeft());
  EXPECT_EQ(FGraph.Model().Threshold(), 15000);
  EXPECT_EQ(FGraph.Model().Fps(), fps);
  EXPECT_EQ(FGraph.Colors().Background, clWhite);
  EXPECT_EQ(PaintCount(), paintsBefore);
}

// A stored rate that its 15-digit text does not give back, confirmed untouched: it stays the
// stored rate, and a video's rate still wins over it.
TEST_F(OptionsButtonTest, OkWithTheRateUntouchedSetsNoRateOfTheUsers) {
  // The rate is 29.97002997002997..., which 15 digits round to 29.9700299700300, another double.
  // Reading the text back would therefore change the rate.
  const Extended stored = static_cast<double>(30000.0L / 1001);
  FGraph.Model().SetFps(stored);
  Answer([](TGraphOptionsForm&) {}, true);
  FGraph.OptionsButtonClick(nullptr);
  EXPECT_EQ(FGraph.Model().StoredFps(), stored);
  // Fps gives 25 only if confirming the dialog did not count as the user choosing a rate.
  FGraph.SetVideoFps(25);
  EXPECT_EQ(FGraph.Model().Fps(), 25);
}

// The button of the tool bar runs the handler, and a failure reaches the default error handler.
TEST_F(OptionsButtonTest, TheToolBarButtonRunsTheDialog) {
  Answer([](TGraphOptionsForm& dialog) { dialog.FUi->FpsComboBox->setCurrentText(QStringLiteral("30")); },
         true);
  QTest::mouseClick(FGraph.findChild<QWidget*>(QStringLiteral("OptionsButton")), Qt::LeftButton);
  EXPECT_EQ(Scripted().ModalCount, 1);
  EXPECT_EQ(FGraph.Model().Fps(), 30);
  EXPECT_TRUE(Scripted().Messages.empty());
}

// Zero kbps at rate 0 is an invalid operation, not the zero divide of a threshold above zero.
// Nothing is caught here: the exception has to end as one recorded message.
TEST_F(OptionsButtonTest, AFailureFromTheButtonReachesTheDefaultErrorHandler) {
  FGraph.Model().SetThreshold(15000);
  Answer(
      [](TGraphOptionsForm& dialog) {
        QComboBox* unit = dialog.FUi->BitrateUnitComboBox;
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key_Down);  // kbps, then 0 kbps at 0 frames per second
        dialog.FUi->BitrateThresholdEdit->setText(QStringLiteral("0"));
        dialog.FUi->FpsComboBox->setCurrentText(QStringLiteral("0"));
      },
      true);
  QTest::mouseClick(FGraph.findChild<QWidget*>(QStringLiteral("OptionsButton")), Qt::LeftButton);
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, "Invalid floating point operation.");
  EXPECT_EQ(Scripted().Messages[0].Caption, "Brevantis");
  EXPECT_EQ(FGraph.Model().Threshold(), 15000);
  // The L suffix matters where long double is wider than double, as 23.976 rounded to double is
  // then another value.
  EXPECT_EQ(FGraph.Model().Fps(), 23.976L);
  EXPECT_FALSE(DialogsLeft());
}

}  // namespace
