/*
 * Checks the graph options dialog from the outside: its window frame and fixed size, the place and
 * text of its controls, label buddies, access keys, tab order, list contents and centring on an
 * owner. Widgets are looked up by object name in a dialog built anew for each test, so renaming an
 * object breaks the tests that use it. Layout and properties are read from the hidden dialog. The
 * keyboard tests show it first and wait until it is active, because key presses go to the widget
 * that holds the focus.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "options/GraphOptionsForm.h"
#include "platform/ColorBox.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_GraphOptionsForm.h"

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// QString. In the unnamed namespace below it would not be found, and failures would not print the
// text in quotes.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The first matching type wins, and a combo box gives its current text, not its list. A widget of
// another type gives a null string, which equals an empty one, so a table row with a text must
// name one of these four types.
QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
  if (auto* button = qobject_cast<const QPushButton*>(w)) return button->text();
  return QString();
}

// GoogleTest constructs the fixture before it calls SetUp and destroys it after TearDown, so the
// dialog already exists when the script is reset and is still alive at the second reset.
class GraphOptionsLayout : public testing::Test {
protected:
  void SetUp() override { Scripted().Reset(); }
  void TearDown() override { Scripted().Reset(); }

  template <class T>
  T* Control(const char* name) {
    // The lookup matches subclasses too, so asking for QWidget accepts any control of that name,
    // while a narrower T also checks the class. ASSERT_NE cannot be used in a function that
    // returns a value, so a miss is only recorded and the null pointer goes on to the caller.
    T* widget = FDialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  TGraphOptionsForm FDialog{nullptr};
};

TEST_F(GraphOptionsLayout, IsAFixedDialogWithTheSystemMenuOnly) {
  EXPECT_EQ(FDialog.windowTitle(), "Graph Options");
  // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
  EXPECT_EQ(FDialog.minimumSize(), QSize(465, 199));
  EXPECT_EQ(FDialog.maximumSize(), QSize(465, 199));
  const Qt::WindowFlags flags = FDialog.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_EQ(FDialog.font().family(), "MS Shell Dlg");
  // A font whose size was set in points reports a pixel size of -1, so this also proves that the
  // size is given in pixels.
  EXPECT_EQ(FDialog.font().pixelSize(), 11);
}

// A null text means that the text is not checked, as for the colour boxes. The height is ignored
// when the width is 0.
struct Place {
  const char* name;
  int left, top, width, height;  // width 0: a label, which takes the width of its text
  const char* text;
};

// The table is a grid: labels start at x 8 and 244, their controls at 88 and 316, and the colour
// rows are 28 apart. A label's y is 4 more than that of the box beside it.
TEST_F(GraphOptionsLayout, PlacesEveryControl) {
  const Place places[] = {
      {"BackgroundLabel", 8, 12, 0, 0, "&Background:"},
      {"AxesLabel", 8, 40, 0, 0, "<u>A</u>xes:"},
      {"TextLabel", 8, 68, 0, 0, "<u>T</u>ext:"},
      {"GridlinesLabel", 8, 96, 0, 0, "<u>G</u>ridlines:"},
      {"ThresholdLabel", 244, 12, 0, 0, "T&hreshold:"},
      {"AverageLabel", 244, 40, 0, 0, "A&verage:"},
      {"DataLabel", 244, 68, 0, 0, "&Data:"},
      {"FilteredLabel", 244, 96, 0, 0, "&Filtered data:"},
      {"BackgroundColorBox", 88, 8, 141, 22, nullptr},
      {"AxesColorBox", 88, 36, 141, 22, nullptr},
      {"TextColorBox", 88, 64, 141, 22, nullptr},
      {"GridlinesColorBox", 88, 92, 141, 22, nullptr},
      {"ThresholdColorBox", 316, 8, 141, 22, nullptr},
      {"AverageColorBox", 316, 36, 141, 22, nullptr},
      {"DataColorBox", 316, 64, 141, 22, nullptr},
      {"FilteredColorBox", 316, 92, 141, 22, nullptr},
      {"Bevel1", 8, 120, 449, 2, nullptr},
      {"BitrateThresholdLabel", 8, 132, 0, 0, "Bitrate &threshold:"},
      {"BitrateThresholdEdit", 88, 128, 81, 21, "15000"},
      {"BitrateUnitComboBox", 176, 128, 53, 21, nullptr},
      {"FpsLabel", 244, 132, 0, 0, "Frame &rate:"},
      {"FpsComboBox", 316, 128, 141, 21, "23.976"},
      {"Bevel2", 8, 156, 449, 2, nullptr},
      {"OKButton", 304, 164, 73, 25, "OK"},
      {"CancelButton", 384, 164, 73, 25, "Cancel"},
  };
  for (const Place& p : places) {
    QWidget* w = Control<QWidget>(p.name);
    if (!w) continue;
    // The position is relative to the parent widget, so the table holds dialog coordinates only
    // for controls placed directly on the dialog.
    EXPECT_EQ(w->pos(), QPoint(p.left, p.top)) << p.name;
    if (p.width) {
      EXPECT_EQ(w->size(), QSize(p.width, p.height)) << p.name;
    } else {
      // The label's text is not cut off and ends before the control beside it.
      const auto* label = qobject_cast<QLabel*>(w);
      ASSERT_NE(label, nullptr) << p.name;
      EXPECT_GE(label->width(), label->sizeHint().width()) << p.name;
      // The size hint is used instead of the width, as a label may be wider than its text.
      // AxesLabel starts at 8 and has 80 pixels up to its box at 88; ThresholdLabel starts at 244
      // and has 72 up to 316.
      EXPECT_LE(label->x() + label->sizeHint().width(), p.left < 88 ? 88 : 316) << p.name;
    }
    if (!p.text) continue;
    EXPECT_EQ(TextOf(w), p.text) << p.name;
  }
  for (const char* bevel : {"Bevel1", "Bevel2"}) {
    const auto* frame = Control<QFrame>(bevel);
    if (frame) {
      EXPECT_EQ(frame->frameShape(), QFrame::HLine);
    }
  }
}

// The three labels without a buddy are those whose text underlines its letter with markup instead
// of an ampersand. That letter is only drawn and makes no access key.
TEST_F(GraphOptionsLayout, LabelsFocusTheirControls) {
  const std::pair<const char*, const char*> buddies[] = {{"BackgroundLabel", "BackgroundColorBox"},
                                                         {"AxesLabel", nullptr},
                                                         {"TextLabel", nullptr},
                                                         {"GridlinesLabel", nullptr},
                                                         {"ThresholdLabel", "ThresholdColorBox"},
                                                         {"AverageLabel", "AverageColorBox"},
                                                         {"DataLabel", "DataColorBox"},
                                                         {"FilteredLabel", "FilteredColorBox"},
                                                         {"BitrateThresholdLabel", "BitrateThresholdEdit"},
                                                         {"FpsLabel", "FpsComboBox"}};
  for (const auto& [label, buddy] : buddies) {
    const QLabel* l = Control<QLabel>(label);
    if (!l) continue;
    if (buddy) {
      ASSERT_NE(l->buddy(), nullptr) << label;
      EXPECT_EQ(l->buddy()->objectName(), buddy) << label;
    } else {
      EXPECT_EQ(l->buddy(), nullptr) << label;
    }
  }
}

TEST_F(GraphOptionsLayout, AccessKeysMoveTheFocus) {
  FDialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FDialog));
  // Alt+T belongs to the threshold edit alone: the Text label moves nothing.
  const std::pair<Qt::Key, const char*> keys[] = {
      {Qt::Key_B, "BackgroundColorBox"}, {Qt::Key_H, "ThresholdColorBox"},
      {Qt::Key_V, "AverageColorBox"},    {Qt::Key_D, "DataColorBox"},
      {Qt::Key_F, "FilteredColorBox"},   {Qt::Key_T, "BitrateThresholdEdit"},
      {Qt::Key_R, "FpsComboBox"},        {Qt::Key_A, "FpsComboBox"},
      {Qt::Key_G, "FpsComboBox"}};
  // The order of the rows matters. Alt+A and Alt+G move nothing, so their rows expect the
  // frame-rate box, where Alt+R left the focus just before.
  for (const auto& [key, focused] : keys) {
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    QWidget* focus = QApplication::focusWidget();
    // The typing field of the frame-rate box takes the focus for its box.
    while (focus && !focus->objectName().endsWith("Box") && !focus->objectName().endsWith("Edit"))
      focus = focus->parentWidget();
    // The walk upwards ends at null when no ancestor has a fitting name. The check must stop the
    // test, since the next line uses the pointer.
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), focused) << "Alt+" << QKeySequence(key).toString().toStdString();
  }
}

TEST_F(GraphOptionsLayout, TabGoesThroughTheControlsInOrder) {
  // The list holds 13 controls and then the first one again, so the last of the 13 Tab presses
  // proves that the order wraps from Cancel to the start.
  const char* order[] = {"BackgroundColorBox",   "AxesColorBox",        "TextColorBox", "GridlinesColorBox",
                         "ThresholdColorBox",    "AverageColorBox",     "DataColorBox", "FilteredColorBox",
                         "BitrateThresholdEdit", "BitrateUnitComboBox", "FpsComboBox",  "OKButton",
                         "CancelButton",         "BackgroundColorBox"};
  FDialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FDialog));
  // Sets the starting point by hand, so the test does not depend on which control has the focus
  // when the dialog opens.
  Control<QWidget>("BackgroundColorBox")->setFocus();
  for (size_t i = 1; i < std::size(order); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->parentWidget() && focus->parentWidget()->objectName() == "FpsComboBox")
      focus = focus->parentWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), order[i]) << "after " << order[i - 1];
  }
}

TEST_F(GraphOptionsLayout, ButtonsAndListsAreSetUp) {
  EXPECT_TRUE(Control<QPushButton>("OKButton")->isDefault());
  EXPECT_FALSE(Control<QPushButton>("CancelButton")->isDefault());

  const QComboBox* unit = Control<QComboBox>("BitrateUnitComboBox");
  EXPECT_FALSE(unit->isEditable());
  ASSERT_EQ(unit->count(), 2);
  EXPECT_EQ(unit->itemText(0), "bytes");
  EXPECT_EQ(unit->itemText(1), "kbps");
  EXPECT_EQ(unit->currentIndex(), 0);

  const QComboBox* fps = Control<QComboBox>("FpsComboBox");
  EXPECT_TRUE(fps->isEditable());
  // Without a completer a typed start of a rate stays as typed, and NoInsert keeps Return from
  // adding it to the list. TypingARateAddsNoItem checks both by their effect.
  EXPECT_EQ(fps->completer(), nullptr);
  EXPECT_EQ(fps->insertPolicy(), QComboBox::NoInsert);
  const char* rates[] = {"23.976", "24.000", "25.000", "29.970", "30.000"};
  ASSERT_EQ(fps->count(), int(std::size(rates)));
  for (int i = 0; i < fps->count(); ++i) EXPECT_EQ(fps->itemText(i), rates[i]);

  // The lookup by TColorBox is the check itself: PlacesEveryControl asks for these names only as
  // QWidget and would accept another class.
  for (const char* name : {"BackgroundColorBox", "AxesColorBox", "TextColorBox", "GridlinesColorBox",
                           "ThresholdColorBox", "AverageColorBox", "DataColorBox", "FilteredColorBox"})
    EXPECT_NE(Control<TColorBox>(name), nullptr);
}

TEST_F(GraphOptionsLayout, TypingARateAddsNoItem) {
  FDialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FDialog));
  QComboBox* fps = Control<QComboBox>("FpsComboBox");
  fps->setFocus();
  fps->lineEdit()->selectAll();
  // A single 2 begins four of the five listed rates, so a completer would have something to fill
  // in.
  QTest::keyClicks(fps->lineEdit(), "2");
  EXPECT_EQ(fps->currentText(), "2");  // no completion to "23.976" or "24.000"
  QTest::keyClick(fps->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(fps->count(), 5);
}

TEST_F(GraphOptionsLayout, CentresOnItsOwner) {
  QWidget owner;
  owner.setGeometry(120, 90, 600, 420);  // inside the 800 × 600 offscreen screen
  owner.show();
  // Declared after its owner, the dialog is destroyed first and leaves the owner's children. In
  // the reverse order the owner would delete an object that lives on the stack.
  TGraphOptionsForm dialog(&owner);
  dialog.show();
  // The frames are compared with their title bars and borders. Each centre is rounded to whole
  // pixels, so a total of two pixels over both axes is allowed.
  const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
  // A widget with a parent is embedded in it unless it has a window flag, so this shows that the
  // owner did not turn the dialog into a child control.
  EXPECT_TRUE(dialog.isWindow());
}

}  // namespace
