#pragma once
// The Statistics window: what the selection holds (or the whole file when nothing is
// selected): frames, the frame rate and where it comes from, duration, bytes, average and peak
// bitrate, largest and smallest frame, the figures of each frame class, the keyframe intervals
// (their figures and a table of them) and the block mix. Numbers use the separators of the user's locale; a
// frame number is a link that moves the graph cursor.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>

#include "stats/RangeReport.h"
#include "stats/RangeStats.h"
#include "stats/SeriesCompare.h"

class QLabel;
class TGraphModel;
class TIntervalTable;
class TSettingsStore;

class TStatisticsForm : public QWidget {
  Q_OBJECT
public:
  explicit TStatisticsForm(QWidget* Owner = nullptr);
  ~TStatisticsForm() override;

  // The graph's model, which the window follows from now on: its frames once a load has
  // finished, its selection (end exclusive, either order; an empty one stands for the whole
  // file) and its frame rate, which durations and bitrates are given at.
  void SetModel(const TGraphModel* Model);
  double FrameRate() const;
  // Where that rate comes from.
  TRateSource FrameRateSource() const;

  // The figures shown: those of the range last set, brought up to date.
  const TRangeStats& Stats();
  // The text of a value, by its name ("Frames", "Peak bitrate", "I.Count", "Blocks.Intra",
  // ...), as shown (links as their plain text).
  QString ValueText(const QString& Name) const;
  // The label that shows a value, for clicks in tests.
  QLabel* ValueLabel(const QString& Name) const;
  // The table of the range's keyframe intervals.
  TIntervalTable& Intervals() const { return *FIntervals; }

  // Whether the window has been shown in this run: only then has it bounds to keep.
  bool WasShown() const { return FWasShown; }
  void SaveSettings(TSettingsStore& Store);
  void LoadSettings(TSettingsStore& Store);

signals:
  // The frame number of a link the user clicked.
  void FrameClick(int32_t Frame);
  // Shown or hidden by the program.
  void Shown(QObject* Sender);
  void Hidden(QObject* Sender);

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void AddValue(const QString& Name, int Row, int Column, bool Link = false);
  void SetValue(const QString& Name, const QString& Text);
  void SetFrameLink(const QString& Name, const QString& Before, int32_t Frame, const QString& After);
  // Queries the range and sets every label; only while the window is shown.
  void Refresh();

  void RefreshComparison(const TRangeStats& Range);
  QString PredictedFigures(const TFrameSeries& Plan, const TSeriesAlignment& Alignment, int32_t First,
                           int32_t Last) const;
  void ShowVbvRow(bool Shown);
  void RefreshVbv(const TRangeStats& Range);
  void ShowComparisonRows(bool Shown);
  // The log's kept columns: a row for each the file has, hidden for the others.
  int AddKeptRows(int Row);
  void RefreshKept(const TRangeStats& Range);
  // Marks the figures out of date and shows them anew where the window is visible.
  void Changed();

  const TGraphModel* FModel = nullptr;
  bool FWasShown = false;
  bool FStale = true;        // the figures are to be queried again
  bool FLabelsStale = true;  // the labels are to be set again
  TRangeStats FStats;
  std::map<QString, QLabel*> FValues;
  QLabel* FVbvName = nullptr;
  // The keys of the rows, and the prefix of their values' names ("Kept:aq").
  static constexpr const char* KeptKeys[] = {"out", "aq", "q-aq", "q-noVbv", "q-Rceq", "sc", "ref"};
  static inline const QString KeptPrefix = QStringLiteral("Kept:");
  QLabel* FKeptHeading = nullptr;
  std::map<QString, QLabel*> FKeptNames;
  TIntervalTable* FIntervals = nullptr;
  int FCompareFirstRow = 0;
  int FCompareLastRow = -1;
};
