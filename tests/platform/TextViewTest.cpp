/*
 * Checks the text view against known offsets: where its lines begin, how it shows bytes, where
 * selections end up, and how it answers keys, mouse and painting. Positions are byte offsets into
 * the text, and a selection is a fixed anchor plus a moving caret, so many expectations are pairs
 * of offsets. The plain tests use a view that is not shown. The fixture tests show one first,
 * because page size, scrolling and mouse points depend on its real geometry.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <random>
#include <vector>

#include "platform/TextView.h"

namespace {

std::vector<int64_t> LineStarts(const TTextView& view) {
  std::vector<int64_t> starts;
  for (int64_t line = 0; line < view.LineCount(); ++line) starts.push_back(view.LineIndex(line));
  return starts;
}

// Starts holds the offset of each line's first byte. A line end at the very end of the text opens
// one more, empty line: "ab\ncd\n" gives 0, 3 and 6, where 6 is the size of the text.
struct TLineCase {
  const char* Name;
  QByteArray Bytes;
  std::vector<int64_t> Starts;
};

class LineIndex : public testing::TestWithParam<TLineCase> {};

TEST_P(LineIndex, FindsEveryLineStartAndNoMore) {
  const TLineCase& c = GetParam();
  TTextView view;
  view.SetText(c.Bytes);
  EXPECT_EQ(view.Text(), c.Bytes);
  EXPECT_EQ(LineStarts(view), c.Starts);
  // One past the last line is asked for as well, since a start too many would otherwise go unseen
  // by the round trip below.
  EXPECT_EQ(view.LineIndex(static_cast<int64_t>(c.Starts.size())), -1);
  EXPECT_EQ(view.LineIndex(-1), -1);
  for (size_t line = 0; line < c.Starts.size(); ++line)
    EXPECT_EQ(view.LineFromPosition(c.Starts[line]), static_cast<int64_t>(line));
}

// In "a\r\r\nb" the first CR ends a line alone and the second pairs with the LF, hence 0, 2, 4.
// The sixteen-byte cases put a CR at offset 15, so that its LF, or the lack of one, is only seen
// at offset 16.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, LineIndex,
    testing::Values(TLineCase{"Empty", "", {0}}, TLineCase{"NoLineEnd", "abc", {0}},
                    TLineCase{"LfEnded", "ab\ncd\n", {0, 3, 6}}, TLineCase{"LfUnended", "ab\ncd", {0, 3}},
                    TLineCase{"CrLfEnded", "ab\r\ncd\r\n", {0, 4, 8}},
                    TLineCase{"CrLfUnended", "ab\r\ncd", {0, 4}}, TLineCase{"LoneCr", "ab\rcd\r", {0, 3, 6}},
                    TLineCase{"Mixed", "a\r\nb\nc\rd", {0, 3, 5, 7}},
                    TLineCase{"CrBeforeCrLf", "a\r\r\nb", {0, 2, 4}},
                    TLineCase{"LfCrIsTwoEnds", "a\n\rb", {0, 2, 3}},
                    TLineCase{"EmptyLines", "\n\n\r\n\r", {0, 1, 2, 4, 5}},
                    TLineCase{"CrLfAcrossSixteenBytes", "0123456789abcde\r\nx", {0, 17}},
                    TLineCase{"LoneCrEndingSixteenBytes", "0123456789abcde\rx\n", {0, 16, 18}}),
    [](const testing::TestParamInfo<TLineCase>& info) { return std::string(info.param.Name); });

// The line ends of a text, found one byte at a time.
std::vector<int64_t> ReferenceLineStarts(const QByteArray& Text) {
  std::vector<int64_t> starts{0};
  for (qsizetype i = 0; i < Text.size(); ++i) {
    // Stepping onto the LF makes a CR LF pair count once: in "a\r\nb" i goes from 1 to 2 and the
    // single start added is 3.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    if (Text[i] == '\r' || Text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

TEST(TextView, FindsTheSameLinesAsAByteByByteScan) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // Two of the six bytes are line ends, which makes pairs and runs of them frequent. The zero byte
  // and 0xFF catch a scan that stops at a terminator or trips over signed chars.
  const char alphabet[] = {'\r', '\n', 'a', ' ', '\0', '\xFF'};
  TTextView view;
  for (int round = 0; round < 300; ++round) {
    QByteArray text;
    const int length = static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) text += alphabet[random() % sizeof alphabet];
    view.SetText(text);
    ASSERT_EQ(LineStarts(view), ReferenceLineStarts(text)) << text.toHex().toStdString();
  }
}

TEST(TextView, ShowsTheBytesOneToOne) {
  QByteArray bytes;
  // Starting at 0x20 leaves out CR and LF, so the whole text is one line.
  for (int b = 0x20; b < 0x100; ++b) bytes.append(static_cast<char>(b));
  TTextView view;
  view.SetText(bytes);
  view.SelectAll();
  const QString text = view.SelText();
  ASSERT_EQ(text.size(), bytes.size());
  // The cast matters where char is signed: 0xE9 would otherwise compare as a negative number.
  for (qsizetype i = 0; i < text.size(); ++i)
    EXPECT_EQ(text[i].unicode(), static_cast<unsigned char>(bytes[i])) << i;
}

struct TSelectionCase {
  int64_t Start, Length;
  int64_t Anchor, Caret, SelStart, SelLength;
};

TEST(TextView, SelectsFromAStartWithASignedLength) {
  // The text is 10 bytes long. {8, 100} stops at 10 and so has length 2. {-4, 2} ends at -2, and
  // both ends become 0: the length counts from the start as given, not from the clamped one, which
  // would put the caret at 2.
  const TSelectionCase cases[] = {
      {2, 5, 2, 7, 2, 5},    {7, -5, 7, 2, 2, 5},   {4, 0, 4, 4, 4, 0},
      {8, 100, 8, 10, 8, 2}, {3, -100, 3, 0, 0, 3}, {-4, 2, 0, 0, 0, 0},
  };
  TTextView view;
  view.SetText("0123\n5678\n");
  for (const auto& c : cases) {
    view.SetSelection(c.Start, c.Length);
    EXPECT_EQ(view.AnchorPos(), c.Anchor) << c.Start << "," << c.Length;
    EXPECT_EQ(view.CaretPos(), c.Caret) << c.Start << "," << c.Length;
    EXPECT_EQ(view.SelStart(), c.SelStart) << c.Start << "," << c.Length;
    EXPECT_EQ(view.SelLength(), c.SelLength) << c.Start << "," << c.Length;
  }
}

// Each line gets a line end, so the view counts one more, empty line after the last.
QByteArray NumberedLines(int Count, const char* LineEnd = "\n") {
  QByteArray bytes;
  for (int i = 0; i < Count; ++i) bytes += "p 4 " + QByteArray::number(i) + " 0 1200 396 0" + LineEnd;
  return bytes;
}

class ShownTextView : public testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test measures a viewport that
  // never appeared.
  void SetUp() override {
    View.resize(400, 300);
    View.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  }
  int Visible() const { return View.viewport()->height() / LineHeight(); }
  // Has to agree with the row height the view paints with, or the points and pixel rows computed
  // from it land on the wrong line.
  int LineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(View.font()).height())); }
  qreal CellWidth() const { return QFontMetricsF(View.font()).horizontalAdvance(QLatin1Char('M')); }
  // Gives viewport coordinates with the scroll offsets taken out. The point lies at the column's
  // left edge and halfway down the row, so rounding cannot move it to a neighbouring row.
  QPoint PointOf(int64_t Line, int64_t Column) const {
    return QPoint(static_cast<int>(Column * CellWidth()) - View.horizontalScrollBar()->value(),
                  static_cast<int>(Line - View.TopLine()) * LineHeight() + LineHeight() / 2);
  }
  TTextView View;
};

TEST_F(ShownTextView, ScrollsTheCaretIntoViewBothWays) {
  View.SetText(NumberedLines(1000));
  // The order makes the view scroll down, to the end, back up and down again.
  for (const int64_t line : {500, 999, 3, 0, 640}) {
    View.SetSelection(View.LineIndex(line), 0);
    View.ScrollCaret();
    EXPECT_LE(View.TopLine(), line);
    EXPECT_LT(line, View.TopLine() + Visible()) << line;
  }
  // A backwards selection shows its caret, the start of the selection.
  View.SetSelection(View.LineIndex(900), View.LineIndex(100) - View.LineIndex(900));
  View.ScrollCaret();
  EXPECT_LE(View.TopLine(), 100);
  EXPECT_LT(100, View.TopLine() + Visible());
}

struct TKeyCase {
  const char* Name;
  int64_t CaretBefore;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  int64_t Anchor, Caret;
};

// Lines start at 0 ("abcdef" CR LF), 8 ("xy" CR LF), 12 (empty, CR LF), 14 ("123456789" LF), 24 ("end").
const QByteArray KeyText = "abcdef\r\nxy\r\n\r\n123456789\nend";

TEST_F(ShownTextView, MovesAndSelectsWithTheKeys) {
  // Expected offsets are line start plus column, cut to the line's length: Down from 5 in "abcdef"
  // reaches "xy" at 8 + 2 = 10. The five lines fit on one page, so PageDown from column 2 ends at
  // 24 + 2 = 26.
  const TKeyCase cases[] = {
      {"RightOverCrLf", 6, Qt::Key_Right, Qt::NoModifier, 8, 8},
      {"LeftOverCrLf", 8, Qt::Key_Left, Qt::NoModifier, 6, 6},
      {"DownClampsToShortLine", 5, Qt::Key_Down, Qt::NoModifier, 10, 10},
      {"UpClamps", 20, Qt::Key_Up, Qt::NoModifier, 12, 12},
      {"ShiftDownSelects", 1, Qt::Key_Down, Qt::ShiftModifier, 1, 9},
      {"Home", 18, Qt::Key_Home, Qt::NoModifier, 14, 14},
      {"End", 15, Qt::Key_End, Qt::NoModifier, 23, 23},
      {"ShiftEnd", 15, Qt::Key_End, Qt::ShiftModifier, 15, 23},
      {"CtrlHome", 20, Qt::Key_Home, Qt::ControlModifier, 0, 0},
      {"CtrlEnd", 3, Qt::Key_End, Qt::ControlModifier, 27, 27},
      {"CtrlShiftEnd", 3, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 3, 27},
      {"SelectAll", 3, Qt::Key_A, Qt::ControlModifier, 0, 27},
      {"PageDownToLastLine", 2, Qt::Key_PageDown, Qt::NoModifier, 26, 26},
  };
  View.SetText(KeyText);
  for (const auto& c : cases) {
    // Also has to forget the column kept by earlier moves: ShiftDownSelects expects 8 + 1 = 9, but
    // a leftover column 6 from UpClamps would give 10.
    View.SetSelection(c.CaretBefore, 0);
    QTest::keyClick(&View, c.Key, c.Modifiers);
    EXPECT_EQ(View.AnchorPos(), c.Anchor) << c.Name;
    EXPECT_EQ(View.CaretPos(), c.Caret) << c.Name;
  }
}

TEST_F(ShownTextView, KeepsTheColumnWhileMovingUpAndDown) {
  View.SetText(KeyText);
  View.SetSelection(5, 0);
  QTest::keyClick(&View, Qt::Key_Down);  // "xy": clamped to its end
  QTest::keyClick(&View, Qt::Key_Down);  // the empty line
  QTest::keyClick(&View, Qt::Key_Down);  // "123456789": column 5 again
  // The caret went 5, 10, 12 and then 14 + 5: the clamped columns 2 and 0 must not replace the
  // wanted column 5.
  EXPECT_EQ(View.CaretPos(), 19);
}

TEST_F(ShownTextView, CopiesTheSelectedBytes) {
  View.SetText("one\r\ntw\xE9\r\nthree");
  // Covers offsets 2 to 8 and so ends between a CR and its LF. The copy must keep that lone CR and
  // not complete the pair.
  View.SetSelection(2, 7);
  // Without this, text left from before could pass for the copy.
  QApplication::clipboard()->clear();
  QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1("e\r\ntw\xE9\r"));
}

TEST_F(ShownTextView, SelectsWithTheMouse) {
  View.SetText(NumberedLines(50));
  QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(2, 3));
  EXPECT_EQ(View.CaretPos(), View.LineIndex(2) + 3);
  EXPECT_EQ(View.SelLength(), 0);
  QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(5, 1));
  EXPECT_EQ(View.AnchorPos(), View.LineIndex(2) + 3);
  EXPECT_EQ(View.CaretPos(), View.LineIndex(5) + 1);
  // A drag from line 1 up to line 0, column 2.
  QTest::mousePress(View.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(1, 4));
  // A move changes no button, so the button is NoButton, while the held left button goes into the
  // button state that marks a drag.
  QMouseEvent move(QEvent::MouseMove, PointOf(0, 2), View.viewport()->mapToGlobal(PointOf(0, 2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View.viewport(), &move);
  QTest::mouseRelease(View.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(0, 2));
  EXPECT_EQ(View.AnchorPos(), View.LineIndex(1) + 4);
  EXPECT_EQ(View.CaretPos(), 2);
  // A click past a line's end puts the caret at its end.
  QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(4, 30));
  EXPECT_EQ(View.CaretPos(), View.LineIndex(5) - 1);
}

int HighlightedPixels(const QImage& Image, int Row) {
  // The Active colour is asked for although the view has lost the focus, so a switch to a
  // different inactive colour counts as no highlight.
  const QRgb highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
  int count = 0;
  for (int x = 0; x < Image.width(); ++x) count += Image.pixel(x, Row) == highlight;
  return count;
}

TEST_F(ShownTextView, KeepsTheSelectionVisibleWithoutTheFocus) {
  View.SetText(NumberedLines(20));
  View.SetSelection(View.LineIndex(1), View.LineIndex(3) - View.LineIndex(1));
  View.clearFocus();
  ASSERT_FALSE(View.hasFocus());
  const QImage shot = View.viewport()->grab().toImage();
  const int h = LineHeight();
  EXPECT_EQ(HighlightedPixels(shot, h / 2), 0);
  EXPECT_GT(HighlightedPixels(shot, h + h / 2), 0);
  EXPECT_GT(HighlightedPixels(shot, 2 * h + h / 2), 0);
  EXPECT_EQ(HighlightedPixels(shot, 3 * h + h / 2), 0);
}

TEST(TextView, DefaultsToCourierNewSixteenPixels) {
  TTextView view;
  EXPECT_EQ(view.font().family(), QStringLiteral("Courier New"));
  // pixelSize() is -1 for a font sized in points, so this also requires the size to be set in
  // pixels.
  EXPECT_EQ(view.font().pixelSize(), 16);
  EXPECT_EQ(view.FontColor(), clWindowText);
}

}  // namespace
