/*
 * Lays out one grid of captioned figures and refills it from a graph model. AddValue makes each
 * value label and files it in FValues under a string name, which SetValue and ValueLabel look up
 * later, so a label has to exist before its name is used. Model signals lead to Changed, which
 * marks the figures and the labels stale separately and calls Refresh. Refresh leaves a hidden
 * window alone, and showEvent calls it again to catch up. Stats answers from a cached range query,
 * so it can be asked while the window is hidden.
 */
#include "graph/StatisticsForm.h"

#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QShowEvent>
#include <algorithm>
#include <optional>
#include <string_view>

#include "graph/FigureText.h"
#include "graph/GraphModel.h"
#include "graph/IntervalTable.h"
#include "platform/Application.h"
#include "platform/WindowPlacement.h"
#include "platform/WindowSettings.h"

namespace {

// The second half of the class value names, as in "I.Count". The order has to match the table
// headings after "Class", and Refresh spells the same words again, so a renamed entry must be
// changed there too.
const char* const ClassColumns[] = {"Count", "Share", "Mean", "Min", "Max", "Quant"};
// Each text is both the caption of a row and, after "Compare.", the name of its value.
// RefreshComparison repeats these names literally, and one that no longer matches makes the lookup
// in SetValue throw.
const char* const CompareValues[] = {"Series",         "Frames compared", "Bytes",
                                     "Difference",     "Ratio",           "Second ratio",
                                     "Classes differ", "Keyframes moved", "Quantizer difference",
                                     "Every series",   "Predicted pass"};
using FigureText::Fixed;
using FigureText::Undefined;
using FigureText::Whole;

// Takes a fraction, not a percentage: 0.25 is handed to Fixed as 25. A share that is not known
// stays undefined instead of reading as zero.
QString Percent(const std::optional<double>& Share) {
  return Share ? Fixed(*Share * 100, 1, QStringLiteral(" %")) : Undefined;
}

// Serves as the caption and as the key in FValues, so both stay the same text.
const QString VbvValue = QStringLiteral("Lowest buffer fill");

// The text is escaped because the label is rich text and would otherwise read it as tags.
QLabel* Heading(const QString& Text) {
  auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(Text.toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  return label;
}

}  // namespace

// Builds every row once, with row as the running position; later updates only change texts and
// visibility. Qt::Window keeps it a window of its own even when it has an owner.
TStatisticsForm::TStatisticsForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("StatisticsForm"));
  setWindowTitle(QStringLiteral("Statistics"));
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(14);
  int row = 0;
  grid->addWidget(Heading(QStringLiteral("Range")), row++, 0, 1, 7);
  const char* const rangeValues[] = {"Frames",        "First frame",   "Last frame",      "Frame rate",
                                     "Duration",      "Total bytes",   "Average bitrate", "Peak bitrate",
                                     "Largest frame", "Smallest frame"};
  for (const char* name : rangeValues) {
    grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
    // The values that name a frame carry it as a link.
    const std::string_view text(name);
    // The search is case sensitive: "First frame" and "Largest frame" match, while "Frames" and
    // "Frame rate" do not. "Peak bitrate" is added by hand because its text names the frame where
    // the peak starts.
    AddValue(QString::fromLatin1(name), row++, 1, text.find("frame") != text.npos || text == "Peak bitrate");
  }
  // Shown only where the file states a rate cap.
  FVbvName = new QLabel(VbvValue);
  grid->addWidget(FVbvName, row, 0);
  AddValue(VbvValue, row++, 1, true);
  // Needs the caption and the value label to exist already, since it sets both.
  ShowVbvRow(false);
  grid->addWidget(Heading(QStringLiteral("Frame classes")), row++, 0, 1, 7);
  const char* const headings[] = {"Class",    "Frames",  "Share of bytes", "Mean size",
                                  "Smallest", "Largest", "Mean quantizer"};
  for (int c = 0; c < 7; ++c)
    grid->addWidget(new QLabel(QString::fromLatin1(headings[c])), row, c, c ? Qt::AlignRight : Qt::AlignLeft);
  ++row;
  // One row for each class, the name in column 0 and the six figures in columns 1 to 6. The index
  // is cast to TFrameClass here and in Refresh, so both reach the same label.
  for (int k = 0; k < FrameClassCount; ++k) {
    grid->addWidget(new QLabel(QString::fromLatin1(FrameClassName(static_cast<TFrameClass>(k)))), row, 0);
    for (int c = 0; c < 6; ++c)
      AddValue(QStringLiteral("%1.%2").arg(QLatin1String(FrameClassName(static_cast<TFrameClass>(k))),
                                           QLatin1String(ClassColumns[c])),
               row, c + 1);
    ++row;
  }
  grid->addWidget(Heading(QStringLiteral("Keyframe intervals")), row++, 0, 1, 7);
  for (const char* name : {"Intervals", "Mean interval", "Shortest interval", "Longest interval"}) {
    grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
    AddValue(QString::fromLatin1(name), row++, 1);
  }
  grid->addWidget(Heading(QStringLiteral("Blocks")), row++, 0, 1, 7);
  for (const char* name : {"Intra", "Inter", "Skipped"}) {
    grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
    // The dot in the prefix has an effect: AddValue takes a name with a dot for a number and
    // aligns it right in a single cell.
    AddValue(QStringLiteral("Blocks.") + QLatin1String(name), row++, 1);
  }
  // Returns the next free row, from which the comparison goes on.
  row = AddKeptRows(row);
  // The comparison with further series: shown only while there is one.
  FCompareFirstRow = row;
  grid->addWidget(Heading(QStringLiteral("Comparison")), row++, 0, 1, 7);
  for (const char* name : CompareValues) {
    grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
    AddValue(QStringLiteral("Compare.") + QLatin1String(name), row++, 1);
  }
  // The last row is inclusive, as the loop in ShowComparisonRows expects.
  FCompareLastRow = row - 1;
  ShowComparisonRows(false);
  // The empty row after the last figure takes the spare height, which keeps the figures together
  // at the top.
  grid->setRowStretch(row, 1);
  // The intervals one by one beside the figures, the window's whole height: the part that
  // grows with the window.
  grid->addWidget(Heading(QStringLiteral("Keyframe intervals of the range")), 0, 7);
  FIntervals = new TIntervalTable(this);
  // One signal is passed on as the other, so a click in the table reaches listeners just as a
  // click on a link does.
  connect(FIntervals, &TIntervalTable::FrameClick, this, &TStatisticsForm::FrameClick);
  // Starts under its heading and spans down to the stretching row. It therefore also covers the
  // comparison rows in column 7, which is why ShowComparisonRows has to pass over it.
  grid->addWidget(FIntervals, 1, 7, row, 1);
  grid->setColumnStretch(7, 1);
  // The placement until a stored one applies, as an outer frame: beside the graph's default
  // place, wide and tall enough for its figures and every column of the intervals.
  SetWindowBounds(*this, {300, 140, 1280, 600});
}

TStatisticsForm::~TStatisticsForm() = default;

// Adds a row for every known key, all hidden; RefreshKept shows those whose column the log has. It
// relies on the constructor having installed the grid as the layout.
int TStatisticsForm::AddKeptRows(int Row) {
  auto* grid = static_cast<QGridLayout*>(layout());
  FKeptHeading = Heading(QStringLiteral("Log columns"));
  grid->addWidget(FKeptHeading, Row++, 0, 1, 7);
  FKeptHeading->setVisible(false);
  // Each key as the log writes it, with what it stands for.
  const char* const meanings[] = {"coding order",        "adaptive quantizer", "adaptive quantizer",
                                  "before the rate cap", "rate equation",      "scene cut",
                                  "references"};
  for (size_t k = 0; k < std::size(KeptKeys); ++k) {
    const QString name = QString::fromLatin1(KeptKeys[k]);
    auto* label = new QLabel(QStringLiteral("%1 (%2)").arg(name, QLatin1String(meanings[k])));
    grid->addWidget(label, Row, 0);
    FKeptNames[name] = label;
    // "sc" and "out" are made as links because RefreshKept can give them a frame to go to. The
    // prefix ends in a colon, not a dot, so the other values count as text and get the wide cell.
    AddValue(KeptPrefix + name, Row++, 1, name == QStringLiteral("sc") || name == QStringLiteral("out"));
    label->setVisible(false);
    ValueLabel(KeptPrefix + name)->setVisible(false);
  }
  return Row;
}

// Name must be unique, as a second label under it would replace the first in FValues. Link is
// settled here for good: SetFrameLink writes HTML, which a plain text label would show as it
// stands.
void TStatisticsForm::AddValue(const QString& Name, int Row, int Column, bool Link) {
  auto* label = new QLabel(Undefined, this);
  label->setObjectName(Name);
  if (Link) {
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target is the bare frame number, so it is read back as an integer and sent on; a
    // target that is not a number is ignored.
    connect(label, &QLabel::linkActivated, this, [this](const QString& Link) {
      bool ok = false;
      const int32_t frame = Link.toInt(&ok);
      if (ok) emit FrameClick(frame);
    });
  } else {
    label->setTextFormat(Qt::PlainText);
  }
  auto* grid = static_cast<QGridLayout*>(layout());
  // "Frames" in column 1 is text, left aligned across columns 1 to 6; "I.Count" or "Blocks.Intra"
  // is a number, right aligned in one cell. A link is always given the wide cell.
  const bool number = Column > 1 || Name.contains(QLatin1Char('.'));
  grid->addWidget(label, Row, Column, 1, Link || !number ? 6 : 1,
                  number && !Link ? Qt::AlignRight : Qt::AlignLeft);
  FValues[Name] = label;
}

// The lookup uses at, so an unknown name throws std::out_of_range instead of quietly adding an
// entry without a label.
void TStatisticsForm::SetValue(const QString& Name, const QString& Text) {
  QLabel* label = FValues.at(Name);
  // Setting an unchanged text would still lay the window out again.
  if (label->text() != Text) label->setText(Text);
}

// Builds the text around one link; the label must have been added with Link set. Before and After
// are plain text and are escaped here.
void TStatisticsForm::SetFrameLink(const QString& Name, const QString& Before, int32_t Frame,
                                   const QString& After) {
  // A negative frame means there is none, and the texts around it are dropped as well.
  if (Frame < 0) {
    SetValue(Name, Undefined);
    return;
  }
  // The target uses QString::number because toInt reads it back without locale separators, while
  // the visible number goes through Whole. Passing all four parts in one arg call keeps a "%1"
  // inside a series name from being replaced.
  SetValue(Name,
           QStringLiteral("%1<a href=\"%2\">%3</a>%4")
               .arg(Before.toHtmlEscaped(), QString::number(Frame), Whole(Frame), After.toHtmlEscaped()));
}

// Takes null to follow nothing. The old model is disconnected first, so setting the same model
// twice does not double its signals.
void TStatisticsForm::SetModel(const TGraphModel* Model) {
  if (FModel) disconnect(FModel, nullptr, this, nullptr);
  FModel = Model;
  if (FModel) {
    connect(FModel, &TGraphModel::FramesChanged, this, [this] { Guard([this] { Changed(); }); });
    connect(FModel, &TGraphModel::SelectionChanged, this, [this] { Guard([this] { Changed(); }); });
    connect(FModel, &TGraphModel::FpsChanged, this, [this] { Guard([this] { Changed(); }); });
    connect(FModel, &TGraphModel::SeriesChanged, this, [this] { Guard([this] { Changed(); }); });
    // The model is not owned here and may go first; clearing the pointer makes later calls take
    // their path for no model.
    connect(FModel, &QObject::destroyed, this, [this] { FModel = nullptr; });
  }
  Changed();
}

// 0 stands for no rate; Refresh shows the rate as undefined unless it is above 0.
double TStatisticsForm::FrameRate() const { return FModel ? static_cast<double>(FModel->Fps()) : 0; }

TRateSource TStatisticsForm::FrameRateSource() const {
  return FModel ? FModel->FpsSource() : TRateSource::Settings;
}

// Two flags are needed because Stats clears only FStale. A call to Stats while the window is
// hidden thus leaves the labels marked for the next showing.
void TStatisticsForm::Changed() {
  FStale = FLabelsStale = true;
  Refresh();
}

// Queries at most once per change and returns a reference to the member, whose contents the next
// query after a change overwrites.
const TRangeStats& TStatisticsForm::Stats() {
  if (!FStale) return FStats;
  FStats = TRangeStats{};
  if (!FModel) {
    FStale = false;
    return FStats;
  }
  const TRangeIndex& ranges = FModel->Ranges();
  // Both ends are inclusive and begin as the whole file: 100 frames give 0 and 99, an empty file 0
  // and -1. SelectedFrames may then narrow them.
  int32_t first = 0, last = ranges.FrameCount() - 1;
  FModel->SelectedFrames(first, last);
  FStats = ranges.Query(first, last);
  FStale = false;
  return FStats;
}

// Reads what the label holds now, which in a hidden window can be older than what Stats returns.
QString TStatisticsForm::ValueText(const QString& Name) const {
  const QLabel* label = FValues.at(Name);
  if (label->textFormat() != Qt::RichText) return label->text();
  QString text = label->text();
  // Removes the tags of a link and keeps the number between them.
  text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QLabel* TStatisticsForm::ValueLabel(const QString& Name) const { return FValues.at(Name); }

void TStatisticsForm::Refresh() {
  // A hidden window costs nothing: it catches up when shown.
  if (!isVisible() || !FLabelsStale) return;
  FLabelsStale = false;
  const TRangeStats& s = Stats();
  const double fps = FrameRate();
  SetValue(QStringLiteral("Frames"), Whole(s.Frames));
  // An empty range passes -1, which SetFrameLink turns into the undefined text.
  SetFrameLink(QStringLiteral("First frame"), {}, s.Frames ? s.First : -1, {});
  SetFrameLink(QStringLiteral("Last frame"), {}, s.Frames ? s.Last : -1, {});
  // Where the rate comes from, so that a log that states none does not pass for one that does.
  SetValue(QStringLiteral("Frame rate"),
           Fixed(fps > 0 ? std::optional<double>(fps) : std::nullopt, 3, QStringLiteral(" fps")) +
               QStringLiteral(" (%1)").arg(QLatin1String(RateSourceText(FrameRateSource()))));
  SetValue(QStringLiteral("Duration"), Fixed(DurationSeconds(s, fps), 3, QStringLiteral(" s")));
  SetValue(QStringLiteral("Total bytes"), Whole(s.TotalBytes));
  SetValue(QStringLiteral("Average bitrate"), Fixed(AverageKbps(s, fps), 2, QStringLiteral(" kbps")));
  const std::optional<double> peak = PeakKbps(s, fps);
  if (peak)
    SetFrameLink(QStringLiteral("Peak bitrate"), Fixed(peak, 2, QStringLiteral(" kbps from frame ")),
                 s.PeakStart, {});
  else
    SetValue(QStringLiteral("Peak bitrate"), Undefined);
  // Only the frame number decides here: were LargestFrame negative, the size before it would not
  // be shown either.
  SetFrameLink(QStringLiteral("Largest frame"), Whole(s.LargestSize) + QStringLiteral(" bytes, frame "),
               s.LargestFrame, {});
  SetFrameLink(QStringLiteral("Smallest frame"), Whole(s.SmallestSize) + QStringLiteral(" bytes, frame "),
               s.SmallestFrame, {});
  for (int k = 0; k < FrameClassCount; ++k) {
    const TClassStats& c = s.Classes[k];
    const QString prefix = QLatin1String(FrameClassName(static_cast<TFrameClass>(k))) + QLatin1Char('.');
    SetValue(prefix + QLatin1String("Count"), Whole(c.Count));
    SetValue(prefix + QLatin1String("Share"), Percent(ByteShare(s, static_cast<TFrameClass>(k))));
    SetValue(prefix + QLatin1String("Mean"), Fixed(MeanSize(c), 1));
    // A class without frames has no smallest or largest size, so the stored numbers are not shown
    // for it.
    SetValue(prefix + QLatin1String("Min"), c.Count ? Whole(c.MinSize) : Undefined);
    SetValue(prefix + QLatin1String("Max"), c.Count ? Whole(c.MaxSize) : Undefined);
    SetValue(prefix + QLatin1String("Quant"), Fixed(MeanQuant(c), 2));
  }
  SetValue(QStringLiteral("Intervals"), Whole(s.Intervals));
  SetValue(QStringLiteral("Mean interval"), Fixed(MeanInterval(s), 1, QStringLiteral(" frames")));
  SetValue(QStringLiteral("Shortest interval"),
           s.Intervals ? Whole(s.ShortestInterval) + QStringLiteral(" frames") : Undefined);
  SetValue(QStringLiteral("Longest interval"),
           s.Intervals ? Whole(s.LongestInterval) + QStringLiteral(" frames") : Undefined);
  // Static, so the reference to the empty list stays valid after this call.
  static const std::vector<TFrameInfo> noFrames;
  // Without frames the last one is given as -1, before any first frame, so the table gets an empty
  // range.
  FIntervals->ShowRange(FModel ? FModel->Frames() : noFrames, FModel ? FModel->Revision() : 0, s.First,
                        s.Frames ? s.Last : -1, fps);
  // Shares of the counts a file tells would pass for the mix: a log without skipped or inter
  // blocks leaves it undefined.
  const bool mixKnown = FModel && FModel->Layout().HasInterBlocks && FModel->Layout().HasSkippedBlocks;
  const auto blocks = mixKnown ? BlockShares(s) : std::nullopt;
  // The shares are taken by position: intra, inter, skipped.
  SetValue(QStringLiteral("Blocks.Intra"), blocks ? Percent((*blocks)[0]) : Undefined);
  SetValue(QStringLiteral("Blocks.Inter"), blocks ? Percent((*blocks)[1]) : Undefined);
  SetValue(QStringLiteral("Blocks.Skipped"), blocks ? Percent((*blocks)[2]) : Undefined);
  RefreshComparison(s);
  RefreshVbv(s);
  RefreshKept(s);
}

void TStatisticsForm::ShowVbvRow(bool Shown) {
  FVbvName->setVisible(Shown);
  ValueLabel(VbvValue)->setVisible(Shown);
}

// The lowest fill after a frame's bits left the buffer, over the range, of the series the
// buffer follows (named when it is not the first).
void TStatisticsForm::RefreshVbv(const TRangeStats& Range) {
  const TVbvTrace* trace = FModel ? FModel->VbvTrace() : nullptr;
  // The row depends on the trace alone: with a trace but no lowest fill it stays visible and reads
  // undefined.
  ShowVbvRow(trace != nullptr);
  const std::optional<TLowestFill> lowest =
      trace && Range.Frames ? FModel->VbvLowest(Range.First, Range.Last) : std::nullopt;
  // Series 0 is the first and goes unnamed; a later one has its name added in brackets after the
  // frame.
  const int32_t followed = trace ? FModel->VbvSeries() : 0;
  const QString of =
      followed > 0 ? QStringLiteral(" (%1)").arg(QString::fromStdString(FModel->Series(followed).Name()))
                   : QString();
  if (lowest)
    SetFrameLink(VbvValue, Fixed(lowest->Kbits, 1, QStringLiteral(" kbits after frame ")), lowest->Frame, of);
  else
    SetValue(VbvValue, Undefined);
}

// Goes by grid position, so it reaches captions and values alike. The interval table spans these
// rows too and would vanish with them but for the test against FIntervals.
void TStatisticsForm::ShowComparisonRows(bool Shown) {
  auto* grid = static_cast<QGridLayout*>(layout());
  for (int row = FCompareFirstRow; row <= FCompareLastRow; ++row)
    for (int column = 0; column < grid->columnCount(); ++column)
      if (QLayoutItem* item = grid->itemAtPosition(row, column);
          item && item->widget() && item->widget() != FIntervals)
        item->widget()->setVisible(Shown);
}

// The compared series against the first over the range shown, and the bytes of every series.
void TStatisticsForm::RefreshComparison(const TRangeStats& Range) {
  const bool shown = FModel && FModel->SeriesCount() > 1;
  ShowComparisonRows(shown);
  // Hidden rows keep their old texts, which are written anew once there is a second series again.
  if (!shown) return;
  const int32_t index = FModel->ComparedSeries();
  const TFrameSeries& b = FModel->Series(index);
  const TSeriesAlignment alignment = FModel->Alignment(index);
  // An empty range becomes 0 to -1, so the inclusive bounds hold no frame.
  const int32_t first = Range.Frames ? Range.First : 0, last = Range.Frames ? Range.Last : -1;
  // The first series is A and the compared one B. With 1000 bytes in A and 900 in B, the
  // difference below is -100 and the ratio 0.9.
  const TSeriesComparison c = CompareSeries(FModel->Series(0), b, alignment, FrameRate(), first, last);
  const auto name = [&](int32_t i) { return QString::fromStdString(FModel->Series(i).Name()); };
  SetValue(QStringLiteral("Compare.Series"),
           QStringLiteral("%1 against %2 (offset %3)").arg(name(index), name(0), Whole(alignment.Offset)));
  SetValue(
      QStringLiteral("Compare.Frames compared"),
      QStringLiteral("%1 of %2 (%3 frames, %4 frames)")
          .arg(Whole(c.Frames), Whole(Range.Frames), Whole(FModel->FrameCount()), Whole(b.FrameCount())));
  SetValue(QStringLiteral("Compare.Bytes"),
           c.Frames ? Whole(c.BytesA) + QStringLiteral(" and ") + Whole(c.BytesB) : Undefined);
  SetValue(QStringLiteral("Compare.Difference"), c.Frames ? Whole(c.BytesB - c.BytesA) : Undefined);
  // Tests the divisor itself, since compared frames could still add up to 0 bytes.
  SetValue(
      QStringLiteral("Compare.Ratio"),
      c.BytesA > 0
          ? Fixed(std::optional<double>(static_cast<double>(c.BytesB) / static_cast<double>(c.BytesA)), 3)
          : Undefined);
  SetValue(QStringLiteral("Compare.Second ratio"),
           c.MedianSecondRatio ? QStringLiteral("%1 / %2 / %3 (least / median / most of %4 seconds)")
                                     .arg(Fixed(c.MinSecondRatio, 3), Fixed(c.MedianSecondRatio, 3),
                                          Fixed(c.MaxSecondRatio, 3), Whole(c.Seconds))
                               : Undefined);
  SetValue(QStringLiteral("Compare.Classes differ"), Whole(c.ClassesDiffer));
  SetValue(QStringLiteral("Compare.Keyframes moved"), Whole(c.KeyframesMoved));
  SetValue(QStringLiteral("Compare.Quantizer difference"),
           c.MeanQuantDiff
               ? QStringLiteral("%1 (%2 ... %3)")
                     .arg(Fixed(c.MeanQuantDiff, 2), Fixed(c.MinQuantDiff, 2), Fixed(c.MaxQuantDiff, 2))
               : Undefined);
  QStringList every;
  for (int32_t i = 0; i < FModel->SeriesCount(); ++i) {
    const TSeriesAlignment a = FModel->Alignment(i);
    int64_t frames = 0;
    // The first series' total is already in the range. The others are summed to an exclusive end,
    // so frames 10 to 19 are asked for as 10 and 20; widening before adding 1 keeps the largest
    // frame number from overflowing.
    const int64_t bytes =
        i == 0 ? Range.TotalBytes : AlignedSum(FModel->Series(i), a, first, int64_t{last} + 1, frames);
    every << QStringLiteral("%1 %2").arg(name(i), Whole(bytes));
  }
  SetValue(QStringLiteral("Compare.Every series"), every.join(QStringLiteral(", ")));
  // Only a series whose source is a plan has these figures.
  SetValue(QStringLiteral("Compare.Predicted pass"),
           b.Source() == TSeriesSource::Plan ? PredictedFigures(b, alignment, first, last) : Undefined);
}

// A predicted pass's own figures over the selection's frames: its mean and peak one-second
// bitrate and its mean quantizer per class, beside the first pass's above.
QString TStatisticsForm::PredictedFigures(const TFrameSeries& Plan, const TSeriesAlignment& Alignment,
                                          int32_t First, int32_t Last) const {
  const double fps = FrameRate();
  // Range frames are in the first series' numbering, so the offset is taken off to get the plan's
  // own: with offset 5, frame 20 is frame 15 of the plan.
  const TSeriesFigures f =
      SeriesFigures(Plan, First - Alignment.Offset, Last - Alignment.Offset, TRangeIndex::WindowForRate(fps));
  if (!f.Frames) return Undefined;
  QStringList quant;
  for (const TFrameClass c : {TFrameClass::I, TFrameClass::P, TFrameClass::B}) {
    const size_t k = static_cast<size_t>(c);
    // The count is tested before dividing, so a class without frames reads undefined.
    quant << QStringLiteral("%1 %2").arg(
        QString::fromUtf8(FrameClassName(c)),
        Fixed(f.Count[k] ? std::optional<double>(f.QuantSum[k] / f.Count[k]) : std::nullopt, 2));
  }
  // Adding the offset turns the peak's start back into the first series' numbering. It is plain
  // digits, as this value's label is not a link.
  return QStringLiteral("%1 bytes, mean %2, peak %3 from frame %4; quantizer %5")
      .arg(Whole(f.Bytes), Fixed(Kbps(f.Bytes, f.Frames, fps), 2, QStringLiteral(" kbps")),
           Fixed(Kbps(f.PeakBytes, f.PeakFrames, fps), 2, QStringLiteral(" kbps")),
           QString::number(f.PeakStart + Alignment.Offset), quant.join(QStringLiteral(", ")));
}

// The widget already counts as visible here, so Refresh gets past its test. A spontaneous event
// comes from the window system, such as restoring a minimized window, and is not announced as
// Shown.
void TStatisticsForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FWasShown = true;
  Guard([this] { Refresh(); });
  if (!Event->spontaneous()) emit Shown(this);
}

// Announces only hiding by the program; minimizing the window is spontaneous and sends nothing.
void TStatisticsForm::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  if (!Event->spontaneous()) emit Hidden(this);
}

// Writes the present bounds without asking whether the window was ever shown; a caller can test
// WasShown first.
void TStatisticsForm::SaveSettings(TSettingsStore& Store) {
  WriteBounds(Store, Settings::StatisticsBounds, *this);
}

// Reads the same key that SaveSettings writes, replacing the placement set in the constructor.
void TStatisticsForm::LoadSettings(TSettingsStore& Store) {
  ReadBounds(Store, Settings::StatisticsBounds, *this);
}
