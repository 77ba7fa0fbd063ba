// The listing answers back: the user's caret moves the graph cursor to the frame of its line;
// the highlight the graph sets in the listing moves nothing.

#include <QTest>

#include "tests/app/MainWindowFixture.h"

namespace {

class ListingCursorTest : public MainWindowTest {};

TEST_F(ListingCursorTest, TheCaretMovesTheCursorWithoutAnEcho) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  TTextView& memo = Memo();
  memo.setFocus();
  // Down to line 13: frame 10, after the three header lines.
  for (int i = 0; i < 13; ++i) QTest::keyClick(&memo, Qt::Key_Down);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 10);
  QTest::keyClick(&memo, Qt::Key_Down);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 11);
  // In the header: no frame, the cursor stays.
  QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 11);

  // A selection made in the graph highlights its lines and leaves the cursor where it is.
  Form->Graph()->JumpTo(40);
  Form->Graph()->SetSelEnd(60);
  Form->Graph()->DoSelectionChange();
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 40);
  EXPECT_EQ(memo.LineFromPosition(memo.SelStart()), 43);

  // A click on the line of frame 25, with the listing scrolled to its top.
  QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
  const int lineHeight = memo.fontMetrics().height();
  const int line = 25 + 3;
  ASSERT_LT((line + 1) * lineHeight, memo.viewport()->height());
  QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, line * lineHeight + lineHeight / 2));
  EXPECT_EQ(memo.LineFromPosition(memo.CaretPos()), line);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 25);
}

}  // namespace
