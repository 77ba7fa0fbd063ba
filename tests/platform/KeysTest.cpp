/*
 * Turns synthetic Qt key presses into virtual-key codes and shift states and compares both with a
 * table, one test for each row. The same event goes to VirtualKeyOf and ShiftStateOf, so a row
 * fixes the two results together, including which of the Qt key, the keypad flag and the scan code
 * decides when they disagree. A separate loop checks the shift state of mouse events. The events
 * are built directly and sent to no widget, so focus and the real keyboard layout play no part.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/Keys.h"

namespace {

// One row of the table. A scanCode of 0 stands for an event that has none, and a virtualKey of 0
// is the expected answer for a key that maps to nothing. The name ends up in the test's name, so
// it must be unique and made of letters, digits and underscores.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 scanCode;
  uint16_t virtualKey;
  TShiftState shift;
};

class VirtualKey : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKey, MapsTheKeyAndTheExactModifierSet) {
  const KeyCase& c = GetParam();
  // The last two arguments, the native virtual key and native modifiers, stay 0, so the answer can
  // come only from the Qt key, the Qt modifiers and the scan code.
  const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
  EXPECT_EQ(VirtualKeyOf(event), c.virtualKey);
  // Equality, not a bit test: a keypad or Meta flag that leaked into the shift state would fail
  // the row.
  EXPECT_EQ(ShiftStateOf(event), c.shift);
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier, kShift = Qt::ShiftModifier,
                                kCtrl = Qt::ControlModifier, kAlt = Qt::AltModifier,
                                kKeypad = Qt::KeypadModifier;

// The rows to watch are those where two inputs compete. Plus gives VK_ADD with the keypad flag and
// VK_OEM_PLUS without it. Scan codes 34 and 35 give the bracket codes whatever character was
// typed, so Plus with 35 is VK_OEM_6. A bracket character with scan code 17 gives 0, yet with scan
// code 0 it falls back to the character and gives VK_OEM_4.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKey,
    testing::Values(KeyCase{"LetterA", Qt::Key_A, kNone, 0, 'A', ssNone},
                    KeyCase{"LetterZWithAlt", Qt::Key_Z, kAlt, 0, 'Z', ssAlt},
                    KeyCase{"DigitZero", Qt::Key_0, kNone, 0, '0', ssNone},
                    KeyCase{"DigitNine", Qt::Key_9, kNone, 0, '9', ssNone},
                    KeyCase{"ShiftedDigitIsItsKey", Qt::Key_Exclam, kShift, 0, '1', ssShift},
                    KeyCase{"F1", Qt::Key_F1, kNone, 0, 112, ssNone},
                    KeyCase{"F12", Qt::Key_F12, kNone, 0, 123, ssNone},
                    KeyCase{"PageUp", Qt::Key_PageUp, kNone, 0, VK_PRIOR, ssNone},
                    KeyCase{"CtrlPageDown", Qt::Key_PageDown, kCtrl, 0, VK_NEXT, ssCtrl},
                    KeyCase{"AltHome", Qt::Key_Home, kAlt, 0, VK_HOME, ssAlt},
                    KeyCase{"End", Qt::Key_End, kNone, 0, VK_END, ssNone},
                    KeyCase{"Left", Qt::Key_Left, kNone, 0, VK_LEFT, ssNone},
                    KeyCase{"ShiftRight", Qt::Key_Right, kShift, 0, VK_RIGHT, ssShift},
                    KeyCase{"CtrlShiftRight", Qt::Key_Right, kCtrl | kShift, 0, VK_RIGHT, ssCtrl | ssShift},
                    KeyCase{"AllThree", Qt::Key_Up, kCtrl | kShift | kAlt, 0, VK_UP,
                            ssCtrl | ssShift | ssAlt},
                    KeyCase{"MetaIsNoShiftState", Qt::Key_Down, Qt::MetaModifier, 0, VK_DOWN, ssNone},
                    KeyCase{"KeypadArrowIsTheArrow", Qt::Key_Left, kKeypad, 0, VK_LEFT, ssNone},
                    KeyCase{"KeypadPlus", Qt::Key_Plus, kKeypad, 0, VK_ADD, ssNone},
                    KeyCase{"KeypadMinusWithCtrl", Qt::Key_Minus, kKeypad | kCtrl, 0, VK_SUBTRACT, ssCtrl},
                    KeyCase{"KeypadDigit", Qt::Key_5, kKeypad, 0, VK_NUMPAD0 + 5, ssNone},
                    KeyCase{"KeypadEnter", Qt::Key_Enter, kKeypad, 0, VK_RETURN, ssNone},
                    KeyCase{"MainPlusIsNotKeypadPlus", Qt::Key_Plus, kShift, 0, VK_OEM_PLUS, ssShift},
                    KeyCase{"MainMinusIsNotKeypadMinus", Qt::Key_Minus, kNone, 0, VK_OEM_MINUS, ssNone},
                    KeyCase{"Return", Qt::Key_Return, kNone, 0, VK_RETURN, ssNone},
                    KeyCase{"Backtab", Qt::Key_Backtab, kShift, 0, VK_TAB, ssShift},
                    KeyCase{"Escape", Qt::Key_Escape, kNone, 0, VK_ESCAPE, ssNone},
                    KeyCase{"BracketLeftWithoutScanCode", Qt::Key_BracketLeft, kNone, 0, VK_OEM_4, ssNone},
                    KeyCase{"BracketRightWithoutScanCode", Qt::Key_BracketRight, kNone, 0, VK_OEM_6, ssNone},
                    KeyCase{"ShiftedBracketIsTheBracketKey", Qt::Key_BraceLeft, kShift, 0, VK_OEM_4, ssShift},
                    KeyCase{"LeftBracketKeyOnAnotherLayout", Qt::Key_Udiaeresis, kNone, 34, VK_OEM_4, ssNone},
                    KeyCase{"RightBracketKeyOnAnotherLayout", Qt::Key_Plus, kNone, 35, VK_OEM_6, ssNone},
                    KeyCase{"BracketTypedOnAnotherKey", Qt::Key_BracketLeft, kAlt, 17, 0, ssAlt},
                    KeyCase{"LetterWithItsScanCode", Qt::Key_Q, kNone, 24, 'Q', ssNone},
                    KeyCase{"UnknownKey", Qt::Key_Launch0, kNone, 0, 0, ssNone}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(MouseShiftState, IsTheExactModifierSetWithoutTheButtons) {
  const std::pair<Qt::KeyboardModifiers, TShiftState> cases[] = {{kNone, ssNone},
                                                                 {kShift, ssShift},
                                                                 {kCtrl | kAlt, ssCtrl | ssAlt},
                                                                 {Qt::MetaModifier | kShift, ssShift}};
  for (const auto& [modifiers, shift] : cases) {
    // Left and right are both held, so a button that found its way into the shift state would show
    // in every case.
    const QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton,
                            Qt::LeftButton | Qt::RightButton, modifiers);
    EXPECT_EQ(ShiftStateOf(event), shift) << modifiers.toInt();
  }
}

}  // namespace
