// The Statistics window's rows of a log's kept columns: what a user reads them for. The mean
// of each decimal column per frame class (x264's aq, x265's q-aq, q-noVbv and q-Rceq), beside
// the quantizer's in the class table, and how many frames the rate cap moved off q-noVbv; the
// scene cuts and the first of them; how far ahead of its display a frame was coded; each
// reference's share of the blocks that named one.

#include <QLabel>

#include "graph/FigureText.h"
#include "graph/GraphModel.h"
#include "graph/StatisticsForm.h"
#include "stats/KeptFigures.h"

namespace {

using FigureText::Fixed;
using FigureText::Undefined;
using FigureText::Whole;

QString ClassMeans(const TKeptFigure& Figure) {
  QStringList means;
  for (int k = 0; k < FrameClassCount; ++k)
    if (const std::optional<double> mean = Figure.Mean(static_cast<TFrameClass>(k)))
      means << QStringLiteral("%1 %2").arg(QLatin1String(FrameClassName(static_cast<TFrameClass>(k))),
                                           Fixed(mean, 2));
  if (means.isEmpty()) return Undefined;
  QString text = QStringLiteral("mean ") + means.join(QStringLiteral(", "));
  if (Figure.Column->Key() == "q-noVbv")
    text += Figure.Moved
                ? QStringLiteral("; the rate cap moved the quantizer of %1 frames").arg(Whole(Figure.Moved))
                : QStringLiteral("; no quantizer moved by a rate cap");
  return text;
}

QString ReferenceShares(const TKeptFigure& Figure) {
  int64_t total = 0;
  for (const int64_t sum : Figure.CountSums) total += sum;
  // x264's quick first pass counts none.
  if (total == 0) return Figure.CountSums.empty() ? Undefined : QStringLiteral("no blocks counted");
  QStringList shares;
  for (size_t i = 0; i < Figure.CountSums.size(); ++i)
    shares << QStringLiteral("%1: %2").arg(i).arg(
        Fixed(100.0 * static_cast<double>(Figure.CountSums[i]) / static_cast<double>(total), 1,
              QStringLiteral(" %")));
  return shares.join(QStringLiteral(", ")) + QStringLiteral(" of %1 blocks").arg(Whole(total));
}

}  // namespace

void TStatisticsForm::RefreshKept(const TRangeStats& Range) {
  const TStatsLayout* layout = FModel ? &FModel->Layout() : nullptr;
  const std::vector<TKeptFigure> figures =
      layout && Range.Frames ? KeptFigures(*layout, FModel->Frames(), Range.First, Range.Last)
                             : std::vector<TKeptFigure>();
  bool any = false;
  for (const auto& [key, label] : FKeptNames) {
    const TKeptColumn* column = layout ? layout->KeptColumn(key.toStdString()) : nullptr;
    label->setVisible(column != nullptr);
    ValueLabel(KeptPrefix + key)->setVisible(column != nullptr);
    any = any || column;
    if (!column) continue;
    const auto figure = std::find_if(figures.begin(), figures.end(),
                                     [&](const TKeptFigure& f) { return f.Column == column; });
    const QString name = KeptPrefix + key;
    if (figure == figures.end()) {
      SetValue(name, Undefined);
    } else if (column->Kind() == TKeptKind::Hundredths) {
      SetValue(name, ClassMeans(*figure));
    } else if (column->Kind() == TKeptKind::Flag) {
      if (figure->Set)
        SetFrameLink(name,
                     figure->Set == 1
                         ? QStringLiteral("1 scene cut, at frame ")
                         : QStringLiteral("%1 scene cuts, the first at frame ").arg(Whole(figure->Set)),
                     figure->FirstSet, {});
      else
        SetValue(name, QStringLiteral("no scene cut"));
    } else if (column->Kind() == TKeptKind::Order) {
      if (figure->MostAhead && *figure->MostAhead > 0)
        SetFrameLink(name,
                     QStringLiteral("coded up to %1 frames ahead of its display, frame ")
                         .arg(Whole(*figure->MostAhead)),
                     figure->MostAheadFrame, {});
      else
        SetValue(name, QStringLiteral("coded in display order"));
    } else {
      SetValue(name, ReferenceShares(*figure));
    }
  }
  FKeptHeading->setVisible(any);
}
