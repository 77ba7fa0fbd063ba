#pragma once
// Key events as virtual-key codes with the exact set of Shift, Ctrl and Alt held.

#include <cstdint>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

using TShiftState = uint8_t;
enum : TShiftState { ssNone = 0, ssShift = 1, ssAlt = 2, ssCtrl = 4 };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum : uint16_t {
  VK_BACK = 8,
  VK_TAB = 9,
  VK_CLEAR = 12,
  VK_RETURN = 13,
  VK_SHIFT = 16,
  VK_CONTROL = 17,
  VK_MENU = 18,
  VK_PAUSE = 19,
  VK_CAPITAL = 20,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_PRIOR = 33,
  VK_NEXT = 34,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_INSERT = 45,
  VK_DELETE = 46,
  VK_NUMPAD0 = 96,
  VK_MULTIPLY = 106,
  VK_ADD = 107,
  VK_SUBTRACT = 109,
  VK_DECIMAL = 110,
  VK_DIVIDE = 111,
  VK_F1 = 112,
  VK_F12 = 123,
  VK_OEM_1 = 186,
  VK_OEM_PLUS = 187,
  VK_OEM_COMMA = 188,
  VK_OEM_MINUS = 189,
  VK_OEM_PERIOD = 190,
  VK_OEM_2 = 191,
  VK_OEM_3 = 192,
  VK_OEM_4 = 219,
  VK_OEM_5 = 220,
  VK_OEM_6 = 221,
  VK_OEM_7 = 222
};

// The virtual-key code of a Qt key event (0 when it has none): letters and digits are their
// upper-case characters, keypad keys count as keypad keys only with Qt::KeypadModifier, and the
// punctuation keys are the VK_OEM codes of the US layout. The bracket keys are the physical keys
// that type "[" and "]" on a US layout: by scan code when the event has one (events made by
// QTest have none, and then the key's character decides).
uint16_t VirtualKeyOf(const QKeyEvent& event);
// The exact set of Shift, Ctrl and Alt held.
TShiftState ShiftStateOf(const QKeyEvent& event);
TShiftState ShiftStateOf(const QMouseEvent& event);
TShiftState ShiftStateOf(const QWheelEvent& event);
