#pragma once
// A window's keys written once: each row holds the key, the modifiers it wants, the command it
// runs and its line in Help > Keys. The window's key handling and Help > Keys both read the
// table, so the two cannot disagree.

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

#include "platform/Keys.h"

// Modifier sets a row may want besides an exact one: any set at all, or none or Shift alone
// (a letter as it is typed, whatever the Caps Lock).
enum : TShiftState { ssAny = 0x80, ssTyped = 0x40 };

template <class TWindow>
struct TKeyBinding {
  uint16_t Key;       // a virtual-key code (platform/Keys.h)
  TShiftState Shift;  // the exact set of Shift, Ctrl and Alt, or ssAny, or ssTyped
  // Runs the command; true when the key is used up, false when it goes on to the control
  // under it (as a page key goes on to the window after it moved the cursor).
  bool (*Command)(TWindow& Window);
  const char* Help;  // what the key does, for Help > Keys
};

// Whether a row wanting Bound takes a key held with Held.
constexpr bool KeyMatches(TShiftState Bound, TShiftState Held) {
  if (Bound == ssAny) return true;
  if (Bound == ssTyped) return Held == ssNone || Held == ssShift;
  return Bound == Held;
}

// The key as Help > Keys writes it: "Ctrl+Shift+Left", "Page Up", "Keypad +", "[".
QString KeyText(uint16_t Key, TShiftState Shift);
// The key as a Qt short-cut, for menu commands; letters, digits and F1 to F12 only.
QKeySequence KeySequenceOf(uint16_t Key, TShiftState Shift);

// Runs the first row of Table that takes Key with Shift: true when one did. Key becomes 0 when
// the command used it up.
template <class TWindow>
bool RunKey(std::span<const TKeyBinding<TWindow>> Table, TWindow& Window, uint16_t& Key, TShiftState Shift) {
  for (const TKeyBinding<TWindow>& row : Table) {
    if (row.Key != Key || !KeyMatches(row.Shift, Shift)) continue;
    if (row.Command(Window)) Key = 0;
    return true;
  }
  return false;
}

// One line per row: "Shift+Left: ten frames back".
template <class TWindow>
QStringList KeyHelpLines(std::span<const TKeyBinding<TWindow>> Table) {
  QStringList lines;
  for (const TKeyBinding<TWindow>& row : Table)
    lines << KeyText(row.Key, row.Shift) + QStringLiteral(": ") + QString::fromUtf8(row.Help);
  return lines;
}
