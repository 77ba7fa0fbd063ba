#pragma once
// The graph window's controls for further series, shown only while there is one: which series
// is compared with the first, its offset (its frame k at frame k + offset), the view (overlay,
// difference, ratio) and the aggregation of the bars, and which series the buffer view follows
// while a rate cap is in use; and a status panel with every series' figures at the cursor, and
// the selection's ratio where there is one.

#include <QObject>
#include <QString>
#include <cstdint>

class QBoxLayout;
class QComboBox;
class QLabel;
class QSpinBox;
class QWidget;
class TGraphModel;

class TSeriesBar : public QObject {
  Q_OBJECT
public:
  TSeriesBar(TGraphModel& Model, QBoxLayout& ToolBar, QBoxLayout& StatusBar, QWidget* Owner);

  QComboBox* SeriesBox() const { return FSeries; }
  QSpinBox* OffsetBox() const { return FOffset; }
  QComboBox* ViewBox() const { return FView; }
  QComboBox* AggregationBox() const { return FAggregation; }
  QComboBox* BufferBox() const { return FBuffer; }
  QLabel* StatusPanel() const { return FStatus; }

  // The status panel's text: each further series' type and size at Frame, and how it differs
  // from the first series' frame; then the selection's bytes of each against the first.
  static QString StatusText(const TGraphModel& Model, int32_t Frame);

private:
  void SeriesChanged();
  void ShowStatus();
  void Apply();

  TGraphModel& FModel;
  QWidget* FBar = nullptr;
  QComboBox* FSeries = nullptr;
  QSpinBox* FOffset = nullptr;
  QComboBox* FView = nullptr;
  QComboBox* FAggregation = nullptr;
  QLabel* FBufferLabel = nullptr;
  QComboBox* FBuffer = nullptr;
  QLabel* FStatus = nullptr;
  bool FUpdating = false;
};
