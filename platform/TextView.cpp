/*
 * Turns a byte array into a scrollable, selectable grid with one cell per byte. SetText builds the
 * index of line starts, and painting, hit testing and caret moves then work from that index and
 * the bytes. The scroll bars hold the view's position, the vertical one in lines and the
 * horizontal one in pixels, so UpdateMetrics and UpdateScrollBars must run again when the text or
 * font changes. Key and mouse handlers turn their input into a byte offset for MoveCaret, which
 * scrolls and repaints, while a TUserInput on the stack reports the caret's move as the handler
 * returns.
 */
#include "platform/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/Application.h"
#include "core/Exceptions.h"

namespace {

// Calls Emit with the position after every line end: CR LF, LF or a lone CR. Sixteen bytes
// are tested at a time where SSE2 is there; a call per line (memchr) costs more on short lines.
template <class F>
void ForEachLineEnd(const char* Data, int64_t Size, F&& Emit) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(Data);
  auto visit = [&](int64_t i) {
    // Looks one byte ahead, even past the current block, so a CR LF split between two blocks still
    // counts once. For "a\r\nb\n" the positions emitted are 3 and 5.
    if (bytes[i] == '\r' && i + 1 < Size && bytes[i + 1] == '\n') return;  // the LF ends this one
    Emit(i + 1);
  };
  int64_t i = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; i + 16 <= Size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    auto ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
    // Each set bit is a line end in the block; clearing the lowest one each time visits them in
    // rising order, which keeps the index sorted.
    for (; ends; ends &= ends - 1) visit(i + std::countr_zero(ends));
  }
#endif
  // Takes the last bytes that do not fill a block, or the whole text without SSE2.
  for (; i < Size; ++i)
    if (bytes[i] == '\n' || bytes[i] == '\r') visit(i);
}

}  // namespace

TTextView::TTextView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  QFont f(QStringLiteral("Courier New"));
  f.setPixelSize(16);
  f.setStyleHint(QFont::TypeWriter);
  // Columns are placed at multiples of one cell width, so no pair of letters may be drawn closer
  // together.
  f.setKerning(false);
  setFont(f);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  // paintEvent fills the whole viewport itself.
  viewport()->setAutoFillBackground(false);
  FDragTimer = new QTimer(this);
  FDragTimer->setInterval(50);
  connect(FDragTimer, &QTimer::timeout, this, [this] { Guard([this] { DragScroll(); }); });
  // Even an empty text gets one line start. The line methods rely on there being at least one
  // line, so this must happen before any of them is used.
  SetText(QByteArray());
}

TTextView::~TTextView() = default;

TTextView::TLineStarts TTextView::BuildLineStarts(const QByteArray& Bytes, int64_t& MaxLineLength) {
  const char* data = Bytes.constData();
  const int64_t size = Bytes.size();
  // One pass, into an index sized from the line ends of the first megabyte; it is trimmed
  // afterwards when the rest of the file had far longer lines.
  const int64_t sample = std::min<int64_t>(size, int64_t{1} << 20);
  int64_t sampleEnds = 0;
  // A CR LF cut by the end of the sample counts as a lone CR here, which does no harm since the
  // count only feeds an estimate.
  ForEachLineEnd(data, sample, [&](int64_t) { ++sampleEnds; });
  // No more than one entry per eight bytes up front, whatever the sample held.
  const auto guess =
      static_cast<size_t>(std::min(static_cast<double>(sampleEnds) * static_cast<double>(size) /
                                       static_cast<double>(std::max<int64_t>(sample, 1)) * 1.02,
                                   static_cast<double>(size) / 8)) +
      16;
  auto fill = [&](auto& starts) {
    using T = typename std::decay_t<decltype(starts)>::value_type;
    // The new entries are zero, so entry 0 is already the start of the first line and writing
    // begins at entry 1. The 16 added to the guess makes that entry exist for an empty text too.
    starts.resize(guess);
    T* out = starts.data() + 1;
    T* limit = starts.data() + starts.size();
    ForEachLineEnd(data, size, [&](int64_t next) {
      // Growing may move the storage, so both pointers are rebuilt from the number of entries used
      // so far.
      if (out == limit) {
        const size_t used = static_cast<size_t>(out - starts.data());
        starts.resize(starts.size() * 2);
        out = starts.data() + used;
        limit = starts.data() + starts.size();
      }
      *out++ = static_cast<T>(next);
    });
    starts.resize(static_cast<size_t>(out - starts.data()));
    // Shrinking copies the index, so it is done only when more than a quarter of its size, plus 16
    // entries, would lie idle.
    if (starts.capacity() > starts.size() + starts.size() / 4 + 16) starts.shrink_to_fit();
    // The last line has no following start and is measured against the text's size. The other
    // lengths include their line end bytes, so the maximum may exceed the columns shown by one or
    // two.
    MaxLineLength = size - static_cast<int64_t>(starts.back());
    for (size_t line = 1; line < starts.size(); ++line)
      MaxLineLength = std::max<int64_t>(MaxLineLength, static_cast<int64_t>(starts[line] - starts[line - 1]));
  };
  // A start can equal the size, when the text ends with a line end, so the size itself must fit
  // into 32 bits.
  if (size <= static_cast<int64_t>(UINT32_MAX)) {
    std::vector<uint32_t> starts;
    fill(starts);
    return starts;
  }
  std::vector<uint64_t> starts;
  fill(starts);
  return starts;
}

void TTextView::SetText(QByteArray Bytes) {
  int64_t maxLength = 0;
  TLineStarts starts;
  // The index is built before any member changes, so when memory runs out the old text, index and
  // selection stay in place together.
  try {
    starts = BuildLineStarts(Bytes, maxLength);
  } catch (const std::bad_alloc&) {
    throw Exception("Text exceeds memo capacity");
  }
  FBytes = std::move(Bytes);
  FLineStarts = std::move(starts);
  FMaxLineLength = maxLength;
  FAnchor = FCaret = 0;
  FDesiredColumn = -1;
  // Sets the scroll ranges for the new text before the bars are put back to 0.
  UpdateMetrics();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

int64_t TTextView::LineCount() const {
  return std::visit([](const auto& s) { return static_cast<int64_t>(s.size()); }, FLineStarts);
}

// Does no range check: Line must be from 0 to LineCount() - 1. LineIndex is the checked form.
int64_t TTextView::LineStart(int64_t Line) const {
  return std::visit([Line](const auto& s) { return static_cast<int64_t>(s[static_cast<size_t>(Line)]); },
                    FLineStarts);
}

int64_t TTextView::LineIndex(int64_t Line) const {
  if (Line < 0 || Line >= LineCount()) return -1;
  return LineStart(Line);
}

int64_t TTextView::LineFromPosition(int64_t Pos) const {
  // Keeps the value within what the index type can hold, so the cast below cannot cut it off.
  Pos = std::clamp<int64_t>(Pos, 0, TextLength());
  return std::visit(
      [Pos](const auto& s) {
        using T = typename std::decay_t<decltype(s)>::value_type;
        return static_cast<int64_t>(std::upper_bound(s.begin(), s.end(), static_cast<T>(Pos)) - s.begin()) -
               1;
      },
      FLineStarts);
}

int64_t TTextView::LineTextEnd(int64_t Line) const {
  // The last line has no line end to take off.
  if (Line + 1 >= LineCount()) return TextLength();
  int64_t end = LineStart(Line + 1);
  const int64_t start = LineStart(Line);
  // Takes off LF first and then CR, which covers all three kinds of line end; the start check
  // keeps an empty line from reaching into the one before.
  if (end > start && FBytes.constData()[end - 1] == '\n') --end;
  if (end > start && FBytes.constData()[end - 1] == '\r') --end;
  return end;
}

void TTextView::SetSelection(int64_t Start, int64_t Length) {
  const int64_t length = TextLength();
  FAnchor = std::clamp<int64_t>(Start, 0, length);
  // The sum is clamped, not the length: in a text of 10 bytes, Start 8 with Length -20 puts the
  // anchor at 8 and the caret at 0. The view is not scrolled; that takes a call to ScrollCaret.
  FCaret = std::clamp<int64_t>(Start + Length, 0, length);
  FDesiredColumn = -1;
  viewport()->update();
}

void TTextView::SelectAll() { SetSelection(0, TextLength()); }

QString TTextView::SelText() const {
  return QString::fromLatin1(FBytes.constData() + SelStart(), static_cast<qsizetype>(SelLength()));
}

void TTextView::CopyToClipboard() const {
  // With nothing selected the clipboard keeps what it holds.
  if (SelLength() > 0) QApplication::clipboard()->setText(SelText());
}

int64_t TTextView::TopLine() const { return verticalScrollBar()->value(); }

// Counts whole lines only, and at least one, so that paging moves even in a very low view.
int TTextView::VisibleLines() const { return std::max(1, viewport()->height() / FLineHeight); }

void TTextView::ScrollCaret() {
  const int64_t line = LineFromPosition(FCaret);
  QScrollBar* v = verticalScrollBar();
  const int64_t visible = VisibleLines();
  if (line < v->value())
    v->setValue(static_cast<int>(std::min<int64_t>(line, INT_MAX)));
  else if (line >= v->value() + visible)
    v->setValue(static_cast<int>(std::min<int64_t>(line - visible + 1, INT_MAX)));
  QScrollBar* h = horizontalScrollBar();
  // Measured in pixels from the left edge of the text, as the horizontal scroll bar counts. The
  // checks below keep the caret's whole cell in view, not just its left edge.
  const double x = static_cast<double>(FCaret - LineStart(line)) * FCellWidth;
  const int width = viewport()->width();
  if (x < h->value())
    h->setValue(static_cast<int>(std::floor(x)));
  else if (x + FCellWidth > h->value() + width)
    h->setValue(static_cast<int>(std::ceil(x + FCellWidth)) - width);
}

void TTextView::SetFontColor(TColor Color) {
  FFontColor = Color;
  viewport()->update();
}

size_t TTextView::MemoryUsage() const {
  // Counts the capacity, which may be more than the entries in use.
  const size_t index = std::visit([](const auto& s) { return s.capacity() * sizeof(s[0]); }, FLineStarts);
  return static_cast<size_t>(FBytes.capacity()) + index;
}

void TTextView::UpdateMetrics() {
  const QFontMetricsF metrics(font());
  // Cell width and line height are at least 1 because other methods divide by them.
  FCellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
  FLineHeight = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  FAscent = static_cast<int>(std::ceil(metrics.ascent()));
  // Asks QFontInfo for the font really in use, which may differ from the one requested; paintEvent
  // chooses its way of drawing by this.
  FFixedPitch = QFontInfo(font()).fixedPitch();
  UpdateScrollBars();
}

void TTextView::UpdateScrollBars() {
  const int visible = VisibleLines();
  QScrollBar* v = verticalScrollBar();
  // The largest value puts the last line at the bottom: 100 lines with 20 visible give 0 to 80.
  // Scroll bars hold an int, hence the upper limit.
  v->setRange(0, static_cast<int>(std::clamp<int64_t>(LineCount() - visible, 0, INT_MAX)));
  v->setPageStep(visible);
  v->setSingleStep(1);
  QScrollBar* h = horizontalScrollBar();
  // One extra column leaves room for the caret after the end of the longest line.
  const double contentWidth = static_cast<double>(FMaxLineLength + 1) * FCellWidth;
  const int width = viewport()->width();
  h->setRange(0, static_cast<int>(std::clamp<double>(std::ceil(contentWidth) - width, 0, INT_MAX)));
  h->setPageStep(std::max(1, width));
  h->setSingleStep(std::max(1, static_cast<int>(FCellWidth)));
}

void TTextView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The page sizes and ranges depend on the viewport's size.
  UpdateScrollBars();
}

void TTextView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    UpdateMetrics();
    viewport()->update();
  } else if (Event->type() == QEvent::PaletteChange) {
    viewport()->update();
  }
}

void TTextView::scrollContentsBy(int, int) { viewport()->update(); }

void TTextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& pal = palette();
  const QRect area = viewport()->rect();
  painter.fillRect(area, pal.color(QPalette::Active, QPalette::Base));
  painter.setFont(font());
  const QColor textColor = ColorToQColor(FFontColor);
  // The selection stays visible without the focus, in the same colours.
  const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
  const QColor highlightText = pal.color(QPalette::Active, QPalette::HighlightedText);
  const int64_t top = TopLine();
  // The extra line is the one that may be cut off at the bottom edge.
  const int64_t last = std::min(LineCount() - 1, top + area.height() / FLineHeight + 1);
  const int xOffset = horizontalScrollBar()->value();
  const int64_t firstColumn = static_cast<int64_t>(xOffset / FCellWidth);
  // Two extra columns make up for the rounding down and for a cell cut at the left edge: 100
  // pixels at 9.6 per cell give 12.
  const int64_t columns = static_cast<int64_t>(area.width() / FCellWidth) + 2;
  const int64_t selStart = SelStart(), selEnd = selStart + SelLength();
  auto columnX = [&](int64_t column) { return static_cast<double>(column) * FCellWidth - xOffset; };

  for (int64_t line = top; line <= last; ++line) {
    const int y = static_cast<int>(line - top) * FLineHeight;
    const int64_t start = LineStart(line);
    const int64_t textEnd = LineTextEnd(line);
    const int64_t next = line + 1 < LineCount() ? LineStart(line + 1) : TextLength();
    // A line that ends left of the view gives from equal to to, and so an empty text.
    const int64_t from = std::min(textEnd, start + firstColumn);
    const int64_t to = std::min(textEnd, start + firstColumn + columns);
    QString text = QString::fromLatin1(FBytes.constData() + from, static_cast<qsizetype>(to - from));
    // Control characters become blanks one for one, so a tab takes one cell and columns still
    // match byte offsets.
    for (QChar& c : text)
      if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QLatin1Char(' ');

    QRectF selRect;
    // The selection's part in this line, reaching up to the next line's start so that the line end
    // counts. For "abc\r\n" at 0 with 1 to 5 selected, the end column is 4: two letters and one
    // cell for the line end.
    const int64_t a = std::max(selStart, start), b = std::min(selEnd, next);
    if (a < b) {
      // A selected line end shows as one more cell, so selected empty lines are visible.
      const int64_t endColumn = std::min(b, textEnd) - start + (b > textEnd ? 1 : 0);
      selRect = QRectF(QPointF(columnX(a - start), y), QPointF(columnX(endColumn), y + FLineHeight));
      painter.fillRect(selRect, highlight);
    }
    auto drawText = [&](const QColor& color) {
      painter.setPen(color);
      if (FFixedPitch) {
        painter.drawText(QPointF(columnX(from - start), y + FAscent), text);
      } else {
        // A proportional font keeps the character grid, one glyph per cell.
        for (qsizetype i = 0; i < text.size(); ++i)
          painter.drawText(QPointF(columnX(from - start + i), y + FAscent), QString(text[i]));
      }
    };
    drawText(textColor);
    // The text is drawn a second time, clipped to the selection, so selected glyphs keep exactly
    // the same place and change only their colour.
    if (!selRect.isEmpty()) {
      painter.save();
      painter.setClipRect(selRect);
      drawText(highlightText);
      painter.restore();
    }
  }

  // The caret is shown only with the focus, which is why both focus handlers repaint.
  if (hasFocus()) {
    const int64_t line = LineFromPosition(FCaret);
    if (line >= top && line <= last) {
      const int x = static_cast<int>(std::floor(columnX(FCaret - LineStart(line))));
      const int y = static_cast<int>(line - top) * FLineHeight;
      painter.fillRect(QRect(x, y, 1, FLineHeight), textColor);
    }
  }
}

int64_t TTextView::PositionAt(const QPoint& ViewportPoint) const {
  // A point above the view gives the line before the top one; plain division would round a small
  // negative y to 0 and stay on the top line.
  const int64_t line = std::clamp<int64_t>(
      TopLine() + (ViewportPoint.y() < 0 ? -1 : ViewportPoint.y() / FLineHeight), 0, LineCount() - 1);
  const double x = ViewportPoint.x() + horizontalScrollBar()->value();
  // Rounds to the nearest cell edge: with cells 10 wide, x 14 gives column 1 and x 15 gives column
  // 2. The result then stops at the end of the line's text, never inside a line end.
  const int64_t column = std::max<int64_t>(0, static_cast<int64_t>(std::lround(x / FCellWidth)));
  return std::min(LineStart(line) + column, LineTextEnd(line));
}

// Does not call OnUserCaretMove itself; that is left to the TUserInput in the calling handler.
// Without KeepAnchor the selection collapses to the caret.
void TTextView::MoveCaret(int64_t Pos, bool KeepAnchor, bool KeepColumn) {
  FCaret = std::clamp<int64_t>(Pos, 0, TextLength());
  if (!KeepAnchor) FAnchor = FCaret;
  if (!KeepColumn) FDesiredColumn = -1;
  ScrollCaret();
  viewport()->update();
}

TTextView::TUserInput::~TUserInput() {
  // Runs on every way out of a handler, after its changes are made, so several moves within one
  // handler are reported once, and a caret back where it was not at all.
  if (View.FCaret != Before && View.OnUserCaretMove) View.OnUserCaretMove(View.FCaret);
}

void TTextView::keyPressEvent(QKeyEvent* Event) {
  const TUserInput input(*this);
  if (Event->matches(QKeySequence::Copy) ||
      (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::ControlModifier)) {
    CopyToClipboard();
    return;
  }
  if (Event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  const bool shift = Event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  const int64_t line = LineFromPosition(FCaret);
  auto vertical = [&](int64_t lines) {
    // The column is taken at the first vertical move and kept until some other move resets it.
    // From column 40 through a line of 5 characters the caret stands at 5, then at 40 again on the
    // next long line.
    if (FDesiredColumn < 0) FDesiredColumn = FCaret - LineStart(line);
    const int64_t target = std::clamp<int64_t>(line + lines, 0, LineCount() - 1);
    MoveCaret(std::min(LineStart(target) + FDesiredColumn, LineTextEnd(target)), shift, true);
  };
  switch (Event->key()) {
    case Qt::Key_Left:
      // Steps over the whole line end, so the caret never stops between CR and LF. At position 0
      // MoveCaret clamps the -1.
      if (FCaret == LineStart(line) && line > 0)
        MoveCaret(LineTextEnd(line - 1), shift);
      else
        MoveCaret(FCaret - 1, shift);
      return;
    case Qt::Key_Right:
      if (FCaret >= LineTextEnd(line) && line + 1 < LineCount())
        MoveCaret(LineStart(line + 1), shift);
      else
        MoveCaret(FCaret + 1, shift);
      return;
    case Qt::Key_Up:
      vertical(-1);
      return;
    case Qt::Key_Down:
      vertical(1);
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const int page = (Event->key() == Qt::Key_PageUp ? -1 : 1) * VisibleLines();
      // Scrolls before moving the caret, which so keeps its row on the screen. The other way
      // round, ScrollCaret would scroll first and this would add a page on top.
      verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
      vertical(page);
      return;
    }
    case Qt::Key_Home:
      MoveCaret(ctrl ? 0 : LineStart(line), shift);
      return;
    case Qt::Key_End:
      MoveCaret(ctrl ? TextLength() : LineTextEnd(line), shift);
      return;
    default:
      QAbstractScrollArea::keyPressEvent(Event);
  }
}

void TTextView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(Event);
    return;
  }
  const TUserInput input(*this);
  MoveCaret(PositionAt(Event->position().toPoint()), Event->modifiers() & Qt::ShiftModifier);
  FDragging = true;
  FDragPoint = Event->position().toPoint();
}

void TTextView::mouseMoveEvent(QMouseEvent* Event) {
  // Moves count only after a left press in this view.
  if (!FDragging) return;
  const TUserInput input(*this);
  FDragPoint = Event->position().toPoint();
  MoveCaret(PositionAt(FDragPoint), true);
  // Outside the view the selection keeps growing while the button is held.
  if (viewport()->rect().contains(FDragPoint))
    FDragTimer->stop();
  else if (!FDragTimer->isActive())
    FDragTimer->start();
}

void TTextView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(Event);
    return;
  }
  FDragging = false;
  FDragTimer->stop();
}

void TTextView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  // A word: the run of non-blank characters under the mouse.
  const int64_t pos = PositionAt(Event->position().toPoint());
  const int64_t line = LineFromPosition(pos);
  const int64_t start = LineStart(line), end = LineTextEnd(line);
  // Compared as unsigned, so bytes from 128 up belong to words; as negative chars they would pass
  // for blanks.
  auto blank = [this](int64_t p) { return static_cast<unsigned char>(FBytes.constData()[p]) <= ' '; };
  int64_t a = pos, b = pos;
  while (a > start && !blank(a - 1)) --a;
  while (b < end && !blank(b)) ++b;
  const TUserInput input(*this);
  // Anchors at the word's start, then extends to its end. In "one two" position 5 selects 4 to 7,
  // and position 3, just after the first word, selects 0 to 3.
  FAnchor = a;
  MoveCaret(b, true);
}

// Runs on each tick of FDragTimer while the mouse is held outside the view, since no move events
// arrive from a mouse at rest.
void TTextView::DragScroll() {
  const TUserInput input(*this);
  if (!FDragging) {
    FDragTimer->stop();
    return;
  }
  QScrollBar* v = verticalScrollBar();
  if (FDragPoint.y() < 0)
    v->setValue(v->value() - 1);
  else if (FDragPoint.y() >= viewport()->height())
    v->setValue(v->value() + 1);
  QScrollBar* h = horizontalScrollBar();
  if (FDragPoint.x() < 0)
    h->setValue(h->value() - h->singleStep());
  else if (FDragPoint.x() >= viewport()->width())
    h->setValue(h->value() + h->singleStep());
  // Pulls the point back to the viewport's edge, so the selection grows with the scrolling and
  // does not jump to the distant mouse. Above the view y stays -1, which PositionAt takes as the
  // line before the top.
  const QPoint inside(std::clamp(FDragPoint.x(), 0, viewport()->width()),
                      FDragPoint.y() < 0 ? -1 : std::min(FDragPoint.y(), viewport()->height() - 1));
  MoveCaret(PositionAt(inside), true);
}

void TTextView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  viewport()->update();
}

void TTextView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(SelLength() > 0);
  connect(copy, &QAction::triggered, this, [this] { Guard([this] { CopyToClipboard(); }); });
  menu.addSeparator();
  QAction* all = menu.addAction(tr("Select &All"));
  all->setShortcut(QKeySequence::SelectAll);
  connect(all, &QAction::triggered, this, [this] { Guard([this] { SelectAll(); }); });
  // Returns only once the menu is closed, so the menu can live on the stack.
  menu.exec(Event->globalPos());
}
