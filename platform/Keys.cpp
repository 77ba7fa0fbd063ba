/*
 * Turns Qt key events into virtual-key codes, and the modifiers of key, mouse and wheel events
 * into a TShiftState. VirtualKeyOf tries its sources from the most specific to the least: physical
 * bracket keys by scan code, then keypad keys, letters, digits and function keys, named keys, and
 * last the characters of the US layout. The lookup helpers return 0 for a key they don't know,
 * which lets the next source try. Nothing is stored between events.
 */
#include "platform/Keys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Native scan codes on X11 and Wayland, where the program runs, are the Linux input codes plus
// 8: the US "[" key is 26 + 8.
constexpr quint32 kScanLeftBracket = 34, kScanRightBracket = 35;

// Navigation keys of a keypad without Num Lock give 0 here, so Home on the keypad ends up as
// VK_HOME through NamedKey.
uint16_t KeypadKey(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Plus:
      return VK_ADD;
    case Qt::Key_Minus:
      return VK_SUBTRACT;
    case Qt::Key_Asterisk:
      return VK_MULTIPLY;
    case Qt::Key_Slash:
      return VK_DIVIDE;
    case Qt::Key_Period:
    case Qt::Key_Comma:
      return VK_DECIMAL;
    default:
      return 0;
  }
}

// The shifted characters of the US layout stand for the key that types them.
uint16_t CharacterKey(int key) {
  // "*" means Shift+8 here, because VirtualKeyOf has already taken the keypad's own "*" as
  // VK_MULTIPLY.
  switch (key) {
    case Qt::Key_Exclam:
      return '1';
    case Qt::Key_At:
      return '2';
    case Qt::Key_NumberSign:
      return '3';
    case Qt::Key_Dollar:
      return '4';
    case Qt::Key_Percent:
      return '5';
    case Qt::Key_AsciiCircum:
      return '6';
    case Qt::Key_Ampersand:
      return '7';
    case Qt::Key_Asterisk:
      return '8';
    case Qt::Key_ParenLeft:
      return '9';
    case Qt::Key_ParenRight:
      return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return VK_OEM_7;
    default:
      return 0;
  }
}

// Qt reports Shift+Tab as Key_Backtab; both give VK_TAB, and only the shift state tells them
// apart.
uint16_t NamedKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Clear:
      return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Pause:
      return VK_PAUSE;
    case Qt::Key_CapsLock:
      return VK_CAPITAL;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

// Other modifiers, such as Meta and the keypad flag, are dropped, so handlers can compare the
// whole set: Ctrl+Shift is 4 | 1 = 5.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState state = ssNone;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  return state;
}

}  // namespace

uint16_t VirtualKeyOf(const QKeyEvent& event) {
  const quint32 scanCode = event.nativeScanCode();
  if (scanCode != 0) {
    // Tested before the character, so the key counts whatever it types: on a German layout scan
    // code 34 types "ü" and still gives VK_OEM_4.
    if (scanCode == kScanLeftBracket) return VK_OEM_4;
    if (scanCode == kScanRightBracket) return VK_OEM_6;
  }
  const int key = event.key();
  const bool bracket = key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight ||
                       key == Qt::Key_BraceLeft || key == Qt::Key_BraceRight;
  // With a scan code, a bracket typed on another physical key (another layout) is not the key.
  if (bracket && scanCode != 0) return 0;
  // Must come before the digit test below: 7 on the keypad is 96 + 7 = 103, while 7 in the top row
  // stays 55.
  if (event.modifiers() & Qt::KeypadModifier)
    if (const uint16_t keypad = KeypadKey(key)) return keypad;
  // Qt numbers letters and digits by their upper-case ASCII codes, so the value passes unchanged,
  // with or without Shift.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(key);
  // F5 gives 112 + 4 = 116.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  if (const uint16_t named = NamedKey(key)) return named;
  return CharacterKey(key);
}

TShiftState ShiftStateOf(const QKeyEvent& event) { return ShiftStateOf(event.modifiers()); }

TShiftState ShiftStateOf(const QMouseEvent& event) { return ShiftStateOf(event.modifiers()); }

TShiftState ShiftStateOf(const QWheelEvent& event) { return ShiftStateOf(event.modifiers()); }
