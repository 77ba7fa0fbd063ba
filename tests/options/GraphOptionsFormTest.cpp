/*
 * Runs the graph options dialog through scripted sessions and checks what it stores, shows and
 * reports. A test queues an answer in Scripted().ModalAnswers and then calls Execute(), whose
 * modal run uses that answer up; the answer drives the widgets, often through Step values handed
 * to Perform, and returns the dialog result. Afterwards the test reads the dialog's fields and the
 * messages recorded in Scripted().Messages. Answers, messages and the decimal separator are shared
 * global state, so the fixture resets them around each test. An answer has to be queued before the
 * Execute() that needs it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "options/GraphOptionsForm.h"
#include "platform/ColorBox.h"
#include "platform/FloatText.h"
#include "core/Exceptions.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_GraphOptionsForm.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the global
// namespace beside QString and not in the unnamed one below. With it a failed comparison prints
// the text in quotes, which makes an empty string or stray blanks visible.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// What the user does in the dialog, one step at a time.
struct Step {
  // The two Expect kinds check the dialog in the middle of a run instead of acting on it, so a
  // script can test a state that later steps change.
  enum Kind {
    TypeThreshold,
    TypeRate,
    ChooseUnit,
    ExpectThreshold,
    ExpectUnit,
    Ok,
    Enter,
    Cancel,
    Esc,
    Close
  };
  Kind kind;
  const char* text = "";
  // Index in the unit drop-down list: 0 is bytes per frame, 1 is kbps.
  int unit = 0;
};

Step Type(const char* text) { return {Step::TypeThreshold, text}; }
Step Rate(const char* text) { return {Step::TypeRate, text}; }
Step Unit(int unit) { return {Step::ChooseUnit, "", unit}; }
Step Shows(const char* text) { return {Step::ExpectThreshold, text}; }
Step InUnit(int unit) { return {Step::ExpectUnit, "", unit}; }
const Step kOk{Step::Ok}, kEnter{Step::Enter}, kCancel{Step::Cancel}, kEsc{Step::Esc}, kClose{Step::Close};

// Works on the widgets and not on FThreshold or FFps, so a value has to take the same way through
// the dialog as one the user enters.
void Perform(TGraphOptionsForm& dialog, const Step& step) {
  Ui::GraphOptionsForm& ui = *dialog.FUi;
  switch (step.kind) {
    case Step::TypeThreshold:
      ui.BitrateThresholdEdit->setText(QString::fromLatin1(step.text));
      break;
    case Step::TypeRate:
      ui.FpsComboBox->setCurrentText(QString::fromLatin1(step.text));
      break;
    case Step::ChooseUnit: {
      // As the user does it: arrow keys on the closed drop-down list.
      QComboBox* box = ui.BitrateUnitComboBox;
      box->setFocus();
      // One key press moves the selection by one entry, which is enough between units 0 and 1;
      // with a third unit, a step from 0 to 2 would stop at 1. No key is sent when the box already
      // stands at the wanted unit, so the dialog then sees no change.
      const int from = box->currentIndex();
      if (from != step.unit) QTest::keyClick(box, step.unit > from ? Qt::Key_Down : Qt::Key_Up);
      break;
    }
    case Step::ExpectThreshold:
      EXPECT_EQ(ui.BitrateThresholdEdit->text(), QString::fromLatin1(step.text));
      break;
    case Step::ExpectUnit:
      // Box and field are checked separately: after a failed change both have to name the unit the
      // threshold text is in, or the next conversion would start from the wrong one.
      EXPECT_EQ(ui.BitrateUnitComboBox->currentIndex(), step.unit);
      EXPECT_EQ(dialog.FBitrateUnit, step.unit);
      break;
    case Step::Ok:
      QTest::mouseClick(ui.OKButton, Qt::LeftButton);
      break;
    case Step::Enter:
      // The key goes to the edit and not to the button, so the step works only if the dialog takes
      // Return in a field as a press of OK.
      ui.BitrateThresholdEdit->setFocus();
      QTest::keyClick(ui.BitrateThresholdEdit, Qt::Key_Return);
      break;
    case Step::Cancel:
      QTest::mouseClick(ui.CancelButton, Qt::LeftButton);
      break;
    case Step::Esc:
      QTest::keyClick(&dialog, Qt::Key_Escape);
      break;
    case Step::Close:
      dialog.close();
      break;
  }
}

class GraphOptionsTest : public testing::Test {
protected:
  // Forces a point as decimal separator, since the step texts and expected messages are written
  // with one. A test that needs a comma sets it in its own body, and TearDown puts the former
  // separator back.
  void SetUp() override {
    Scripted().Reset();
    FSeparator = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
  }
  void TearDown() override {
    FormatSettings().DecimalSeparator = FSeparator;
    Scripted().Reset();
  }

  // Queues a run of the dialog: it is shown, the steps are done, and its result is returned;
  // closed tells whether the steps closed it.
  void Script(std::vector<Step> steps, bool* closed = nullptr) {
    // The queue keeps the lambda until Execute() runs the dialog. The steps are therefore moved
    // into it, while closed stays a pointer to the caller's variable, which has to outlive that
    // run.
    Scripted().ModalAnswers.push_back([steps = std::move(steps), closed](QDialog* d) {
      auto& dialog = *static_cast<TGraphOptionsForm*>(d);
      dialog.show();
      for (const Step& step : steps) Perform(dialog, step);
      // Read before the hide() below, after which any run would look closed.
      if (closed) *closed = !dialog.isVisible();
      const int result = dialog.result();
      dialog.hide();
      return result;
    });
  }

  // A dialog loaded as the graph window loads it.
  std::unique_ptr<TGraphOptionsForm> MakeDialog(int32_t threshold = 15000, Extended fps = 23.976L) {
    // The colours keep their defaults. The default threshold and rate give 15000 * 8 * 23.976 /
    // 1000 = 2877.12 kbps, the number the scripts expect after a switch of unit.
    auto dialog = std::make_unique<TGraphOptionsForm>(nullptr);
    dialog->FThreshold = threshold;
    dialog->FFps = fps;
    return dialog;
  }

  QChar FSeparator;
};

// threshold and fps are loaded before the run; the stored pair is what the fields must hold after
// it. Where result is false, the stored pair equals the loaded one.
struct RunCase {
  const char* name;
  int32_t threshold;
  Extended fps;
  std::vector<Step> steps;
  bool result;
  int32_t storedThreshold;
  Extended storedFps;
};

class DialogRun : public GraphOptionsTest, public testing::WithParamInterface<RunCase> {};

TEST_P(DialogRun, StoresWhatTheUserConfirmed) {
  const RunCase& c = GetParam();
  auto dialog = MakeDialog(c.threshold, c.fps);
  bool closed = false;
  Script(c.steps, &closed);
  EXPECT_EQ(dialog->Execute(), c.result);
  EXPECT_TRUE(closed);
  EXPECT_EQ(dialog->FThreshold, c.storedThreshold);
  // Compared without a tolerance, so a rate that lost digits on its way through the text fails
  // here.
  EXPECT_EQ(dialog->FFps, c.storedFps);
  EXPECT_TRUE(Scripted().Messages.empty());
  // An answer left in the queue would mean that Execute() did not run the dialog.
  EXPECT_TRUE(Scripted().ModalAnswers.empty());
}

// Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2. 2147483647.4 passes because it
// rounds to 2147483647, which still fits int32_t. The order of steps matters when the rate
// changes: 25 entered before the switch to kbps gives 15000 * 8 * 25 / 1000 = 3000, which converts
// back to 15000; entered after the switch, it leaves 2877.12 standing and the threshold becomes
// 14386.
INSTANTIATE_TEST_SUITE_P(
    Runs, DialogRun,
    testing::Values(
        RunCase{
            "KbpsAndBack",
            15000,
            23.976L,
            {Shows("15000"), Unit(1), Shows("2877.12"), InUnit(1), Unit(0), Shows("15000"), InUnit(0), kOk},
            true,
            15000,
            23.976L},
        RunCase{"OkInKbps", 15000, 23.976L, {Unit(1), Shows("2877.12"), kOk}, true, 15000, 23.976L},
        RunCase{"KbpsTypedInKbps", 1, 23.976L, {Unit(1), Type("2877.12"), kOk}, true, 15000, 23.976L},
        // 2877.12 kbps at 25 frames per second are 14385.6 bytes per frame.
        RunCase{"NewRateAfterKbps", 15000, 23.976L, {Unit(1), Rate("25"), kOk}, true, 14386, 25},
        RunCase{
            "NewRateBeforeKbps", 15000, 23.976L, {Rate("25"), Unit(1), Shows("3000"), kOk}, true, 15000, 25},
        RunCase{"TieDown", 15000, 23.976L, {Type("2.5"), kOk}, true, 2, 23.976L},
        RunCase{"TieUp", 15000, 23.976L, {Type("3.5"), kOk}, true, 4, 23.976L},
        RunCase{"NegativeTie", 15000, 23.976L, {Type("-2.5"), kOk}, true, -2, 23.976L},
        RunCase{"RateFromTheList", 15000, 23.976L, {Rate("24.000"), kOk}, true, 15000, 24},
        RunCase{"ZeroAndNegativePass", 15000, 23.976L, {Type("0"), Rate("-5"), kOk}, true, 0, -5},
        RunCase{"BlanksAndExponent", 15000, 23.976L, {Type(" 1.5E3 "), Rate("2.5e1"), kOk}, true, 1500, 25},
        RunCase{"LargestThreshold", 15000, 23.976L, {Type("2147483647.4"), kOk}, true, 2147483647, 23.976L},
        RunCase{"EnterIsOk", 15000, 23.976L, {Type("100"), kEnter}, true, 100, 23.976L},
        // The text holds 15 digits of the rate; read back it would be another rate.
        RunCase{"UntouchedRateKeepsEveryDigit", 15000, 30000.0L / 1001, {kOk}, true, 15000, 30000.0L / 1001},
        RunCase{"UntouchedRateInKbps", 15000, 30000.0L / 1001, {Unit(1), kOk}, true, 15000, 30000.0L / 1001},
        RunCase{"Cancel", 15000, 23.976L, {Unit(1), Rate("30"), Type("1"), kCancel}, false, 15000, 23.976L},
        RunCase{"Esc", 15000, 23.976L, {Unit(1), Rate("30"), kEsc}, false, 15000, 23.976L},
        RunCase{"CloseBox", 15000, 23.976L, {Type("7"), Rate("30"), kClose}, false, 15000, 23.976L}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Takes two dialogs, so that the rate has to pass through FFps: it is entered as 24.000, stored as
// a number, and shown by the second dialog without the zeros of the preset.
TEST_F(GraphOptionsTest, ShowsTheRateAsItsNumber) {
  auto first = MakeDialog();
  Script({Rate("24.000"), kOk});
  ASSERT_TRUE(first->Execute());

  auto second = MakeDialog(first->FThreshold, first->FFps);
  QString shown;
  Scripted().ModalAnswers.push_back([&](QDialog* d) {
    shown = static_cast<TGraphOptionsForm*>(d)->FUi->FpsComboBox->currentText();
    return int(QDialog::Rejected);
  });
  second->Execute();
  EXPECT_EQ(shown, "24");
}

// The comma has to hold for the converted text the dialog writes as well as for the rate it reads.
// The threshold comes from 2877.12 * 1000 / 8 / 25.5 = 14103.53, rounded to 14104.
TEST_F(GraphOptionsTest, NumbersFollowTheDecimalSeparator) {
  FormatSettings().DecimalSeparator = QLatin1Char(',');
  auto dialog = MakeDialog(15000, 23.976L);
  Script({Shows("15000"), Unit(1), Shows("2877,12"), Rate("25,5"), kOk});
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FFps, 25.5L);
  EXPECT_EQ(dialog->FThreshold, 14104);  // 2877.12 kbps at 25.5 frames per second
}

TEST_F(GraphOptionsTest, PresetRatesUseTheDecimalSeparator) {
  FormatSettings().DecimalSeparator = QLatin1Char(',');
  auto dialog = MakeDialog(15000, 23.976L);
  QStringList items;
  Scripted().ModalAnswers.push_back([&](QDialog* d) {
    QComboBox* fps = static_cast<TGraphOptionsForm*>(d)->FUi->FpsComboBox;
    for (int i = 0; i < fps->count(); ++i) items << fps->itemText(i);
    // findText returns -1 when no item matches, and that would leave no preset selected; the check
    // of FFps below therefore also needs the item to be written with the comma.
    fps->setCurrentIndex(fps->findText("29,970"));
    static_cast<TGraphOptionsForm*>(d)->FUi->OKButton->click();
    return d->result();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(items, QStringList({"23,976", "24,000", "25,000", "29,970", "30,000"}));
  EXPECT_EQ(dialog->FFps, 29.97L);
  EXPECT_TRUE(Scripted().Messages.empty());
}

// The steps end before OK, which the test presses itself; message is the whole text of the one
// message expected.
struct InvalidCase {
  const char* name;
  std::vector<Step> steps;
  const char* message;
};

class InvalidInput : public GraphOptionsTest, public testing::WithParamInterface<InvalidCase> {};

// A refused OK shows the failure and leaves the dialog open as the user left it; a second OK
// after the text is mended then closes it.
TEST_P(InvalidInput, KeepsTheDialogOpenAndStoresNothing) {
  const InvalidCase& c = GetParam();
  auto dialog = MakeDialog(15000, 23.976L);
  bool openAfterRefusal = false;
  QString thresholdAfterRefusal;
  Scripted().ModalAnswers.push_back([&](QDialog* d) {
    auto& form = *static_cast<TGraphOptionsForm*>(d);
    form.show();
    for (const Step& step : c.steps) Perform(form, step);
    Perform(form, kOk);
    // Taken before hide(): the dialog must still be on screen and its result must not be Accepted,
    // as Execute() is to return false from it.
    openAfterRefusal = form.isVisible() && form.result() != QDialog::Accepted;
    thresholdAfterRefusal = form.FUi->BitrateThresholdEdit->text();
    const int result = form.result();
    form.hide();
    return result;
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(dialog->FThreshold, 15000);
  EXPECT_EQ(dialog->FFps, 23.976L);
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, QString::fromUtf8(c.message));
  EXPECT_EQ(Scripted().Messages[0].Caption, "Brevantis");
  EXPECT_EQ(Scripted().Messages[0].Flags, MB_OK | MB_ICONERROR);
  // The text the user typed is still there.
  for (const Step& step : c.steps) {
    // Cases that only enter a rate skip this check. For KbpsAboveTheRange it means that the text
    // is still 1e9 and not a number converted to bytes.
    if (step.kind == Step::TypeThreshold) {
      EXPECT_EQ(thresholdAfterRefusal, QString::fromLatin1(step.text));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InvalidInput,
    testing::Values(
        InvalidCase{"Letters", {Type("abc")}, "'abc' is not a valid floating point value"},
        InvalidCase{"Empty", {Type("")}, "'' is not a valid floating point value"},
        InvalidCase{"TrailingJunk", {Type("12 kB")}, "'12 kB' is not a valid floating point value"},
        InvalidCase{"OtherSeparator", {Type("1,5")}, "'1,5' is not a valid floating point value"},
        InvalidCase{"BadRate", {Rate("fast")}, "'fast' is not a valid floating point value"},
        InvalidCase{"EmptyRate", {Rate("")}, "'' is not a valid floating point value"},
        // The threshold is looked at first, and the rate not at all when it fails.
        InvalidCase{"BothBad", {Type("x"), Rate("y")}, "'x' is not a valid floating point value"},
        InvalidCase{"Overflow", {Type("1e5000")}, "'1e5000' is not a valid floating point value"},
        InvalidCase{"AboveTheRange",
                    {Type("2147483648")},
                    "'2147483648' is not a valid threshold: it must lie between -2147483648 and 2147483647 "
                    "bytes per frame"},
        InvalidCase{"BelowTheRange",
                    {Type("-2147483649")},
                    "'-2147483649' is not a valid threshold: it must lie between -2147483648 and 2147483647 "
                    "bytes per frame"},
        InvalidCase{"KbpsAboveTheRange",
                    {Unit(1), Type("1e9")},
                    "'1e9' is not a valid threshold: it must lie between -2147483648 and 2147483647 bytes "
                    "per frame"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// Both presses of OK fall into the same modal run. The first fails on 12a and adds the one
// message; the run goes on, and the second stores 12.
TEST_F(GraphOptionsTest, ARefusedOkCanBeMendedAndConfirmed) {
  auto dialog = MakeDialog(15000, 23.976L);
  Script({Type("12a"), kOk, Shows("12a"), Type("12"), kOk});
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FThreshold, 12);
  EXPECT_EQ(Scripted().Messages.size(), 1u);
}

// invalidOp names the exception expected: true for 0 divided by 0, false for another threshold
// divided by 0.
struct ZeroRateCase {
  const char* threshold;
  const char* message;
  bool invalidOp;
};

class ZeroRate : public GraphOptionsTest, public testing::WithParamInterface<ZeroRateCase> {};

// Going from kbps to bytes divides by the rate. Unlike a text that is no number, a zero rate shows
// no message here: the exception leaves Execute(), and both fields keep the loaded values.
TEST_P(ZeroRate, EndsExecuteWithTheFloatingPointFailure) {
  const ZeroRateCase& c = GetParam();
  auto dialog = MakeDialog(15000, 23.976L);
  // The unit has to be kbps, since only then does OK need the rate to turn the threshold into
  // bytes.
  Script({Unit(1), Type(c.threshold), Rate("0"), kOk});
  try {
    dialog->Execute();
    FAIL() << "no failure";
  } catch (const EZeroDivide& e) {
    EXPECT_FALSE(c.invalidOp);
    EXPECT_EQ(e.Message, c.message);
  } catch (const EInvalidOp& e) {
    EXPECT_TRUE(c.invalidOp);
    EXPECT_EQ(e.Message, c.message);
  }
  EXPECT_EQ(dialog->FThreshold, 15000);
  EXPECT_EQ(dialog->FFps, 23.976L);
  EXPECT_TRUE(Scripted().Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ZeroRate,
                         testing::Values(ZeroRateCase{"2877.12", "Floating point division by zero", false},
                                         ZeroRateCase{"0", "Invalid floating point operation", true}));

// unitInForce is the unit from before the failed change, to which both the box and FBitrateUnit
// must return; shownText is the threshold text, which the failure must leave alone.
struct FailedChangeCase {
  const char* name;
  std::vector<Step> steps;  // ends with the change that fails
  const char* shownText;
  int unitInForce;
  const char* message;
};

class FailedUnitChange : public GraphOptionsTest, public testing::WithParamInterface<FailedChangeCase> {};

TEST_P(FailedUnitChange, KeepsTheTextAndSetsTheBoxBack) {
  const FailedChangeCase& c = GetParam();
  auto dialog = MakeDialog(15000, 23.976L);
  std::vector<Step> steps = c.steps;
  // The checks are added as steps so that they run while the dialog is still open. Cancel then
  // ends the run, which is why Execute() returns false.
  steps.push_back(Shows(c.shownText));
  steps.push_back(InUnit(c.unitInForce));
  steps.push_back(kCancel);
  Script(steps);
  EXPECT_FALSE(dialog->Execute());
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, QString::fromUtf8(c.message));
  EXPECT_EQ(Scripted().Messages[0].Caption, "Brevantis");
  EXPECT_EQ(Scripted().Messages[0].Flags, MB_OK | MB_ICONERROR);
}

// These messages end with a full stop, unlike those of a refused OK. In ZeroRate the first change
// succeeds and leaves 2877.12 in kbps, and the way back divides it by 0. With the threshold at 0
// as well the division is 0 / 0, which is reported as an invalid operation.
INSTANTIATE_TEST_SUITE_P(
    Changes, FailedUnitChange,
    testing::Values(
        FailedChangeCase{
            "BadThreshold", {Type("abc"), Unit(1)}, "abc", 0, "'abc' is not a valid floating point value."},
        FailedChangeCase{
            "BadRate", {Rate("?"), Unit(1)}, "15000", 0, "'?' is not a valid floating point value."},
        FailedChangeCase{
            "ZeroRate", {Unit(1), Rate("0"), Unit(0)}, "2877.12", 1, "Floating point division by zero."},
        FailedChangeCase{"ZeroRateAndThreshold",
                         {Unit(1), Type("0"), Rate("0"), Unit(0)},
                         "0",
                         1,
                         "Invalid floating point operation."}),
    [](const testing::TestParamInfo<FailedChangeCase>& info) { return std::string(info.param.name); });

// The second Unit(0) sends a key only because the failed change set the box back to 1. With the
// rate mended, 2877.12 kbps give 15000 again; the single message is that of the first attempt.
TEST_F(GraphOptionsTest, AChangeAfterAFailedOneConvertsFromTheUnitInForce) {
  auto dialog = MakeDialog(15000, 23.976L);
  Script({Unit(1), Rate("0"), Unit(0), InUnit(1), Rate("23.976"), Unit(0), Shows("15000"), InUnit(0), kOk});
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FThreshold, 15000);
  EXPECT_EQ(Scripted().Messages.size(), 1u);
}

// The rate comes from the text of the box and not from FFps, which is 23.976 here: 1000 bytes per
// frame at 25 are 1000 * 8 * 25 / 1000 = 200 kbps.
TEST_F(GraphOptionsTest, ConvertBitrateBetweenTheUnitCodes) {
  auto dialog = MakeDialog();
  dialog->FUi->FpsComboBox->setCurrentText("25");
  EXPECT_EQ(dialog->ConvertBitrate(0, 1, 1000), 200);
  EXPECT_EQ(dialog->ConvertBitrate(1, 0, 200), 1000);
  // Equal codes give the value back whatever they are, without reading the rate.
  dialog->FUi->FpsComboBox->setCurrentText("none");
  EXPECT_EQ(dialog->ConvertBitrate(0, 0, 12.5L), 12.5L);
  EXPECT_EQ(dialog->ConvertBitrate(1, 1, 12.5L), 12.5L);
  EXPECT_EQ(dialog->ConvertBitrate(7, 7, 12.5L), 12.5L);
  EXPECT_THROW(dialog->ConvertBitrate(0, 1, 1), EConvertError);
  // The rate text is still "none", so these pairs also test an order: unknown codes have to be
  // refused before the rate is read, or EConvertError would come instead.
  const std::pair<uint8_t, uint8_t> unknown[] = {{0, 2}, {2, 0}, {1, 2}, {255, 1}};
  for (const auto& [from, to] : unknown) {
    try {
      dialog->ConvertBitrate(from, to, 1);
      ADD_FAILURE() << int(from) << " to " << int(to);
    } catch (const EConvertError&) {
      ADD_FAILURE() << "a conversion error for " << int(from) << " to " << int(to);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, "incorrect conversion of bitrate units");
    }
  }
}

// No box is touched, so the colours only go into the boxes and out again on OK. A box that turned
// a system-colour code into a plain RGB value, or dropped the high byte, would fail here.
TEST_F(GraphOptionsTest, ColoursComeBackUnchanged) {
  auto dialog = MakeDialog();
  TGraphColors colors;
  colors.Background = 0x00123456;
  colors.Axes = clBtnFace;
  colors.Text = clNone;
  colors.Gridlines = 0xFF0000FF;
  colors.Threshold = clMoneyGreen;
  colors.Average = 0x00FFFFFE;
  colors.Data = clWindowText;
  colors.Filtered = clDefault;
  *dialog->FColors = colors;
  Script({kOk});
  ASSERT_TRUE(dialog->Execute());
  const TGraphColors& back = *dialog->FColors;
  EXPECT_EQ(back.Background, 0x00123456u);
  EXPECT_EQ(back.Axes, clBtnFace);
  EXPECT_EQ(back.Text, clNone);
  EXPECT_EQ(back.Gridlines, 0xFF0000FFu);
  EXPECT_EQ(back.Threshold, clMoneyGreen);
  EXPECT_EQ(back.Average, 0x00FFFFFEu);
  EXPECT_EQ(back.Data, clWindowText);
  EXPECT_EQ(back.Filtered, clDefault);
}

// Each box shows the colour of its own property, and each property is read from its own box.
TEST_F(GraphOptionsTest, EachColourBoxEditsItsOwnColour) {
  struct Box {
    TColorBox* Ui::GraphOptionsForm::*box;
    TColor TGraphColors::*color;
  };
  const Box boxes[] = {{&Ui::GraphOptionsForm::BackgroundColorBox, &TGraphColors::Background},
                       {&Ui::GraphOptionsForm::AxesColorBox, &TGraphColors::Axes},
                       {&Ui::GraphOptionsForm::TextColorBox, &TGraphColors::Text},
                       {&Ui::GraphOptionsForm::GridlinesColorBox, &TGraphColors::Gridlines},
                       {&Ui::GraphOptionsForm::ThresholdColorBox, &TGraphColors::Threshold},
                       {&Ui::GraphOptionsForm::AverageColorBox, &TGraphColors::Average},
                       {&Ui::GraphOptionsForm::DataColorBox, &TGraphColors::Data},
                       {&Ui::GraphOptionsForm::FilteredColorBox, &TGraphColors::Filtered}};
  auto dialog = MakeDialog();
  TColor n = 1;
  // Gives each colour a value of its own: 0x010000 for the first, 0x030000 for the third, 0x080000
  // for the eighth. The answer later selects 0x000100, 0x000200 and so on, which share no value
  // with these, so both a swapped box and one that is not read back are noticed.
  for (const Box& b : boxes) (*dialog->FColors).*b.color = 0x00010000 * n++;
  std::vector<TColor> shown;
  Scripted().ModalAnswers.push_back([&](QDialog* d) {
    auto& ui = *static_cast<TGraphOptionsForm*>(d)->FUi;
    TColor m = 1;
    for (const Box& b : boxes) {
      shown.push_back((ui.*b.box)->Selected());
      (ui.*b.box)->SetSelected(0x00000100 * m++);
    }
    static_cast<TGraphOptionsForm*>(d)->accept();
    return d->result();
  });
  ASSERT_TRUE(dialog->Execute());
  TColor k = 1;
  // k stays one ahead of i and so repeats the numbering that n and m had in the loops above.
  for (size_t i = 0; i < std::size(boxes); ++i, ++k) {
    EXPECT_EQ(shown[i], 0x00010000 * k) << i;
    EXPECT_EQ((*dialog->FColors).*boxes[i].color, 0x00000100 * k) << i;
  }
}

// The expected colours are the defaults of TGraphColors, which MakeDialog leaves in place.
TEST_F(GraphOptionsTest, CancelKeepsTheColours) {
  auto dialog = MakeDialog();
  Scripted().ModalAnswers.push_back([](QDialog* d) {
    auto& ui = *static_cast<TGraphOptionsForm*>(d)->FUi;
    ui.BackgroundColorBox->SetSelected(clNavy);
    ui.DataColorBox->SetSelected(0x00123456);
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(dialog->FColors->Background, clWhite);
  EXPECT_EQ(dialog->FColors->Data, clBlack);
}

// Both runs use the same dialog object, so the kbps text and unit left by the cancelled run have
// to be replaced when the second one starts.
TEST_F(GraphOptionsTest, EachRunStartsInBytes) {
  auto dialog = MakeDialog(15000, 23.976L);
  Script({Unit(1), kCancel});
  dialog->Execute();
  Script({Shows("15000"), InUnit(0), kOk});
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FThreshold, 15000);
}

}  // namespace
