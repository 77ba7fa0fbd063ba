#pragma once
// A read-only text view over a file's bytes: the statistics listing. Qt's text documents take
// seconds to lay out a few hundred thousand lines, so this view keeps the bytes once and an
// index of line starts, and paints only the lines in view. Bytes are shown one to one (a
// Latin-1 view); CR LF, LF and a lone CR each end a line. Positions are byte offsets, the way an
// edit control counts characters.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <variant>
#include <vector>

#include "platform/Colors.h"

class QTimer;

class TTextView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TTextView(QWidget* Parent = nullptr);
  ~TTextView() override;

  // Replaces the text; the caret goes to the start and the view to the top.
  void SetText(QByteArray Bytes);
  const QByteArray& Text() const { return FBytes; }

  int64_t TextLength() const { return FBytes.size(); }
  // Lines as an edit control counts them: one more than the line ends, so a text that ends with
  // a line end has an empty last line.
  int64_t LineCount() const;
  // The position of the start of line Line, or -1 when there is no such line.
  int64_t LineIndex(int64_t Line) const;
  // The line that holds position Pos (clamped to the text).
  int64_t LineFromPosition(int64_t Pos) const;

  // Selects from Start to Start + Length (a negative length selects backwards); the caret
  // stands at the second position. Both are clamped to the text.
  void SetSelection(int64_t Start, int64_t Length);
  void SelectAll();
  int64_t AnchorPos() const { return FAnchor; }
  int64_t CaretPos() const { return FCaret; }
  // Fired with the caret's position after the user moved it (keys, clicks, drags); never for
  // a selection set by the program, so that whoever sets one hears no echo.
  std::function<void(int64_t CaretPos)> OnUserCaretMove;
  // The selection as an edit control reports it: its lower end and its size.
  int64_t SelStart() const { return std::min(FAnchor, FCaret); }
  int64_t SelLength() const { return std::abs(FCaret - FAnchor); }
  QString SelText() const;
  void CopyToClipboard() const;
  // Scrolls as little as needed to bring the caret into view.
  void ScrollCaret();
  // The first line shown at the top.
  int64_t TopLine() const;

  // The font's colour (underline and strike-out travel in the QFont).
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor Color);
  // The character set the settings keep with the font; Qt picks glyphs by Unicode, so it only
  // travels with the font.
  int FontCharset() const { return FFontCharset; }
  void SetFontCharset(int Charset) { FFontCharset = Charset; }

  // Bytes held for the text and its line index.
  size_t MemoryUsage() const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;

private:
  // Line starts in 32 bits while the text stays below 4 GiB, in 64 bits beyond.
  using TLineStarts = std::variant<std::vector<uint32_t>, std::vector<uint64_t>>;
  static TLineStarts BuildLineStarts(const QByteArray& Bytes, int64_t& MaxLineLength);

  int64_t LineStart(int64_t Line) const;
  // The end of the line's text, before its line end.
  int64_t LineTextEnd(int64_t Line) const;
  int64_t PositionAt(const QPoint& ViewportPoint) const;
  void MoveCaret(int64_t Pos, bool KeepAnchor, bool KeepColumn = false);
  // Fires OnUserCaretMove when the caret stands elsewhere than when the user's input began.
  struct TUserInput {
    TTextView& View;
    int64_t Before;
    explicit TUserInput(TTextView& View) : View(View), Before(View.FCaret) {}
    ~TUserInput();
  };
  void UpdateMetrics();
  void UpdateScrollBars();
  int VisibleLines() const;
  void DragScroll();

  QByteArray FBytes;
  TLineStarts FLineStarts;
  int64_t FMaxLineLength = 0;
  int64_t FAnchor = 0;
  int64_t FCaret = 0;
  int64_t FDesiredColumn = -1;  // kept while moving up and down
  bool FDragging = false;
  QPoint FDragPoint;
  QTimer* FDragTimer = nullptr;
  TColor FFontColor = clWindowText;
  int FFontCharset = 1;
  qreal FCellWidth = 1;  // the advance of one character; fractional for most fonts
  int FLineHeight = 1;
  int FAscent = 0;
  bool FFixedPitch = true;
};
