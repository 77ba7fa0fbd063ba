#pragma once
// The keyframe intervals of the Statistics window's range as a table: one row per interval of
// KeyframeIntervals (the rows --gops writes), sortable by any column on its numbers, each
// start a link that moves the graph cursor. The model formats only the rows on screen, so a
// table of tens of thousands of intervals costs their computation and a sort, no widgets.

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/KeyTable.h"
#include "stats/GopTable.h"

class TIntervalTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn {
    Start,
    Frames,
    Seconds,
    Bytes,
    Bitrate,
    CountI,
    CountP,
    CountB,
    Quant,
    QuantI,
    QuantP,
    QuantB
  };
  static constexpr int ColumnCount = QuantB + 1;

  explicit TIntervalTableModel(QObject* Owner = nullptr);

  // New rows (in the order of their starts) at a frame rate; the sort in force applies to them.
  void SetRows(std::vector<TGopRow> Rows, double Fps);
  // The interval shown in a row, after the sort.
  const TGopRow& RowAt(int Row) const { return FRows[static_cast<size_t>(FOrder[static_cast<size_t>(Row)])]; }
  // A cell's number; none where it is undefined (no frame rate, no frame of the class).
  std::optional<double> Value(const TGopRow& Row, int Column) const;
  // The text of the widest figure of a column over Rows at the rate in use, for its width.
  QString WidestText(std::span<const TGopRow> Rows, int Column) const;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  // Sorts on the numbers, ties (and undefined cells, last either way) in the order of the starts.
  void sort(int Column, Qt::SortOrder Order) override;

private:
  QString Text(const TGopRow& Row, int Column) const;
  void ApplySort();

  std::vector<TGopRow> FRows;
  std::vector<int32_t> FOrder;  // the rows shown, as indices into FRows
  double FFps = 0;
  int FSortColumn = Start;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

class TIntervalTable : public QTableView {
  Q_OBJECT
public:
  explicit TIntervalTable(QWidget* Owner = nullptr);

  TIntervalTableModel& Intervals() { return FModel; }
  // The intervals that start in First ... Last (none when Last < First) of Frames at revision
  // Revision (TGraphModel::Revision), at a frame rate. The file's intervals are computed once
  // per revision and a range's rows taken from them; the same range, frames and rate again
  // change nothing, so the scroll and the row chosen stay.
  void ShowRange(const std::vector<TFrameInfo>& Frames, uint64_t Revision, int32_t First, int32_t Last,
                 double Fps);
  // The table's keys, for the handler and Help > Keys.
  static std::span<const TKeyBinding<TIntervalTable>> TableKeys();
  // What the mouse does, for Help > Keys.
  static QString MouseHelp();

signals:
  // The start of an interval the user chose.
  void FrameClick(int32_t Frame);

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

private:
  // Emits the start of the current row; false when there is none.
  bool ChooseCurrent();
  // Widens the columns to the widest figures of Rows; columns never narrow.
  void FitColumns(std::span<const TGopRow> Rows);

  TIntervalTableModel FModel;
  std::vector<TGopRow> FFileRows;  // every interval of the file, at FRevision
  uint64_t FRevision = 0;
  // What the rows shown are of.
  struct TShown {
    int32_t First, Last;
    double Fps;
    bool operator==(const TShown&) const = default;
  };
  std::optional<TShown> FShown;
  static const TKeyBinding<TIntervalTable> FTableKeys[];
};
