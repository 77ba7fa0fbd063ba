// Cursor, selection and navigation: the key table, mouse drags, Go to, the events and their
// order, and that cursor moves and drag steps never repaint the whole plot.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "graph/GraphForm.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/ScriptedDialogs.h"

namespace {

// A 600-pixel plot, the events it fires logged in order.
struct TNavigation {
  // Builds the state a test starts from. Frame i gets 100 + (i * 37) % 900 as its first value, so
  // 0, 1 and 25 get 100, 137 and 125. As 37 and 900 share no factor, neighbouring frames differ,
  // and a cursor or status text that lands one frame off shows.
  explicit TNavigation(int Frames, int Zoom = 1) {
    SetPlotSize(Form, 600, 300);
    std::vector<TFrameSpec> frames;
    for (int i = 0; i < Frames; ++i) frames.push_back({100 + (i * 37) % 900, 500});
    SetFrames(Form, frames);
    Form.SetZoom(Zoom);
    // Connected only after the frames and the zoom are set, so nothing the setup fires gets into
    // the log. The text is read from the model while the event runs, so the log also proves that
    // the model already holds the new cursor by then. The lambda keeps this, so the fixture must
    // stay where it was built.
    QObject::connect(&Form, &TGraphForm::CursorMove, [this](QObject* sender) {
      EXPECT_EQ(sender, &Form);
      Events.push_back("cursor " + std::to_string(Form.Model().Cursor()));
    });
    QObject::connect(&Form, &TGraphForm::SelectionChange, [this](QObject* sender) {
      EXPECT_EQ(sender, &Form);
      // Start and end are logged as stored, without sorting: a drag from 30 back to 10 gives
      // "selection 30 10".
      Events.push_back("selection " + std::to_string(Form.Model().SelStart()) + " " +
                       std::to_string(Form.Model().SelEnd()));
    });
  }
  // The picture after the paint that is due, if any.
  QImage Shown() { return Picture(Form); }
  // The picture a full paint of the current state gives.
  QImage Repainted() {
    // Discards the current picture, so the one returned owes nothing to earlier inversions. This
    // raises PaintCount, so a test that counts paints has to read the counter before calling it or
    // add one per call.
    Form.Surface()->Invalidate();
    return Picture(Form);
  }

  TGraphForm Form;
  std::vector<std::string> Events;
};

// One key press: the state before it, the key with its modifiers, and the state and events
// expected after it. Scroll counts columns while cursor and selection count frames, so at zoom 4
// cursor 4000 lies in column 1000. The selection may run backwards, and its end may equal the
// frame count.
struct KeyCase {
  const char* Name;
  int Frames, Zoom;
  int Cursor, Scroll, SelStart, SelEnd;
  uint16_t Key;
  TShiftState Shift;
  int ExpCursor, ExpScroll, ExpSelStart, ExpSelEnd;
  std::vector<std::string> Events;
  // True when the handler sets the key to 0. This is separate from having acted: PageDown moves
  // the cursor from 100 to 700 and still leaves its key code as it was.
  bool Handled;
};

class KeyTable : public testing::TestWithParam<KeyCase> {};

// A page is the 600 columns of the view times the zoom: in PageUpZoomed 600 * 4 = 2400 frames take
// the cursor from 4000 to 1600, and the view moves by the same page, from 1000 to 400. A single
// step that leaves the view centres it instead: frame 600 gives scroll position 600 - 300 = 300.
TEST_P(KeyTable, MovesCursorSelectionAndView) {
  const KeyCase& c = GetParam();
  TNavigation nav(c.Frames, c.Zoom);
  TGraphForm& form = nav.Form;
  // The starting state goes straight into the model, not through MoveCursor or JumpTo. The log
  // compared at the end must hold the key's events alone, so this step may not add any.
  form.Model().SetCursor(c.Cursor);
  form.Surface()->SetPosition(c.Scroll);
  // Checks the row itself: a position beyond the scroll range would not be taken, and the
  // expectations below would then describe another starting state.
  ASSERT_EQ(form.Geometry().ScrollPos, c.Scroll);
  // SetSelection takes both ends, so each of these two calls passes the current value for the end
  // it leaves alone. Home and End rely on the same independence: in HomeBehindTheEnd the start
  // becomes 50 while the end stays 20.
  form.Model().SetSelection(c.SelStart, form.Model().SelEnd());
  form.Model().SetSelection(form.Model().SelStart(), c.SelEnd);
  // The handler takes the key by reference and may write to it, so it gets a copy and the row
  // stays const.
  uint16_t key = c.Key;
  form.PaintBoxKeyDown(form.Surface(), key, c.Shift);
  EXPECT_EQ(form.Model().Cursor(), c.ExpCursor);
  EXPECT_EQ(form.Geometry().ScrollPos, c.ExpScroll);
  EXPECT_EQ(form.Model().SelStart(), c.ExpSelStart);
  EXPECT_EQ(form.Model().SelEnd(), c.ExpSelEnd);
  // The whole list is compared, so an extra event fails as surely as a missing one. Home and End
  // report even an unchanged selection (EndUnchanged), while a cursor key that cannot move reports
  // nothing (LeftAtZero).
  EXPECT_EQ(nav.Events, c.Events);
  EXPECT_EQ(key == 0, c.Handled);
}

// Held together, the two modifiers are not the Ctrl case: the rows with Right and PageDown expect
// no movement. End ignores modifiers and still sets the selection's end.
constexpr TShiftState CtrlShift = ssCtrl | ssShift;

// 1000 frames at zoom 1 in a 600-pixel view: the largest scroll position is 400.
INSTANTIATE_TEST_SUITE_P(
    Graph, KeyTable,
    testing::ValuesIn(std::vector<KeyCase>{
        {"LeftAtZero", 1000, 1, 0, 0, 0, 0, VK_LEFT, ssNone, 0, 0, 0, 0, {}, true},
        {"Left", 1000, 1, 5, 0, 0, 0, VK_LEFT, ssNone, 4, 0, 0, 0, {"cursor 4"}, true},
        {"ShiftLeft", 1000, 1, 15, 0, 0, 0, VK_LEFT, ssShift, 5, 0, 0, 0, {"cursor 5"}, true},
        {"ShiftLeftStopsAtZero", 1000, 1, 5, 0, 0, 0, VK_LEFT, ssShift, 0, 0, 0, 0, {"cursor 0"}, true},
        {"CtrlLeftScrollsHome", 1000, 1, 500, 300, 0, 0, VK_LEFT, ssCtrl, 0, 0, 0, 0, {"cursor 0"}, true},
        {"AltLeft", 1000, 1, 5, 0, 0, 0, VK_LEFT, ssAlt, 5, 0, 0, 0, {}, false},
        {"Right", 1000, 1, 5, 0, 0, 0, VK_RIGHT, ssNone, 6, 0, 0, 0, {"cursor 6"}, true},
        {"RightOutOfViewCentres",
         1000,
         1,
         599,
         0,
         0,
         0,
         VK_RIGHT,
         ssNone,
         600,
         300,
         0,
         0,
         {"cursor 600"},
         true},
        {"ShiftRightNearTheEnd",
         1000,
         1,
         989,
         400,
         0,
         0,
         VK_RIGHT,
         ssShift,
         999,
         400,
         0,
         0,
         {"cursor 999"},
         true},
        {"ShiftRightAtTheEnd", 1000, 1, 999, 400, 0, 0, VK_RIGHT, ssShift, 999, 400, 0, 0, {}, true},
        {"CtrlRight", 1000, 1, 5, 0, 0, 0, VK_RIGHT, ssCtrl, 999, 400, 0, 0, {"cursor 999"}, true},
        {"CtrlShiftRight", 1000, 1, 5, 0, 0, 0, VK_RIGHT, CtrlShift, 5, 0, 0, 0, {}, false},
        {"PageDown", 1000, 1, 100, 0, 0, 0, VK_NEXT, ssNone, 700, 400, 0, 0, {"cursor 700"}, false},
        {"PageDownAtTheEnd", 1000, 1, 999, 400, 0, 0, VK_NEXT, ssNone, 999, 400, 0, 0, {}, false},
        {"PageUp", 1000, 1, 700, 400, 0, 0, VK_PRIOR, ssNone, 100, 0, 0, 0, {"cursor 100"}, false},
        {"PageUpZoomed",
         8000,
         4,
         4000,
         1000,
         0,
         0,
         VK_PRIOR,
         ssNone,
         1600,
         400,
         0,
         0,
         {"cursor 1600"},
         false},
        {"CtrlPageUpZoomed",
         4000,
         4,
         3000,
         200,
         0,
         0,
         VK_PRIOR,
         ssCtrl,
         800,
         200,
         0,
         0,
         {"cursor 800"},
         false},
        {"CtrlPageDown", 1000, 1, 5, 100, 0, 0, VK_NEXT, ssCtrl, 699, 100, 0, 0, {"cursor 699"}, false},
        {"CtrlShiftPageDown", 1000, 1, 5, 100, 0, 0, VK_NEXT, CtrlShift, 5, 100, 0, 0, {}, false},
        {"AltPageUp", 1000, 1, 700, 400, 0, 0, VK_PRIOR, ssAlt, 700, 400, 0, 0, {}, false},
        {"Home", 1000, 1, 10, 0, 0, 20, VK_HOME, ssNone, 10, 0, 10, 20, {"selection 10 20"}, false},
        {"AltHome", 1000, 1, 10, 0, 0, 20, VK_HOME, ssAlt, 10, 0, 10, 20, {"selection 10 20"}, false},
        {"HomeBehindTheEnd",
         1000,
         1,
         50,
         0,
         0,
         20,
         VK_HOME,
         ssNone,
         50,
         0,
         50,
         20,
         {"selection 50 20"},
         false},
        {"End", 1000, 1, 20, 0, 10, 0, VK_END, ssNone, 20, 0, 10, 20, {"selection 10 20"}, false},
        {"CtrlShiftEnd", 1000, 1, 20, 0, 10, 0, VK_END, CtrlShift, 20, 0, 10, 20, {"selection 10 20"}, false},
        {"EndOnTheLastFrame",
         1000,
         1,
         999,
         400,
         10,
         0,
         VK_END,
         ssNone,
         999,
         400,
         10,
         999,
         {"selection 10 999"},
         false},
        {"EndUnchanged", 1000, 1, 20, 0, 10, 20, VK_END, ssNone, 20, 0, 10, 20, {"selection 10 20"}, false},
        {"LeftBracket", 1000, 1, 500, 300, 30, 10, VK_OEM_4, ssNone, 30, 0, 30, 10, {"cursor 30"}, false},
        {"RightBracketAtFrameCount",
         1000,
         1,
         500,
         300,
         30,
         1000,
         VK_OEM_6,
         ssShift,
         999,
         400,
         30,
         1000,
         {"cursor 999"},
         false},
        {"Up", 1000, 1, 5, 0, 0, 0, VK_UP, ssNone, 5, 0, 0, 0, {}, false},
        {"Down", 1000, 1, 5, 0, 0, 0, VK_DOWN, ssNone, 5, 0, 0, 0, {}, false},
        {"EmptyRight", 0, 1, 0, 0, 0, 0, VK_RIGHT, ssNone, 0, 0, 0, 0, {}, true},
        {"EmptyCtrlRight", 0, 1, 0, 0, 0, 0, VK_RIGHT, ssCtrl, 0, 0, 0, 0, {}, true},
        {"EmptyPageDown", 0, 1, 0, 0, 0, 0, VK_NEXT, ssNone, 0, 0, 0, 0, {}, false},
        {"EmptyEnd", 0, 1, 0, 0, 5, 7, VK_END, ssNone, 0, 0, 5, 0, {"selection 5 0"}, false},
        {"EmptyHome", 0, 1, 0, 0, 5, 7, VK_HOME, ssNone, 0, 0, 0, 7, {"selection 0 7"}, false},
        {"EmptyRightBracket", 0, 1, 0, 0, 5, 7, VK_OEM_6, ssNone, 0, 0, 5, 7, {}, false},
    }),
    [](const auto& info) { return std::string(info.param.Name); });

// The zoom is the number of frames per column, so minus doubles it (1, 2, 4) and plus halves it (4
// to 2). Modifiers make no difference here, unlike for the cursor keys, and the key code must come
// back unchanged.
TEST(GraphKeys, KeypadPlusAndMinusZoomWithoutMarkingTheKey) {
  TNavigation nav(1000);
  uint16_t key = VK_SUBTRACT;
  nav.Form.PaintBoxKeyDown(nav.Form.Surface(), key, ssNone);
  EXPECT_EQ(nav.Form.Model().Zoom(), 2);
  EXPECT_EQ(key, VK_SUBTRACT);
  key = VK_SUBTRACT;
  nav.Form.PaintBoxKeyDown(nav.Form.Surface(), key, ssCtrl | ssAlt);
  EXPECT_EQ(nav.Form.Model().Zoom(), 4);
  key = VK_ADD;
  nav.Form.PaintBoxKeyDown(nav.Form.Surface(), key, ssShift);
  EXPECT_EQ(nav.Form.Model().Zoom(), 2);
  EXPECT_EQ(key, VK_ADD);
}

// Real key events on the focused surface: the bracket and keypad keys, and keys the table does
// not handle, which must not scroll the surface.
TEST(GraphKeys, ReachTheSurfaceAsKeyEvents) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  form.activateWindow();
  // Key focus belongs to the active window, so the focus set below counts only once the window is
  // active. The assertion ends the test here if activation does not come.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Surface()->setFocus();
  form.Model().SetSelection(40, form.Model().SelEnd());
  form.Model().SetSelection(form.Model().SelStart(), 60);
  // A position away from 0 lets a stray scroll show in either direction. Frames 40, 50 and 60 all
  // lie within columns 20 to 619, so the cursor moves themselves have no reason to change it.
  form.Surface()->SetPosition(20);
  QTest::keyClick(form.Surface(), Qt::Key_BracketRight);
  EXPECT_EQ(form.Model().Cursor(), 60);
  QTest::keyClick(form.Surface(), Qt::Key_BracketLeft);
  EXPECT_EQ(form.Model().Cursor(), 40);
  QTest::keyClick(form.Surface(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(form.Model().Cursor(), 50);
  // Alt+Left belongs with the unhandled keys: the table's AltLeft row expects neither a move nor a
  // zeroed key. If the surface took these keys for its own scrolling, the position checked next
  // would no longer be 20.
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left})
    QTest::keyClick(form.Surface(), k, Qt::AltModifier);
  EXPECT_EQ(form.Geometry().ScrollPos, 20);
  EXPECT_EQ(form.Model().Cursor(), 50);
  EXPECT_EQ(form.focusWidget(), form.Surface());
  // The keypad modifier makes this the keypad's minus and not the one in the main block.
  QTest::keyClick(form.Surface(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(form.Model().Zoom(), 2);
  QTest::keyClick(form.Surface(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(form.Model().Zoom(), 1);
  // The list ends with the third cursor move, so neither the Alt keys nor the two zoom steps
  // report a cursor or selection event.
  EXPECT_EQ(nav.Events, (std::vector<std::string>{"cursor 60", "cursor 40", "cursor 50"}));
}

TEST(GraphCursor, MovesAreTwoInversionsWithoutAFullRepaint) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  form.Model().SetSelection(3, form.Model().SelEnd());
  form.Model().SetSelection(form.Model().SelStart(), 9);
  // Carries out the paint still due from the setup, so that the counter read next starts from a
  // finished picture.
  nav.Shown();
  const int paints = form.Surface()->PaintCount();
  // Twelve steps from frame 0 take the cursor into the highlight between 3 and 9 and out again,
  // where the inversions of cursor and highlight overlap and a wrong undo would leave a mark.
  for (int i = 0; i < 12; ++i) {
    uint16_t key = VK_RIGHT;
    form.PaintBoxKeyDown(form.Surface(), key, ssNone);
  }
  form.MoveCursor(300);
  const QImage moved = nav.Shown();
  // Must come before Repainted, which adds a paint of its own. The picture in moved is likewise
  // taken first, while it still consists of the old paint plus the inversions.
  EXPECT_EQ(form.Surface()->PaintCount(), paints);
  EXPECT_EQ(moved, nav.Repainted());
  EXPECT_EQ(form.StatusPanelText(0), "300");
  EXPECT_EQ(form.StatusPanelText(6), QString::number(form.Model().Frame(300).Length));
}

TEST(GraphCursor, HomeEndAndScrollingRepaintInFull) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  for (uint16_t k : {VK_HOME, VK_END}) {
    nav.Shown();
    const int paints = form.Surface()->PaintCount();
    uint16_t key = k;
    form.PaintBoxKeyDown(form.Surface(), key, ssNone);
    nav.Shown();
    // Exactly one more: the key has to cause a full paint, and several requests before the next
    // picture still have to end in a single one.
    EXPECT_EQ(form.Surface()->PaintCount(), paints + 1) << k;
  }
  const int paints = form.Surface()->PaintCount();
  form.MoveCursor(800);  // out of view: scrolled to the centre
  // Centring asks for 800 - 300 = 500, but 1000 frames in a view of 600 columns allow at most 400.
  EXPECT_EQ(form.Geometry().ScrollPos, 400);
  nav.Shown();
  EXPECT_EQ(form.Surface()->PaintCount(), paints + 1);
}

TEST(GraphCursor, MoveCursorDoesNothingOnTheSameFrameAndClamps) {
  TNavigation nav(100);
  nav.Form.MoveCursor(0);
  // -7 is clamped to 0, where the cursor already is, so this call is also a move to the same frame
  // and fires nothing.
  nav.Form.MoveCursor(-7);
  EXPECT_TRUE(nav.Events.empty());
  // Clamped to the last frame, 100 - 1 = 99, with one event that carries the clamped value and not
  // the 5000 asked for.
  nav.Form.MoveCursor(5000);
  EXPECT_EQ(nav.Form.Model().Cursor(), 99);
  EXPECT_EQ(nav.Events, std::vector<std::string>{"cursor 99"});
}

// A load moves the cursor of a window that may be hidden (closed by the user, or never shown).
TEST(GraphCursor, MovesInAHiddenWindow) {
  // The first round never gives the window a size or shows it, so there is no picture yet to
  // invert. The second has been laid out and then hidden, so an older picture may exist.
  for (bool everShown : {false, true}) {
    TGraphForm form;
    if (everShown) {
      SetPlotSize(form, 600, 300);
      form.hide();
    }
    SetFrames(form, UniformFrames(500, 100));
    form.MoveCursor(50);
    // Sets both selection ends to 70. The key and the move after it change the cursor alone, which
    // is why the start is still 70 at the end.
    form.JumpTo(70);
    uint16_t key = VK_RIGHT;
    form.PaintBoxKeyDown(form.Surface(), key, ssShift);
    form.MoveCursor(0);
    EXPECT_EQ(form.Model().Cursor(), 0) << everShown;
    EXPECT_EQ(form.Model().SelStart(), 70) << everShown;
    form.show();
    const QImage p = Picture(form);
    // The comma operator invalidates first and then takes the second picture. p was taken before
    // that, so a cursor inverted on an outdated picture while the window was hidden would make the
    // two differ.
    EXPECT_EQ(p, (form.Surface()->Invalidate(), Picture(form))) << everShown;
  }
}

TEST(GraphCursor, JumpToCollapsesTheSelectionWithoutScrolling) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  form.Model().SetSelection(10, form.Model().SelEnd());
  form.Model().SetSelection(form.Model().SelStart(), 40);
  form.JumpTo(700);
  EXPECT_EQ(form.Model().Cursor(), 700);
  EXPECT_EQ(form.Model().SelStart(), 700);
  EXPECT_EQ(form.Model().SelEnd(), 700);
  // Frame 700 lies outside the visible columns 0 to 599, yet the view stays where it is.
  // MoveCursor would have scrolled to it.
  EXPECT_EQ(form.Geometry().ScrollPos, 0);
  EXPECT_EQ(form.StatusPanelText(0), "700");
  // The old highlight is gone with the repaint.
  const QImage p = nav.Shown();
  EXPECT_EQ(Px(p, 20, 60), Rgb(clWhite));
  // The cursor is already on 700, and JumpTo reports it again, where MoveCursor would stay silent.
  // It fires no selection event either time, although the first call changed the selection.
  form.JumpTo(700);
  EXPECT_EQ(nav.Events, (std::vector<std::string>{"cursor 700", "cursor 700"}));
}

// Mouse handlers with view pixels; 1000 frames at zoom 1 in a 600-pixel view.
struct DragCase {
  const char* Name;
  int Frames, Zoom, Scroll, Cursor;
  // View columns, not frames: the frame is (Scroll + column) * Zoom. In the Zoomed row a press at
  // 10 gives (100 + 10) * 4 = 440, and a release at 20 gives 480.
  int Press;
  std::vector<int> Moves;
  int Release;
  // The selection's end is clamped to 0 and to the frame count, not to the last frame: column 5000
  // at scroll position 300 gives 1000 for a file of 1000 frames. The cursor goes to the pressed
  // frame, so it never takes that value.
  int ExpSelStart, ExpSelEnd, ExpCursor;
  std::vector<std::string> Events;
};

class Drags : public testing::TestWithParam<DragCase> {};

TEST_P(Drags, SelectFromThePressedColumnToTheReleasedOne) {
  const DragCase& c = GetParam();
  TNavigation nav(c.Frames, c.Zoom);
  TGraphForm& form = nav.Form;
  form.Surface()->SetPosition(c.Scroll);
  // In the rows scrolled away from 0 the cursor goes to 0, where it already is, so the call does
  // nothing and the position set above survives. A real move to a frame out of view would scroll
  // and spoil the check of the position below.
  form.MoveCursor(c.Cursor);
  // Drops the event of the move above, which the OnTheCursor row causes by going to frame 10.
  nav.Events.clear();
  form.PaintBoxMouseDown(form.Surface(), mbLeft, ssNone, c.Press, 100);
  // The press changes the picture, and its paint is carried out here so that it does not count
  // among those of the drag.
  nav.Shown();
  const int paints = form.Surface()->PaintCount();
  for (int x : c.Moves) {
    form.PaintBoxMouseMove(form.Surface(), ssNone, x, 100);
    // Each step shows exactly what a full paint would, without one.
    EXPECT_EQ(nav.Shown(), nav.Repainted()) << x;
  }
  // The model follows the drag at each step, but listeners hear of it only on release: the cursor
  // first, if it changed, and then the selection.
  EXPECT_TRUE(nav.Events.empty());
  form.PaintBoxMouseUp(form.Surface(), mbLeft, ssNone, c.Release, 100);
  EXPECT_FALSE(form.Selecting());
  EXPECT_EQ(form.Model().SelStart(), c.ExpSelStart);
  EXPECT_EQ(form.Model().SelEnd(), c.ExpSelEnd);
  EXPECT_EQ(form.Model().Cursor(), c.ExpCursor);
  EXPECT_EQ(form.Geometry().ScrollPos, c.Scroll);
  EXPECT_EQ(nav.Events, c.Events);
  nav.Shown();
  // Each Repainted in the loop adds one paint and the release one more, so Forward with three
  // moves ends at paints + 4. A full paint caused by a drag step would push the count higher.
  EXPECT_EQ(form.Surface()->PaintCount(), paints + static_cast<int>(c.Moves.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Graph, Drags,
    testing::ValuesIn(std::vector<DragCase>{
        {"Forward", 1000, 1, 0, 0, 10, {15, 20, 30}, 30, 10, 30, 10, {"cursor 10", "selection 10 30"}},
        {"Backward", 1000, 1, 0, 0, 30, {20, 10}, 10, 30, 10, 30, {"cursor 30", "selection 30 10"}},
        {"Click", 1000, 1, 0, 0, 15, {}, 15, 15, 15, 15, {"cursor 15", "selection 15 15"}},
        {"BeyondTheRightEdge",
         1000,
         1,
         0,
         0,
         100,
         {700, 900},
         800,
         100,
         800,
         100,
         {"cursor 100", "selection 100 800"}},
        {"BeyondTheEndOfTheFile",
         1000,
         1,
         300,
         0,
         100,
         {5000},
         5000,
         400,
         1000,
         400,
         {"cursor 400", "selection 400 1000"}},
        {"BeyondTheLeftEdge",
         1000,
         1,
         300,
         0,
         100,
         {-50},
         -5000,
         400,
         0,
         400,
         {"cursor 400", "selection 400 0"}},
        {"Zoomed", 4000, 4, 100, 0, 10, {20}, 20, 440, 480, 440, {"cursor 440", "selection 440 480"}},
        {"OnTheCursor", 1000, 1, 0, 10, 10, {20}, 20, 10, 20, 10, {"selection 10 20"}},
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GraphMouse, AReversedDragHighlightsTheColumnsAfterItsEnd) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  form.PaintBoxMouseDown(form.Surface(), mbLeft, ssNone, 30, 100);
  form.PaintBoxMouseMove(form.Surface(), ssNone, 10, 100);
  form.PaintBoxMouseUp(form.Surface(), mbLeft, ssNone, 10, 100);
  const QImage p = nav.Shown();
  // Cursor on 30 inside the highlight of columns 11 ... 30: inverted twice.
  EXPECT_EQ(Px(p, 10, 60), Rgb(clWhite));
  // The highlight leaves out its lower bound and includes its upper one, whichever end was
  // pressed. Columns 10 and 31 are its neighbours outside, while 11 and 29 lie inside and are free
  // of the cursor.
  EXPECT_EQ(Px(p, 11, 60), Inverted(clWhite));
  EXPECT_EQ(Px(p, 29, 60), Inverted(clWhite));
  EXPECT_EQ(Px(p, 30, 60), Rgb(clWhite));
  EXPECT_EQ(Px(p, 31, 60), Rgb(clWhite));
}

TEST(GraphMouse, TheStatusBarFollowsTheDragEnd) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  form.PaintBoxMouseDown(form.Surface(), mbLeft, ssNone, 5, 100);
  form.PaintBoxMouseMove(form.Surface(), ssNone, 300, 100);
  EXPECT_EQ(form.StatusPanelText(0), "300");
  const QString length300 = QString::number(form.Model().Frame(300).Length);
  EXPECT_EQ(form.StatusPanelText(6), length300);
  form.Surface()->SetPosition(400);
  form.PaintBoxMouseMove(form.Surface(), ssNone, 2000, 100);
  // 400 + 2000 is clamped to 1000, the frame count. There is no frame 1000 to read, so the length
  // panel keeps the value of frame 300.
  EXPECT_EQ(form.StatusPanelText(0), "1000");
  EXPECT_EQ(form.StatusPanelText(6), length300);
}

TEST(GraphMouse, OtherButtonsChangeNothingAlsoDuringADrag) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  // Without a drag, a right press and release at different columns must leave no selection behind,
  // so the end is still 0.
  form.PaintBoxMouseDown(form.Surface(), mbRight, ssNone, 50, 100);
  form.PaintBoxMouseUp(form.Surface(), mbRight, ssNone, 60, 100);
  EXPECT_FALSE(form.Selecting());
  EXPECT_EQ(form.Model().SelEnd(), 0);
  form.PaintBoxMouseDown(form.Surface(), mbLeft, ssNone, 10, 100);
  form.PaintBoxMouseMove(form.Surface(), ssNone, 20, 100);
  // The right button goes down and up in the middle of the left button's drag. If either call were
  // not filtered by button, it would restart the selection at 40 or end the drag there.
  form.PaintBoxMouseDown(form.Surface(), mbRight, ssNone, 40, 100);
  form.PaintBoxMouseUp(form.Surface(), mbRight, ssNone, 40, 100);
  EXPECT_TRUE(form.Selecting());
  EXPECT_EQ(form.Model().SelStart(), 10);
  EXPECT_EQ(form.Model().SelEnd(), 20);
  EXPECT_TRUE(nav.Events.empty());
  // Column 30 was never passed to a move, so the release itself has to set the end: without that
  // the event would read "selection 10 20".
  form.PaintBoxMouseUp(form.Surface(), mbLeft, ssNone, 30, 100);
  EXPECT_EQ(nav.Events, (std::vector<std::string>{"cursor 10", "selection 10 30"}));
}

TEST(GraphMouse, APressRightOfTheLastColumnIsIgnoredAndSoIsItsRelease) {
  TNavigation nav(100);
  TGraphForm& form = nav.Form;
  form.Model().SetSelection(5, form.Model().SelEnd());
  form.Model().SetSelection(form.Model().SelStart(), 8);
  // With 100 frames at zoom 1 the last column is 99, so 100 is the first one without a frame, 150
  // lies well beyond it and -1 lies left of the view. As no drag starts, the move and the release
  // at 40, a valid column, must not touch the selection either.
  for (int x : {100, 150, -1}) {
    form.PaintBoxMouseDown(form.Surface(), mbLeft, ssNone, x, 100);
    form.PaintBoxMouseMove(form.Surface(), ssNone, 40, 100);
    form.PaintBoxMouseUp(form.Surface(), mbLeft, ssNone, 40, 100);
  }
  EXPECT_FALSE(form.Selecting());
  EXPECT_EQ(form.Model().SelStart(), 5);
  EXPECT_EQ(form.Model().SelEnd(), 8);
  EXPECT_EQ(form.Model().Cursor(), 0);
  EXPECT_TRUE(nav.Events.empty());
}

TEST(GraphMouse, WithNoFramesClicksAreIgnored) {
  TNavigation nav(0);
  TGraphForm& form = nav.Form;
  // In an empty file even column 0 has no frame, so the press is ignored like one to the right of
  // the last column.
  form.PaintBoxMouseDown(form.Surface(), mbLeft, ssNone, 0, 100);
  form.PaintBoxMouseUp(form.Surface(), mbLeft, ssNone, 0, 100);
  EXPECT_FALSE(form.Selecting());
  EXPECT_EQ(form.Model().Cursor(), 0);
  EXPECT_TRUE(nav.Events.empty());
}

// Real mouse events on the surface: a drag with the button held, then a click that keeps the
// focus in the Go to box.
TEST(GraphMouse, ReachTheSurfaceAsMouseEvents) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  // A Qt scroll area receives its mouse events on the viewport, and the positions are relative to
  // it. Unscrolled at zoom 1, the x of a point is therefore the frame number.
  QWidget* viewport = form.Surface()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(12, 100));
  QTest::mouseMove(viewport, QPoint(25, 100));
  EXPECT_EQ(form.Model().SelEnd(), 25);
  // Released at 32 after the last move at 25, so the selection's end shows which of the two events
  // set it.
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(32, 100));
  EXPECT_EQ(form.Model().SelStart(), 12);
  EXPECT_EQ(form.Model().SelEnd(), 32);
  EXPECT_EQ(form.Model().Cursor(), 12);
}

struct GotoCase {
  const char* Name;
  const char* Text;
  // Read only for texts that convert. The error rows carry 0 as a filler, and their check is that
  // cursor and selection stay as they were.
  int ExpCursor;
  const char* Error;  // nullptr when the text is a number
};

class GotoTexts : public testing::TestWithParam<GotoCase> {};

TEST_P(GotoTexts, JumpOrReportTheConversionError) {
  const GotoCase& c = GetParam();
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  // Cursor 3 and selection 10 to 20 match none of the expected targets, so neither a jump that did
  // not happen nor one made in spite of an error can pass unnoticed.
  form.Model().SetCursor(3);
  form.Model().SetSelection(10, form.Model().SelEnd());
  form.Model().SetSelection(form.Model().SelStart(), 20);
  // The script object is shared between tests, so messages left by an earlier one would upset the
  // count below.
  Scripted().Reset();
  auto* edit = Control<QLineEdit>(form, "GotoEdit");
  // The rows hold UTF-8, and "zwölf" has to reach the edit and come back in the message unharmed.
  edit->setText(QString::fromUtf8(c.Text));
  Control<QToolButton>(form, "GoButton")->click();
  if (c.Error == nullptr) {
    EXPECT_TRUE(Scripted().Messages.empty());
    EXPECT_EQ(form.Model().Cursor(), c.ExpCursor);
    EXPECT_EQ(form.Model().SelStart(), c.ExpCursor);
    EXPECT_EQ(form.Model().SelEnd(), c.ExpCursor);
    const std::string n = std::to_string(c.ExpCursor);
    // Go to fires the selection event itself after the cursor event, which JumpTo alone does not.
    // Numbers out of range are clamped, not reported: -5 goes to 0 and 5000 to 999. An error comes
    // only from text that does not convert, such as 2147483648, one more than a 32-bit int holds.
    EXPECT_EQ(nav.Events, (std::vector<std::string>{"cursor " + n, "selection " + n + " " + n}));
  } else {
    ASSERT_EQ(Scripted().Messages.size(), 1u);
    EXPECT_EQ(Scripted().Messages[0].Text, QString::fromUtf8(c.Error));
    EXPECT_EQ(Scripted().Messages[0].Caption, "Brevantis");
    EXPECT_EQ(form.Model().Cursor(), 3);
    EXPECT_EQ(form.Model().SelStart(), 10);
    EXPECT_EQ(form.Model().SelEnd(), 20);
    EXPECT_TRUE(nav.Events.empty());
  }
  // Holds for each row, also for 700, which lies outside the visible columns: Go to does not
  // scroll.
  EXPECT_EQ(form.Geometry().ScrollPos, 0);
}

INSTANTIATE_TEST_SUITE_P(Graph, GotoTexts,
                         testing::ValuesIn(std::vector<GotoCase>{
                             {"Negative", "-5", 0, nullptr},
                             {"BeyondTheFile", "5000", 999, nullptr},
                             {"OutsideTheView", "700", 700, nullptr},
                             {"Hex", "$10", 16, nullptr},
                             {"LeadingBlanks", "  12", 12, nullptr},
                             {"Empty", "", 0, "'' is not a valid integer value."},
                             {"TrailingBlank", "12 ", 0, "'12 ' is not a valid integer value."},
                             {"Letters", "zwölf", 0, "'zwölf' is not a valid integer value."},
                             {"Overflow", "2147483648", 0, "'2147483648' is not a valid integer value."},
                         }),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GraphGoto, EnterInTheEditGoesAndKeepsTheFocus) {
  TNavigation nav(1000);
  TGraphForm& form = nav.Form;
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* edit = Control<QLineEdit>(form, "GotoEdit");
  edit->setFocus();
  QTest::keyClicks(edit, "42");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(form.Model().Cursor(), 42);
  EXPECT_EQ(edit->text(), "42");
  EXPECT_EQ(QApplication::focusWidget(), edit);
  // The second confirmation uses the other Enter key, with Shift held. The text is still 42 and
  // the cursor is already there, so the repeated pair of events shows that each confirmation is
  // reported, changed or not.
  QTest::keyClick(edit, Qt::Key_Enter, Qt::ShiftModifier);
  EXPECT_EQ(nav.Events,
            (std::vector<std::string>{"cursor 42", "selection 42 42", "cursor 42", "selection 42 42"}));
}

TEST(GraphGoto, WithNoFramesTheCursorStaysAtZero) {
  TNavigation nav(0);
  Control<QLineEdit>(nav.Form, "GotoEdit")->setText("17");
  nav.Form.GoButtonClick(nullptr);
  EXPECT_EQ(nav.Form.Model().Cursor(), 0);
  // 17 is clamped to 0, as there is no frame to go to, and both events still fire for a position
  // that did not change.
  EXPECT_EQ(nav.Events, (std::vector<std::string>{"cursor 0", "selection 0 0"}));
}

// Focus: the surface is the first Tab stop, Tab moves on to the edit, Alt+G and G alone
// focus the edit, a click on the surface leaves the focus in the edit, and the access
// letters act with the surface focused while they are only text in the edit.
TEST(GraphFocus, MovesOnlyAsTheUserAsks) {
  TGraphForm form;
  SetPlotSize(form, 600, 300);
  SetFrames(form, UniformFrames(100, 100));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* edit = Control<QLineEdit>(form, "GotoEdit");
  // Nothing has asked for the focus yet, so it can only be here because the surface comes first in
  // the Tab order.
  EXPECT_EQ(QApplication::focusWidget(), form.Surface());
  QTest::keyClick(form.Surface(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edit);

  QTest::mouseClick(form.Surface()->viewport(), Qt::LeftButton, {}, QPoint(30, 100));
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(form.Model().Cursor(), 30);

  // The letters are chosen because b, o and s are access letters on the surface. Typed into the
  // edit they must end up as text and leave the display mode alone.
  QTest::keyClicks(edit, "bos");
  EXPECT_EQ(edit->text(), "bos");
  EXPECT_EQ(form.DisplayMode(), DisplayFrameSize);

  form.Surface()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.Surface(), Qt::Key_B);
  EXPECT_EQ(form.DisplayMode(), DisplayBitrate);
  // The buttons have to follow a mode set by key, not just the picture.
  EXPECT_TRUE(Control<QToolButton>(form, "BitrateModeButton")->isChecked());
  QTest::keyClick(form.Surface(), Qt::Key_S);
  EXPECT_EQ(form.DisplayMode(), DisplayFrameSize);
  EXPECT_TRUE(Control<QToolButton>(form, "FrameSizeModeButton")->isChecked());
  int optionsClicks = 0;
  // Counts the button's own signal, which proves that the letter went through a click and not
  // straight to a handler.
  QObject::connect(Control<QToolButton>(form, "OptionsButton"), &QToolButton::clicked,
                   [&] { ++optionsClicks; });
  Scripted().Reset();
  QTest::keyClick(form.Surface(), Qt::Key_O);
  EXPECT_EQ(optionsClicks, 1);
  EXPECT_EQ(edit->text(), "bos");
  QTest::keyClick(form.Surface(), Qt::Key_G);
  EXPECT_EQ(QApplication::focusWidget(), edit);

  // Takes the focus out of the edit again, since otherwise the next check would pass even if Alt+G
  // did nothing.
  form.Surface()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(&form, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  // Alt with the letter clicks the button the way an access key does, with a short animation.
  QTest::keyClick(edit, Qt::Key_B, Qt::AltModifier);
  // The click arrives only when the animation ends, so the mode is polled instead of read at once.
  // The S key above had set it back to frame size, so reaching bitrate here is the work of Alt+B.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.DisplayMode() == DisplayBitrate; }));
  EXPECT_EQ(edit->text(), "bos");
}

}  // namespace
