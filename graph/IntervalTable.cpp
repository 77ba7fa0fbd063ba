/*
 * Shows keyframe intervals as a sortable table and reports the start the user picks through
 * FrameClick; moving the cursor is left to whoever listens. ShowRange computes the file's
 * intervals once per revision, cuts out those of the range and hands the model a copy. The model
 * leaves its rows in start order and sorts only FOrder, a list of indices, so a row number on
 * screen must go through RowAt to reach its interval. Cell texts, sort keys and column widths take
 * their numbers from the same Value, which keeps them in agreement.
 */
#include "graph/IntervalTable.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "graph/FigureText.h"
#include "platform/Application.h"
#include "platform/Keys.h"

using FigureText::Fixed;
using FigureText::Whole;

namespace {

struct TColumnHeading {
  const char* Text;
  const char* Tip;
};

// Indexed by column number, so the entries must stay in the order of TColumn.
const TColumnHeading Headings[TIntervalTableModel::ColumnCount] = {
    {"Start", "The interval's first frame: click it to move the graph cursor there"},
    {"Frames", "Frames in the interval, to the next keyframe or the end of the file"},
    {"Seconds", "The interval's duration at the frame rate in use"},
    {"Bytes", "The interval's bytes"},
    {"kbps", "The interval's mean bitrate"},
    {"I", "I frames in the interval"},
    {"P", "P frames in the interval"},
    {"B", "B frames in the interval"},
    {"Q", "The mean quantizer of the interval's frames"},
    {"Q(I)", "The mean quantizer of the interval's I frames"},
    {"Q(P)", "The mean quantizer of the interval's P frames"},
    {"Q(B)", "The mean quantizer of the interval's B frames"},
};

// A column's figure as text: whole numbers, seconds to the millisecond, bitrates and
// quantizers to two decimals, as --gops writes them.
QString FormatValue(int Column, const std::optional<double>& Value) {
  using T = TIntervalTableModel;
  switch (Column) {
    case T::Seconds:
      return Fixed(Value, 3);
    case T::Bitrate:
    case T::Quant:
    case T::QuantI:
    case T::QuantP:
    case T::QuantB:
      return Fixed(Value, 2);
    default:
      // The start, the frame and byte counts and the class counts arrive here as doubles holding
      // whole numbers, so the cast drops no fraction.
      return Value ? Whole(static_cast<int64_t>(*Value)) : FigureText::Undefined;
  }
}

}  // namespace

TIntervalTableModel::TIntervalTableModel(QObject* Owner) : QAbstractTableModel(Owner) {}

void TIntervalTableModel::SetRows(std::vector<TGopRow> Rows, double Fps) {
  // The rows and their order change inside one reset, so the view never reads an FOrder that is
  // longer or shorter than FRows.
  beginResetModel();
  FRows = std::move(Rows);
  FFps = Fps;
  ApplySort();
  endResetModel();
}

std::optional<double> TIntervalTableModel::Value(const TGopRow& Row, int Column) const {
  const auto mean = [&](size_t k) {
    // A class without frames has no mean; the test also prevents a division by zero.
    return Row.Count[k] ? std::optional<double>(Row.QuantSum[k] / Row.Count[k]) : std::nullopt;
  };
  switch (Column) {
    case Start:
      return Row.Start;
    case Frames:
      return Row.Frames;
    case Seconds:
      return FFps > 0 ? std::optional<double>(Row.Frames / FFps) : std::nullopt;
    case Bytes:
      return static_cast<double>(Row.Bytes);
    case Bitrate:
      return Kbps(Row.Bytes, Row.Frames, FFps);
    case CountI:
    case CountP:
    case CountB:
      // The subtraction turns a column into a class index, CountB giving 2. It holds only while
      // the I, P and B columns stay adjacent and in the order of Count; the quantizer columns
      // below depend on the same.
      return Row.Count[static_cast<size_t>(Column - CountI)];
    case Quant:
      // This mean has no test for zero, so a row must hold at least one frame.
      return Row.AllQuantSum / Row.Frames;
    case QuantI:
    case QuantP:
    case QuantB:
      return mean(static_cast<size_t>(Column - QuantI));
    default:
      return std::nullopt;
  }
}

QString TIntervalTableModel::Text(const TGopRow& Row, int Column) const {
  return FormatValue(Column, Value(Row, Column));
}

// Takes the largest number for the widest text, so only one figure per column is formatted,
// however many rows there are. This suits figures that are not negative and share a count of
// decimals. Without any defined value the result is the undefined text.
QString TIntervalTableModel::WidestText(std::span<const TGopRow> Rows, int Column) const {
  std::optional<double> widest;
  for (const TGopRow& row : Rows)
    if (const std::optional<double> value = Value(row, Column); value && (!widest || *value > *widest))
      widest = value;
  return FormatValue(Column, widest);
}

int TIntervalTableModel::rowCount(const QModelIndex& Parent) const {
  // Cells have no children: a valid parent has no rows, as Qt expects of a table model.
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TIntervalTableModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TIntervalTableModel::data(const QModelIndex& Index, int Role) const {
  // The row is checked before RowAt, which indexes FOrder without a check.
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TGopRow& row = RowAt(Index.row());
  const bool start = Index.column() == Start;
  switch (Role) {
    case Qt::DisplayRole:
      return Text(row, Index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::ForegroundRole:
      return start ? QVariant(QGuiApplication::palette().link()) : QVariant();
    case Qt::FontRole: {
      if (!start) return {};
      QFont font;
      font.setUnderline(true);
      return font;
    }
    case Qt::ToolTipRole:
      if (!start) return {};
      // The one row without an I frame: the file's frames before its first keyframe, which the
      // Intervals figure does not count.
      return (row.Count[static_cast<size_t>(TFrameClass::I)]
                  ? QString()
                  : QStringLiteral("The frames before the first keyframe. ")) +
             QStringLiteral("Move the graph cursor to frame %1").arg(Whole(row.Start));
    default:
      return {};
  }
}

QVariant TIntervalTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount) return {};
  if (Role == Qt::DisplayRole) return QString::fromUtf8(Headings[Section].Text);
  if (Role == Qt::ToolTipRole) return QString::fromUtf8(Headings[Section].Tip);
  if (Role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

// Reorders without a reset, so the current row and the selection stay on their intervals. The view
// holds these as persistent indexes, which name row positions; each is translated to its index in
// FRows before the sort and back to a position after it.
void TIntervalTableModel::sort(int Column, Qt::SortOrder Order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int32_t> shown;
  shown.reserve(static_cast<size_t>(before.size()));
  // Must be read before ApplySort, which overwrites FOrder.
  for (const QModelIndex& index : before) shown.push_back(FOrder[static_cast<size_t>(index.row())]);
  // No column (a header without a sort indicator) is the order of the starts.
  FSortColumn = Column >= 0 && Column < ColumnCount ? Column : Start;
  FSortOrder = Column >= 0 ? Order : Qt::AscendingOrder;
  ApplySort();
  // The inverse of FOrder: for an order of 2, 0, 1 it holds 1, 2, 0, so interval 2 is found in row
  // 0.
  std::vector<int32_t> rowOf(FOrder.size());
  for (size_t i = 0; i < FOrder.size(); ++i) rowOf[static_cast<size_t>(FOrder[i])] = static_cast<int32_t>(i);
  QModelIndexList after;
  for (qsizetype i = 0; i < before.size(); ++i)
    after << index(rowOf[static_cast<size_t>(shown[static_cast<size_t>(i)])], before[i].column());
  // The indexes must be moved before layoutChanged, after which the view uses them again.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TIntervalTableModel::ApplySort() {
  FOrder.resize(FRows.size());
  // Start order is the plain sequence 0, 1, 2 and so on, because SetRows receives the rows in that
  // order; the ascending sort by start is then already done.
  std::iota(FOrder.begin(), FOrder.end(), 0);
  if (FSortColumn == Start && FSortOrder == Qt::AscendingOrder) return;
  // Keys beside their rows, so the sort reads them in place; an undefined cell (and a NaN, which
  // would break the sort's order) sorts as the infinity on the far side, ties by the start.
  const bool ascending = FSortOrder == Qt::AscendingOrder;
  const double last = ascending ? INFINITY : -INFINITY;
  struct TKey {
    double Value;
    int32_t Row;
  };
  // Sorting values 4, undefined and 2 upwards gives keys 4, infinity and 2, and so an FOrder of 2,
  // 0, 1. Downwards the undefined one becomes minus infinity and is last again.
  std::vector<TKey> keys(FRows.size());
  for (size_t i = 0; i < FRows.size(); ++i) {
    const double value = Value(FRows[i], FSortColumn).value_or(last);
    keys[i] = {std::isnan(value) ? last : value, static_cast<int32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [ascending](const TKey& a, const TKey& b) {
    if (a.Value != b.Value) return ascending ? a.Value < b.Value : b.Value < a.Value;
    // std::sort does not keep equal elements in place, so the row index decides ties in both
    // directions.
    return a.Row < b.Row;
  });
  for (size_t i = 0; i < keys.size(); ++i) FOrder[i] = keys[i].Row;
}

const TKeyBinding<TIntervalTable> TIntervalTable::FTableKeys[] = {
    {VK_RETURN, ssNone, [](TIntervalTable& T) { return T.ChooseCurrent(); },
     "the graph cursor to the start of the interval of the current row"},
};

std::span<const TKeyBinding<TIntervalTable>> TIntervalTable::TableKeys() { return FTableKeys; }

QString TIntervalTable::MouseHelp() {
  return QStringLiteral(
      "Clicking an interval's start, or double-clicking its row, moves the graph cursor there; clicking a "
      "heading sorts by its column, again the other way");
}

TIntervalTable::TIntervalTable(QWidget* Owner) : QTableView(Owner) {
  setObjectName(QStringLiteral("Intervals"));
  // The model comes first: the header has no sections to sort or size until it is set.
  setModel(&FModel);
  setSortingEnabled(true);
  // Enabling sorting sorts at once by the header's current indicator; this then sets the order to
  // the starts, ascending.
  sortByColumn(TIntervalTableModel::Start, Qt::AscendingOrder);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setMouseTracking(true);
  verticalHeader()->hide();
  // Rows of one height: the view then never measures them.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < TIntervalTableModel::ColumnCount; ++c)
    horizontalHeader()->resizeSection(c, horizontalHeader()->sectionSizeHint(c));
  // With no rows, this makes room for the headings and the undefined text until a file is shown.
  FitColumns({});
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& Index) {
    if (Index.column() == TIntervalTableModel::Start) emit FrameClick(FModel.RowAt(Index.row()).Start);
  });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& Index) {
    // The start column is left out because the single click has already sent its frame.
    if (Index.column() != TIntervalTableModel::Start) emit FrameClick(FModel.RowAt(Index.row()).Start);
  });
}

void TIntervalTable::ShowRange(const std::vector<TFrameInfo>& Frames, uint64_t Revision, int32_t First,
                               int32_t Last, double Fps) {
  // The revision alone tells whether the frames changed: the caller must pass a new one with new
  // frames, or the old intervals stay in use.
  const bool newFile = Revision != FRevision;
  if (newFile) {
    FFileRows = KeyframeIntervals(Frames, 0, static_cast<int32_t>(Frames.size()) - 1);
    FRevision = Revision;
  }
  const TShown shown{First, Last, Fps};
  // Leaving early matters because SetRows resets the model, and a reset clears the current row and
  // the selection.
  if (!newFile && FShown && *FShown == shown) return;
  // Seconds and kbps depend on the rate, so a new rate can need wider columns even for the same
  // file.
  const bool newRate = !FShown || !(FShown->Fps == Fps);
  FShown = shown;
  const std::span<const TGopRow> rows = IntervalsStartingIn(FFileRows, First, Last);
  // The span points into FFileRows, so the model gets its own copy, which stays valid when the
  // next file replaces those rows.
  FModel.SetRows(std::vector<TGopRow>(rows.begin(), rows.end()), Fps);
  // Wide enough for every range of the file, so the table holds still while a selection is dragged.
  if (newFile || newRate) FitColumns(FFileRows);
}

bool TIntervalTable::ChooseCurrent() {
  const QModelIndex current = currentIndex();
  // There is no current row in an empty table or just after a reset.
  if (!current.isValid()) return false;
  emit FrameClick(FModel.RowAt(current.row()).Start);
  return true;
}

// Each column as wide as its heading or its widest figure; columns only widen.
void TIntervalTable::FitColumns(std::span<const TGopRow> Rows) {
  const QFontMetrics metrics(font());
  QFont underlined = font();
  underlined.setUnderline(true);
  // Starts are drawn underlined, as the model's font role asks, so they are measured in that font.
  const QFontMetrics startMetrics(underlined);
  QHeaderView& header = *horizontalHeader();
  for (int c = 0; c < TIntervalTableModel::ColumnCount; ++c) {
    const QString widest = FModel.WidestText(Rows, c);
    const int text =
        (c == TIntervalTableModel::Start ? startMetrics : metrics).horizontalAdvance(widest) + 12;
    const int width = std::max(text, header.sectionSizeHint(c));
    // The width only ever grows, which also keeps a column the user has dragged wider.
    if (width > header.sectionSize(c)) header.resizeSection(c, width);
  }
}

void TIntervalTable::keyPressEvent(QKeyEvent* Event) {
  bool used = false;
  Guard([&] {
    uint16_t key = VirtualKeyOf(*Event);
    // RunKey can alter key, so the event counts as used only if a binding ran and left key at
    // zero. Everything else goes to QTableView, which keeps the arrow and page keys working.
    used = RunKey(TableKeys(), *this, key, ShiftStateOf(*Event)) && key == 0;
  });
  if (used)
    Event->accept();
  else
    QTableView::keyPressEvent(Event);
}

void TIntervalTable::mouseMoveEvent(QMouseEvent* Event) {
  // Moves arrive without a pressed button because the constructor turns mouse tracking on. Below
  // the last row indexAt gives an invalid index with column -1, so the normal cursor returns
  // there.
  QTableView::mouseMoveEvent(Event);
  Guard([&] {
    // A start is a link: the hand shows over it.
    if (indexAt(Event->position().toPoint()).column() == TIntervalTableModel::Start)
      viewport()->setCursor(Qt::PointingHandCursor);
    else
      viewport()->unsetCursor();
  });
}
