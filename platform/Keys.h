#pragma once
// Key events as virtual-key codes with the exact set of Shift, Ctrl and Alt held.

#include <cstdint>

class QKeyEvent;
class QMouseEvent;

using TShiftState = uint8_t;
enum : TShiftState { ssNone = 0, ssShift = 1, ssAlt = 2, ssCtrl = 4 };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum : uint16_t {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
  VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
  VK_DELETE = 46, VK_ADD = 107, VK_SUBTRACT = 109, VK_OEM_4 = 219, VK_OEM_6 = 221
};

// The virtual-key code of a Qt key event (0 when it has none). The bracket keys are the
// physical keys that type "[" and "]" on a US layout: by scan code when the event has one.
uint16_t VirtualKeyOf(const QKeyEvent& event);
// The exact set of Shift, Ctrl and Alt held.
TShiftState ShiftStateOf(const QKeyEvent& event);
TShiftState ShiftStateOf(const QMouseEvent& event);
