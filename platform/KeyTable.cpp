/*
 * Turns virtual-key codes and modifier sets into readable text for Help > Keys and into Qt
 * short-cuts for menus. KeyText puts the modifier prefixes before the name that KeyName picks,
 * while KeySequenceOf maps the same codes to Qt's. Neither keeps any state.
 */
#include "platform/KeyTable.h"

namespace {

// Codes are not characters: a lower-case 'a' is 97, which is VK_NUMPAD0 + 1 and would read "Keypad
// 1", so letters must come in upper case.
QString KeyName(uint16_t Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return QString(QChar(Key));
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9) return QStringLiteral("Keypad %1").arg(Key - VK_NUMPAD0);
  if (Key >= VK_F1 && Key <= VK_F12) return QStringLiteral("F%1").arg(Key - VK_F1 + 1);
  switch (Key) {
    case VK_BACK:
      return QStringLiteral("Backspace");
    case VK_TAB:
      return QStringLiteral("Tab");
    case VK_RETURN:
      return QStringLiteral("Enter");
    case VK_ESCAPE:
      return QStringLiteral("Esc");
    case VK_SPACE:
      return QStringLiteral("Space");
    case VK_PRIOR:
      return QStringLiteral("Page Up");
    case VK_NEXT:
      return QStringLiteral("Page Down");
    case VK_END:
      return QStringLiteral("End");
    case VK_HOME:
      return QStringLiteral("Home");
    case VK_LEFT:
      return QStringLiteral("Left");
    case VK_UP:
      return QStringLiteral("Up");
    case VK_RIGHT:
      return QStringLiteral("Right");
    case VK_DOWN:
      return QStringLiteral("Down");
    case VK_INSERT:
      return QStringLiteral("Insert");
    case VK_DELETE:
      return QStringLiteral("Delete");
    case VK_ADD:
      return QStringLiteral("Keypad +");
    case VK_SUBTRACT:
      return QStringLiteral("Keypad -");
    case VK_MULTIPLY:
      return QStringLiteral("Keypad *");
    case VK_DIVIDE:
      return QStringLiteral("Keypad /");
    case VK_OEM_4:
      return QStringLiteral("[");
    case VK_OEM_6:
      return QStringLiteral("]");
    case VK_OEM_COMMA:
      return QStringLiteral(",");
    case VK_OEM_PERIOD:
      return QStringLiteral(".");
    case VK_OEM_MINUS:
      return QStringLiteral("-");
    case VK_OEM_PLUS:
      return QStringLiteral("=");
    default:
      // A code with no name still gets a line, as VK_PAUSE gives "Key 19".
      return QStringLiteral("Key %1").arg(Key);
  }
}

}  // namespace

QString KeyText(uint16_t Key, TShiftState Shift) {
  QString text;
  // ssAny and ssTyped name no exact set, so the key stands without a prefix. Otherwise the order
  // is fixed: ssCtrl | ssShift with VK_LEFT gives "Ctrl+Shift+Left".
  if (Shift != ssAny && Shift != ssTyped) {
    if (Shift & ssCtrl) text += QStringLiteral("Ctrl+");
    if (Shift & ssAlt) text += QStringLiteral("Alt+");
    if (Shift & ssShift) text += QStringLiteral("Shift+");
  }
  return text + KeyName(Key);
}

// ssAny and ssTyped hold none of the three modifier bits, so they give a short-cut without
// modifiers.
QKeySequence KeySequenceOf(uint16_t Key, TShiftState Shift) {
  Qt::KeyboardModifiers modifiers;
  if (Shift & ssCtrl) modifiers |= Qt::ControlModifier;
  if (Shift & ssAlt) modifiers |= Qt::AltModifier;
  if (Shift & ssShift) modifiers |= Qt::ShiftModifier;
  // Letters and digits have the same codes in both; F1 to F12 are in a row in both.
  const int key = Key >= VK_F1 && Key <= VK_F12 ? Qt::Key_F1 + (Key - VK_F1) : Key;
  // Other codes pass unchanged and would name a different key: VK_LEFT is 37, which Qt reads as
  // "%".
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}
