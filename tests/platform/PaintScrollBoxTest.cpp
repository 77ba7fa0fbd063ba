/*
 * Drives a real TPaintScrollBox inside a shown window and checks its painting, scrolling, keys,
 * focus and mouse events. Invalidate, a resize or a scroll leads to one later OnPaint, which draws
 * into a picture the surface keeps; plain exposes are served from that picture, and PaintCount
 * tells the two apart. Most tests therefore settle the event queue, note the count, act, settle
 * again and compare. Input is sent through QTest, and exceptions thrown by handlers are looked for
 * in the scripted dialog's messages, which all tests share and SetUp clears.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <vector>

#include "platform/PaintScrollBox.h"
#include "core/Exceptions.h"
#include "tests/tools/ScriptedDialogs.h"

namespace {

// Runs the posted events (paints included) until none is left.
void Settle() {
  // Several rounds, because an event handled in one can post another, such as a paint after a
  // resize, that only a later round delivers.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool IsModifierKey(int key) { return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt; }

// Records the keys that the surface passes on to its window (QTest presses and releases the
// modifier keys around a key click; those are left out).
class TWindow : public QWidget {
public:
  std::vector<int> PassedOn;

protected:
  // Qt hands a key event to the parent widget when the child leaves it unaccepted, so a key
  // recorded here is one the surface let go. The base class is not called, and the key ends here.
  void keyPressEvent(QKeyEvent* event) override {
    if (!IsModifierKey(event->key())) PassedOn.push_back(event->key());
  }
};

struct KeyRecord {
  uint16_t Key;
  TShiftState Shift;
};

// Moves have no button of their own; the tests store mbLeft for them as a filler.
struct MouseRecord {
  const char* What;
  TMouseButton Button;
  int X, Y;
};

// A window with the surface (200 x 100 at the top left) and an edit right of it; OnPaint fills
// the picture white.
class PaintScrollBoxTest : public testing::Test {
protected:
  // OnPaint is set before the window is shown, so the very first paint already fills the picture
  // white. The window is the parent of both widgets and deletes them. Making the surface before
  // the edit also sets the Tab order that the focus test relies on.
  void SetUp() override {
    Scripted().Reset();
    Window.resize(320, 140);
    Box = new TPaintScrollBox(&Window);
    Box->setGeometry(0, 0, 200, 100);
    Edit = new QLineEdit(&Window);
    Edit->setGeometry(210, 0, 100, 24);
    Box->OnPaint = [this](QObject* sender) {
      EXPECT_EQ(sender, Box);
      TCanvas& canvas = Box->Canvas();
      canvas.Brush.Color = clWhite;
      canvas.FillRect(canvas.ClipRect());
    };
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Settle();
  }

  // The pixels that the window shows on the screen, in surface coordinates.
  QImage Shown() {
    // Grabs the screen instead of reading Box->Image(), so a picture that was updated but never
    // brought to the window fails the test. In RGB32 the alpha byte reads as FF, which is why
    // white compares as 0xFFFFFFFF.
    const QImage shot = Window.screen()->grabWindow(Window.winId()).toImage();
    return shot.copy(QRect(Box->viewport()->mapTo(&Window, QPoint(0, 0)), Box->viewport()->size()))
        .convertToFormat(QImage::Format_RGB32);
  }

  TWindow Window;
  TPaintScrollBox* Box = nullptr;
  QLineEdit* Edit = nullptr;
};

TEST_F(PaintScrollBoxTest, InvalidationsBeforeAPaintRunOnPaintOnceAndAPlainExposeNever) {
  // The show may take more than one paint, so later checks count from here and not from a fixed
  // number.
  const int before = Box->PaintCount();
  EXPECT_GE(before, 1);  // the first show
  // Two calls with no event processing between them must merge into a single OnPaint.
  Box->Invalidate();
  Box->Invalidate();
  Settle();
  EXPECT_EQ(Box->PaintCount(), before + 1);
  EXPECT_EQ(Box->Image().size(), QSize(200, 100));
  EXPECT_EQ(Box->Image().pixel(199, 99), 0xFFFFFFFFu);

  // Three ways to make Qt redraw the widget without Invalidate: a posted update, an immediate
  // repaint and an update of the parent. None may reach OnPaint.
  Box->viewport()->update();
  Box->viewport()->repaint();
  Window.update();
  Settle();
  EXPECT_EQ(Box->PaintCount(), before + 1);
}

// SetUp has let the queue settle, so no OnPaint is running when the canvas is asked for.
TEST_F(PaintScrollBoxTest, CanvasExistsOnlyWhileOnPaintRuns) { EXPECT_THROW(Box->Canvas(), Exception); }

TEST_F(PaintScrollBoxTest, DeviceContextDrawingShowsAtOnceWithoutAFullPaint) {
  ASSERT_EQ(Shown().pixel(10, 50), 0xFFFFFFFFu);
  const int before = Box->PaintCount();
  {
    // The block ends the device context before the screen is read, so the checks hold for what is
    // visible once it has been destroyed.
    TPaintScrollBox::TDeviceContext dc(*Box);
    // The right and bottom edges are exclusive: 10 to 11 is the single column 10, so the checks
    // below want columns 9 and 11 still white.
    dc.Canvas().InvertRect({10, 0, 11, 100});
  }
  Settle();
  EXPECT_EQ(Box->PaintCount(), before);
  const QImage shown = Shown();
  EXPECT_EQ(shown.pixel(10, 50), 0xFF000000u);
  EXPECT_EQ(shown.pixel(10, 0), 0xFF000000u);
  EXPECT_EQ(shown.pixel(9, 50), 0xFFFFFFFFu);
  EXPECT_EQ(shown.pixel(11, 50), 0xFFFFFFFFu);

  // Inverting again restores the picture, still without a full paint.
  {
    TPaintScrollBox::TDeviceContext dc(*Box);
    dc.Canvas().InvertRect({10, 0, 11, 100});
  }
  Settle();
  EXPECT_EQ(Box->PaintCount(), before);
  EXPECT_EQ(Shown().pixel(10, 50), 0xFFFFFFFFu);

  // A full paint covers what a device context drew.
  {
    TPaintScrollBox::TDeviceContext dc(*Box);
    dc.Canvas().InvertRect({0, 0, 5, 5});
  }
  Box->Invalidate();
  Settle();
  EXPECT_EQ(Box->PaintCount(), before + 1);
  EXPECT_EQ(Shown().pixel(2, 2), 0xFFFFFFFFu);
}

TEST_F(PaintScrollBoxTest, ExceptionInOnPaintGoesToTheDefaultHandlerAndThePaintCounts) {
  int calls = 0;
  // Replaces the fixture's handler, so from here on every full paint throws.
  Box->OnPaint = [&](QObject*) {
    ++calls;
    throw EConvertError("'x' is not a valid integer value");
  };
  const int before = Box->PaintCount();
  Box->Invalidate();
  Settle();
  EXPECT_EQ(calls, 1);
  // The failed paint counts as done. Were the surface still marked invalid, each later expose
  // would call the handler and show the message again.
  EXPECT_EQ(Box->PaintCount(), before + 1);
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  // The full stop at the end is not in the thrown text; the default handler adds it.
  EXPECT_EQ(Scripted().Messages[0].Text, "'x' is not a valid integer value.");
  // The canvas must be withdrawn when OnPaint leaves by an exception too, not just on a normal
  // return.
  EXPECT_THROW(Box->Canvas(), Exception);

  // Not repeated until the next invalidation.
  Box->viewport()->update();
  Settle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Scripted().Messages.size(), 1u);
}

// A surface state and what must come of it. The maximum is the range less the width, but never
// below 0: 500 - 200 = 300, while 50 - 200 gives 0 and no bar.
struct ScrollCase {
  const char* name;
  int range;
  int position;
  int width;  // the surface's width after the range and position are set
  int maximum, expectedPosition;
  bool barShown;
};

class ScrollState : public PaintScrollBoxTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollState, KeepsThePositionWithinTheRangeLessTheClientWidth) {
  const ScrollCase& c = GetParam();
  Box->SetRange(c.range);
  Box->SetPosition(c.position);
  // The position has already been limited once, for the fixture's width of 200; the new width must
  // limit it again. In WiderViewClampsAgain 300 is allowed at first, then 500 - 400 leaves 100.
  Box->resize(c.width, 100);
  Settle();
  EXPECT_EQ(Box->Range(), c.range);
  EXPECT_EQ(Box->ClientWidth(), c.width);
  EXPECT_EQ(Box->horizontalScrollBar()->maximum(), c.maximum);
  EXPECT_EQ(Box->horizontalScrollBar()->pageStep(), c.width);
  EXPECT_EQ(Box->horizontalScrollBar()->singleStep(), 1);
  EXPECT_EQ(Box->Position(), c.expectedPosition);
  EXPECT_EQ(Box->horizontalScrollBar()->isVisible(), c.barShown);
  EXPECT_FALSE(Box->verticalScrollBar()->isVisible());
  // A visible bar takes its height from the client area, and the picture must follow that smaller
  // size, or OnPaint would draw rows hidden behind the bar.
  EXPECT_EQ(Box->ClientHeight(), c.barShown ? 100 - Box->horizontalScrollBar()->height() : 100);
  EXPECT_EQ(Box->Image().size(), QSize(Box->ClientWidth(), Box->ClientHeight()));
}

INSTANTIATE_TEST_SUITE_P(Ranges, ScrollState,
                         testing::Values(ScrollCase{"Inside", 500, 120, 200, 300, 120, true},
                                         ScrollCase{"BeyondTheEnd", 500, 1000, 200, 300, 300, true},
                                         ScrollCase{"Negative", 500, -5, 200, 300, 0, true},
                                         ScrollCase{"WiderViewClampsAgain", 500, 300, 400, 100, 100, true},
                                         ScrollCase{"RangeEqualToTheWidth", 200, 50, 200, 0, 0, false},
                                         ScrollCase{"RangeBelowTheWidth", 50, 10, 200, 0, 0, false},
                                         ScrollCase{"WiderThanTheRange", 300, 100, 320, 0, 0, false}),
                         [](const testing::TestParamInfo<ScrollCase>& info) {
                           // Becomes part of the test's name, so the row names must differ from
                           // each other.
                           return std::string(info.param.name);
                         });

TEST_F(PaintScrollBoxTest, ScrollingRepaintsInFullAndDraggingTheThumbScrollsLive) {
  Box->SetRange(1000);
  Settle();
  // With tracking off, the bar would report its value only on release and the drag below would not
  // scroll live.
  EXPECT_TRUE(Box->horizontalScrollBar()->hasTracking());
  int before = Box->PaintCount();
  Box->SetPosition(40);
  Settle();
  EXPECT_EQ(Box->PaintCount(), before + 1);

  // A shorter range moves the position back, and that repaints too.
  before = Box->PaintCount();
  // With a width of 200 the maximum becomes 220 - 200 = 20, so the position of 40 has to move to
  // 20.
  Box->SetRange(220);
  Settle();
  EXPECT_EQ(Box->Position(), 20);
  EXPECT_EQ(Box->PaintCount(), before + 1);

  // Dragging the thumb repaints at every step, before the button is released.
  Box->SetPosition(0);
  Settle();
  QScrollBar* bar = Box->horizontalScrollBar();
  QStyleOptionSlider option;
  // The thumb's place depends on the style, so the option is filled with the bar's own values and
  // the style is asked for the rectangle. A press beside the thumb would page instead of drag.
  option.initFrom(bar);
  option.orientation = Qt::Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  option.sliderPosition = option.sliderValue = bar->value();
  const QRect thumb =
      bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  before = Box->PaintCount();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
  QTest::mouseMove(bar, thumb.center() + QPoint(10, 0));
  // Settling after each move matters: two moves handled before a paint would merge into one, and
  // the count would rise by 1 and not 2.
  Settle();
  EXPECT_GT(Box->Position(), 0);
  EXPECT_EQ(Box->PaintCount(), before + 1);
  const int first = Box->Position();
  QTest::mouseMove(bar, thumb.center() + QPoint(20, 0));
  Settle();
  EXPECT_GT(Box->Position(), first);
  EXPECT_EQ(Box->PaintCount(), before + 2);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, thumb.center() + QPoint(20, 0));
  Settle();

  // Setting the position it already has is no change.
  Box->SetPosition(20);
  Settle();
  // Counted only after the position has settled at 20, so it makes no difference where the drag
  // had left it.
  before = Box->PaintCount();
  Box->SetPosition(20);
  Settle();
  EXPECT_EQ(Box->PaintCount(), before);
}

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  uint16_t virtualKey;
  TShiftState shift;
  // Whether the test's OnKeyDown sets the key to 0, which tells the surface to keep it from the
  // window.
  bool handled;
};

class SurfaceKeys : public PaintScrollBoxTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(SurfaceKeys, ReachOnKeyDownAndOnlyUnhandledOnesGoOnWithoutScrolling) {
  const KeyCase& c = GetParam();
  Box->SetRange(1000);
  // With a range of 1000 and a width of 200 the position can go from 0 to 800, so 100 leaves room
  // both ways and a scroll by any key would show.
  Box->SetPosition(100);
  Settle();
  std::vector<KeyRecord> seen;
  Box->OnKeyDown = [&](QObject* sender, uint16_t& key, TShiftState shift) {
    EXPECT_EQ(sender, Box);
    // QTest sends the modifier keys as presses of their own; without this, Ctrl+Shift+Right would
    // leave three records instead of one.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return;
    seen.push_back({key, shift});
    if (c.handled) key = 0;
  };
  Box->setFocus();
  QTest::keyClick(Box, c.key, c.modifiers);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Key, c.virtualKey);
  EXPECT_EQ(seen[0].Shift, c.shift);
  // A handled key must leave the window's list empty; an unhandled one must arrive there exactly
  // once, as the Qt key and not the virtual-key code.
  EXPECT_EQ(Window.PassedOn, c.handled ? std::vector<int>{} : std::vector<int>{c.key});
  EXPECT_EQ(Box->Position(), 100);
  EXPECT_TRUE(Box->hasFocus());
}

// Arrow, page, Home and End keys are here because a scroll area could take them for scrolling;
// passed on or handled, they must not move the position.
INSTANTIATE_TEST_SUITE_P(
    Keys, SurfaceKeys,
    testing::Values(
        KeyCase{"LeftHandled", Qt::Key_Left, Qt::NoModifier, VK_LEFT, ssNone, true},
        KeyCase{"ShiftRightHandled", Qt::Key_Right, Qt::ShiftModifier, VK_RIGHT, ssShift, true},
        KeyCase{"CtrlShiftRightPassedOn", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, VK_RIGHT,
                ssCtrl | ssShift, false},
        KeyCase{"AltLeftPassedOn", Qt::Key_Left, Qt::AltModifier, VK_LEFT, ssAlt, false},
        KeyCase{"UpPassedOn", Qt::Key_Up, Qt::NoModifier, VK_UP, ssNone, false},
        KeyCase{"PageDownPassedOn", Qt::Key_PageDown, Qt::NoModifier, VK_NEXT, ssNone, false},
        KeyCase{"CtrlPageUpPassedOn", Qt::Key_PageUp, Qt::ControlModifier, VK_PRIOR, ssCtrl, false},
        KeyCase{"HomePassedOn", Qt::Key_Home, Qt::NoModifier, VK_HOME, ssNone, false},
        KeyCase{"EndPassedOn", Qt::Key_End, Qt::AltModifier, VK_END, ssAlt, false},
        KeyCase{"LetterPassedOn", Qt::Key_B, Qt::NoModifier, 'B', ssNone, false},
        KeyCase{"KeypadPlusPassedOn", Qt::Key_Plus, Qt::KeypadModifier, VK_ADD, ssNone, false},
        KeyCase{"BracketPassedOn", Qt::Key_BracketRight, Qt::NoModifier, VK_OEM_6, ssNone, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(PaintScrollBoxTest, TabMovesTheFocusOnAndClicksDoNotTakeIt) {
  // Qt gives keyboard focus only within the active window, so the hasFocus checks need this and
  // the wait after it.
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  EXPECT_EQ(Box->focusPolicy(), Qt::TabFocus);
  int keys = 0;
  Box->OnKeyDown = [&](QObject*, uint16_t&, TShiftState) { ++keys; };
  Box->setFocus();
  ASSERT_TRUE(Box->hasFocus());

  QTest::keyClick(Box, Qt::Key_Tab);
  EXPECT_TRUE(Edit->hasFocus());
  // Sent to the edit, which has the focus by now; Shift+Tab goes back along the same order.
  QTest::keyClick(Edit, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(Box->hasFocus());
  EXPECT_EQ(keys, 0);  // Tab is the window's, not the surface's

  std::vector<MouseRecord> mouse;
  Box->OnMouseDown = [&](QObject*, TMouseButton button, TShiftState, int x, int y) {
    mouse.push_back({"down", button, x, y});
  };
  Edit->setFocus();
  // The click has to reach OnMouseDown and still leave the focus in the edit; checking the focus
  // alone would also pass if the click were lost.
  QTest::mouseClick(Box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  ASSERT_EQ(mouse.size(), 1u);
  EXPECT_EQ(mouse[0].X, 30);
  EXPECT_EQ(mouse[0].Y, 40);
  EXPECT_TRUE(Edit->hasFocus());

  // Nor does a click on the scroll bar.
  Box->SetRange(1000);
  Settle();
  ASSERT_TRUE(Box->horizontalScrollBar()->isVisible());
  // At position 0 the thumb is at the left end and covers about a fifth of the bar, so x = 100 is
  // beyond it and the click pages to the right. The position check proves that the click took
  // effect.
  QTest::mouseClick(Box->horizontalScrollBar(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
  EXPECT_GT(Box->Position(), 0);
  EXPECT_TRUE(Edit->hasFocus());
}

TEST_F(PaintScrollBoxTest, MouseEventsCarryTheButtonAndClientPixelsAlsoBeyondTheEdgesWhileHeld) {
  std::vector<MouseRecord> mouse;
  std::vector<TShiftState> shifts;
  Box->OnMouseDown = [&](QObject*, TMouseButton button, TShiftState shift, int x, int y) {
    mouse.push_back({"down", button, x, y});
    shifts.push_back(shift);
  };
  Box->OnMouseMove = [&](QObject*, TShiftState, int x, int y) { mouse.push_back({"move", mbLeft, x, y}); };
  Box->OnMouseUp = [&](QObject*, TMouseButton button, TShiftState, int x, int y) {
    mouse.push_back({"up", button, x, y});
  };
  // Through the window, so that Qt's implicit grab decides who gets the moves and the release.
  QWindow* window = Window.windowHandle();
  // These points are window coordinates. They equal surface coordinates because the surface sits
  // at (0, 0), so the expected values below need no conversion.
  QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
  QTest::mouseMove(window, QPoint(250, 10));  // over the edit, right of the surface
  QTest::mouseMove(window, QPoint(5, 120));   // below the surface
  // Outside the surface on both axes, yet the release must still go to it, since the press began
  // there.
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(260, 130));
  QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));
  QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));

  // QTest moves the mouse to a release's or a press's point first.
  const std::vector<std::tuple<std::string, TMouseButton, int, int>> expected = {
      {"down", mbLeft, 20, 30},   {"move", mbLeft, 250, 10}, {"move", mbLeft, 5, 120},
      {"move", mbLeft, 260, 130}, {"up", mbLeft, 260, 130},  {"move", mbLeft, 7, 8},
      {"down", mbRight, 7, 8},    {"up", mbRight, 7, 8}};
  std::vector<std::tuple<std::string, TMouseButton, int, int>> got;
  // Only moves ahead of the first press are dropped. The later hover to (7, 8), between the left
  // release and the right press, stays in the list and is expected.
  for (const MouseRecord& m : mouse)
    if (std::string(m.What) != "move" || !got.empty())  // moves before the press are hovering
      got.emplace_back(m.What, m.Button, m.X, m.Y);
  EXPECT_EQ(got, expected);
  ASSERT_FALSE(shifts.empty());
  // Only presses store their shift state, so the first entry belongs to the left press made with
  // Shift.
  EXPECT_EQ(shifts[0], ssShift);
}

TEST_F(PaintScrollBoxTest, TheSecondPressOfADoubleClickIsAPress) {
  std::vector<MouseRecord> mouse;
  Box->OnMouseDown = [&](QObject*, TMouseButton button, TShiftState, int x, int y) {
    mouse.push_back({"down", button, x, y});
  };
  // Qt reports the second press of a double click as this event type in place of a normal press.
  // Sent by itself, it must produce exactly one OnMouseDown; if it were ignored, every second
  // click of a fast pair would be lost.
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(12, 14),
                          Box->viewport()->mapToGlobal(QPointF(12, 14)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
  QCoreApplication::sendEvent(Box->viewport(), &doubleClick);
  ASSERT_EQ(mouse.size(), 1u);
  EXPECT_EQ(mouse[0].Button, mbLeft);
  EXPECT_EQ(mouse[0].X, 12);
  EXPECT_EQ(mouse[0].Y, 14);
}

// Exceptions must not travel through Qt's event dispatch, so the surface has to catch them itself.
// That the key click still runs after the mouse handler threw is part of the check.
TEST_F(PaintScrollBoxTest, AHandlerThatThrowsGoesToTheDefaultHandler) {
  Box->OnMouseDown = [](QObject*, TMouseButton, TShiftState, int, int) {
    throw EListError("List index out of bounds (7)");
  };
  Box->OnKeyDown = [](QObject*, uint16_t&, TShiftState) {
    throw EInvalidOp("Invalid floating point operation");
  };
  QTest::mouseClick(Box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  Box->setFocus();
  QTest::keyClick(Box, Qt::Key_Left);
  ASSERT_EQ(Scripted().Messages.size(), 2u);
  // This text, ending in a bracket, is shown unchanged, while the next one, ending in a letter,
  // gains a full stop.
  EXPECT_EQ(Scripted().Messages[0].Text, "List index out of bounds (7)");
  EXPECT_EQ(Scripted().Messages[1].Text, "Invalid floating point operation.");
}

}  // namespace
