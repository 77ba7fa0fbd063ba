// Key tables: how a row's modifiers match, which row runs, and how Help > Keys names a key.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/KeyTable.h"

namespace {

// Checks the key functions on fixed case arrays and a small command table. KeyText and
// KeySequenceOf turn a key and a modifier set into what the user reads or a menu shows, and
// KeyMatches compares a row's set with the modifiers held. RunKey brings the rows to life: it
// reports whether a row took the key and sets the caller's key to 0 when it is used up.
// KeyHelpLines writes the same table out as text.
struct TTextCase {
  uint16_t Key;
  TShiftState Shift;
  const char* Text;
};

TEST(KeyText, NamesTheKeyAfterItsExactModifiers) {
  // Modifiers are named in the order Ctrl, Alt, Shift, however the set is written: ssCtrl |
  // ssShift gives "Ctrl+Shift+Left". ssAny and ssTyped put nothing before the key.
  const TTextCase cases[] = {
      {'K', ssNone, "K"},
      {'K', ssShift, "Shift+K"},
      {'3', ssCtrl, "Ctrl+3"},
      {VK_LEFT, ssCtrl | ssShift, "Ctrl+Shift+Left"},
      {VK_RIGHT, ssCtrl | ssAlt | ssShift, "Ctrl+Alt+Shift+Right"},
      {VK_PRIOR, ssNone, "Page Up"},
      {VK_NEXT, ssCtrl, "Ctrl+Page Down"},
      {VK_ADD, ssAny, "Keypad +"},
      {VK_SUBTRACT, ssAny, "Keypad -"},
      {VK_OEM_4, ssAny, "["},
      {VK_OEM_6, ssAny, "]"},
      {'G', ssTyped, "G"},
      {VK_SPACE, ssAny, "Space"},
      {VK_F1 + 4, ssAlt, "Alt+F5"},
      {VK_NUMPAD0 + 7, ssNone, "Keypad 7"},
  };
  for (const TTextCase& c : cases) EXPECT_EQ(KeyText(c.Key, c.Shift).toStdString(), c.Text);
}

TEST(KeySequenceOf, IsTheMenuShortCutOfTheKey) {
  EXPECT_EQ(KeySequenceOf('O', ssCtrl), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(KeySequenceOf('3', ssCtrl), QKeySequence(QStringLiteral("Ctrl+3")));
  EXPECT_EQ(KeySequenceOf('P', ssCtrl | ssShift), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
  EXPECT_EQ(KeySequenceOf(VK_F1 + 1, ssAlt), QKeySequence(QStringLiteral("Alt+F2")));
}

TEST(KeyMatches, ExactSetsAnySetAndTypedLetters) {
  const TShiftState all[] = {ssNone,           ssShift,        ssCtrl,          ssAlt,
                             ssCtrl | ssShift, ssCtrl | ssAlt, ssAlt | ssShift, ssCtrl | ssAlt | ssShift};
  for (TShiftState held : all) {
    EXPECT_TRUE(KeyMatches(ssAny, held)) << int(held);
    // A typed letter may come with Shift, but not with Ctrl or Alt, alone or combined.
    EXPECT_EQ(KeyMatches(ssTyped, held), held == ssNone || held == ssShift) << int(held);
    EXPECT_EQ(KeyMatches(ssCtrl, held), held == ssCtrl) << int(held);
    EXPECT_EQ(KeyMatches(ssNone, held), held == ssNone) << int(held);
  }
}

struct TWindow {
  std::vector<std::string> Ran;
};

// The first row that takes the key runs, and only it; the key is used up only when the
// command says so.
TEST(RunKey, RunsTheFirstRowThatTakesTheKey) {
  // The two VK_LEFT rows overlap, so their order decides: a plain Left suits both and must stop at
  // the first. push_back returns nothing, so the comma lets each command record itself and then
  // return its bool.
  static const auto table = std::to_array<TKeyBinding<TWindow>>({
      {VK_LEFT, ssNone, [](TWindow& W) { return W.Ran.push_back("left"), true; }, "one back"},
      {VK_LEFT, ssAny, [](TWindow& W) { return W.Ran.push_back("any left"), false; }, "any"},
      {VK_HOME, ssCtrl, [](TWindow& W) { return W.Ran.push_back("ctrl home"), true; }, "home"},
  });
  struct TCase {
    uint16_t Key;
    TShiftState Shift;
    const char* Ran;  // "" for none
    bool Taken, UsedUp;
  };
  const TCase cases[] = {
      {VK_LEFT, ssNone, "left", true, true},      {VK_LEFT, ssAlt, "any left", true, false},
      {VK_HOME, ssCtrl, "ctrl home", true, true}, {VK_HOME, ssCtrl | ssShift, "", false, false},
      {VK_RIGHT, ssNone, "", false, false},
  };
  for (const TCase& c : cases) {
    TWindow window;
    // RunKey changes the key it is given, so each case works on a copy.
    uint16_t key = c.Key;
    EXPECT_EQ(RunKey<TWindow>(table, window, key, c.Shift), c.Taken) << c.Ran;
    EXPECT_EQ(window.Ran, *c.Ran ? std::vector<std::string>{c.Ran} : std::vector<std::string>{}) << c.Ran;
    EXPECT_EQ(key == 0, c.UsedUp) << c.Ran;
  }
  EXPECT_EQ(KeyHelpLines<TWindow>(table),
            (QStringList{QStringLiteral("Left: one back"), QStringLiteral("Left: any"),
                         QStringLiteral("Ctrl+Home: home")}));
}

}  // namespace
