// The controls and the status panel of further series.

#include "graph/SeriesBar.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QWidget>

#include "graph/GraphModel.h"
#include "platform/Application.h"

namespace {

QString SeriesName(const TGraphModel& Model, int32_t Index) {
  return QString::fromStdString(Model.Series(Index).Name());
}

// Without a positive A there is no ratio, and a dash stands in its place. B = 1200 against A =
// 1000 gives 1.20 with the times sign, in the locale's number format.
QString RatioText(int64_t B, int64_t A) {
  if (A <= 0) return QStringLiteral("\u2014");
  return QLocale().toString(static_cast<double>(B) / static_cast<double>(A), 'f', 2) +
         QStringLiteral("\u00d7");
}

}  // namespace

TSeriesBar::TSeriesBar(TGraphModel& Model, QBoxLayout& ToolBar, QBoxLayout& StatusBar, QWidget* Owner)
    : QObject(Owner), FModel(Model) {
  FBar = new QWidget(Owner);
  FBar->setObjectName(QStringLiteral("SeriesBar"));
  auto* layout = new QHBoxLayout(FBar);
  layout->setContentsMargins(6, 0, 0, 0);
  layout->setSpacing(4);
  FSeries = new QComboBox(FBar);
  FSeries->setObjectName(QStringLiteral("SeriesBox"));
  FOffset = new QSpinBox(FBar);
  FOffset->setObjectName(QStringLiteral("OffsetBox"));
  FOffset->setRange(-99999999, 99999999);
  FOffset->setToolTip(QStringLiteral("The compared series' frame k stands at frame k + offset"));
  FView = new QComboBox(FBar);
  FView->setObjectName(QStringLiteral("ViewBox"));
  // The items' order is a contract: Apply casts the index to TSeriesView and SeriesChanged casts
  // it back, so a new view needs the same place in both lists. The aggregation box depends on
  // TAggregation in the same way.
  FView->addItems({QStringLiteral("Overlay"), QStringLiteral("Difference (B \u2212 A)"),
                   QStringLiteral("Ratio (B / A)"), QStringLiteral("Quantizer change (B \u2212 A)")});
  FAggregation = new QComboBox(FBar);
  FAggregation->setObjectName(QStringLiteral("AggregationBox"));
  FAggregation->addItems(
      {QStringLiteral("Per frame"), QStringLiteral("Per second"), QStringLiteral("Per keyframe interval")});
  FBuffer = new QComboBox(FBar);
  FBuffer->setObjectName(QStringLiteral("BufferBox"));
  // As wide as the longest name, also in a bar too narrow for all its boxes, so that the series
  // it names can be told apart.
  FBuffer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FBuffer->setSizePolicy(QSizePolicy::Fixed, FBuffer->sizePolicy().verticalPolicy());
  FBuffer->setToolTip(
      QStringLiteral("The series whose decoder buffer the plot, the status bar and the "
                     "Statistics window show"));
  auto* compare = new QLabel(QStringLiteral("Compare:"), FBar);
  auto* offset = new QLabel(QStringLiteral("Offset:"), FBar);
  offset->setBuddy(FOffset);
  FBufferLabel = new QLabel(QStringLiteral("Buffer of:"), FBar);
  FBufferLabel->setBuddy(FBuffer);
  // The buffer's choice first: a window too narrow for the bar cuts off its right end, and the
  // buffer's series is told nowhere else.
  for (QWidget* widget :
       {static_cast<QWidget*>(FBufferLabel), static_cast<QWidget*>(FBuffer), static_cast<QWidget*>(compare),
        static_cast<QWidget*>(FSeries), static_cast<QWidget*>(offset), static_cast<QWidget*>(FOffset),
        static_cast<QWidget*>(FView), static_cast<QWidget*>(FAggregation)})
    layout->addWidget(widget);
  for (QWidget* widget :
       {static_cast<QWidget*>(FSeries), static_cast<QWidget*>(FOffset), static_cast<QWidget*>(FView),
        static_cast<QWidget*>(FAggregation), static_cast<QWidget*>(FBuffer)}) {
    widget->setFixedHeight(21);
    // Focus comes by click alone, so the Tab key passes these boxes by.
    widget->setFocusPolicy(Qt::ClickFocus);
  }
  // Its width never sets the window's least width: showing it must not widen the window.
  FBar->setMinimumWidth(1);
  // Before the tool bar's closing spacer.
  ToolBar.insertWidget(std::max(0, ToolBar.count() - 1), FBar);
  FStatus = new QLabel(Owner);
  FStatus->setObjectName(QStringLiteral("SeriesPanel"));
  // The text contains series names; as plain text, characters in them that look like markup are
  // shown as they are.
  FStatus->setTextFormat(Qt::PlainText);
  FStatus->setFrameShape(QFrame::Panel);
  FStatus->setFrameShadow(QFrame::Sunken);
  StatusBar.addWidget(FStatus, 1);
  // Both stay hidden until a SeriesChanged or FramesChanged signal of the model runs the update
  // below.
  FBar->hide();
  FStatus->hide();

  // Connected after the boxes are filled, so the index changes caused by filling them do not reach
  // the model.
  connect(FSeries, &QComboBox::currentIndexChanged, this, Guarded([this](int) { Apply(); }));
  connect(FView, &QComboBox::currentIndexChanged, this, Guarded([this](int) { Apply(); }));
  connect(FAggregation, &QComboBox::currentIndexChanged, this, Guarded([this](int) { Apply(); }));
  connect(FBuffer, &QComboBox::currentIndexChanged, this, Guarded([this](int Index) {
            if (!FUpdating) FModel.SetVbvSeries(std::max(0, Index));
          }));
  // The value goes to whichever series is compared at the moment; SeriesChanged puts that series'
  // own offset back into the box.
  connect(FOffset, &QSpinBox::valueChanged, this, Guarded([this](int Value) {
            if (!FUpdating) FModel.SetSeriesOffset(FModel.ComparedSeries(), Value);
          }));
  connect(&FModel, &TGraphModel::SeriesChanged, this, Guarded([this] { SeriesChanged(); }));
  connect(&FModel, &TGraphModel::FramesChanged, this, Guarded([this](int32_t) { SeriesChanged(); }));
  connect(&FModel, &TGraphModel::CursorChanged, this, Guarded([this](int32_t) { ShowStatus(); }));
  connect(&FModel, &TGraphModel::SelectionChanged, this, Guarded([this](int32_t, int32_t) { ShowStatus(); }));
}

// The controls follow the model: the series' names, the compared one's offset, the view.
void TSeriesBar::SeriesChanged() {
  const bool shown = FModel.SeriesCount() > 1;
  FBar->setVisible(shown);
  FStatus->setVisible(shown);
  // Filling the boxes and setting their values emits the same signals as a user's choice. While
  // the flag is set the handlers ignore them; otherwise a half-updated set of boxes would be
  // written back to the model.
  FUpdating = true;
  // The destructor lowers the flag on every way out, an exception included; a flag left raised
  // would make the controls dead.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FUpdating};
  QStringList names;
  // The first series is the reference and is left out, so item 0 is series 1. This is why the
  // index is ComparedSeries() - 1 here and gets 1 added in Apply.
  for (int32_t i = 1; i < FModel.SeriesCount(); ++i) names << SeriesName(FModel, i);
  QStringList items;
  for (int i = 0; i < FSeries->count(); ++i) items << FSeries->itemText(i);
  // This also runs on every change of the frames, so the list is rebuilt just when a name differs.
  if (items != names) {
    FSeries->clear();
    FSeries->addItems(names);
  }
  FSeries->setVisible(names.size() > 1);
  FSeries->setCurrentIndex(FModel.ComparedSeries() - 1);
  FOffset->setValue(FModel.SeriesOffset(FModel.ComparedSeries()));
  FView->setCurrentIndex(static_cast<int>(FModel.SeriesView()));
  FAggregation->setCurrentIndex(static_cast<int>(FModel.Aggregation()));
  // The buffer's choice, among every series, while a cap is in use.
  const bool buffer = shown && FModel.Vbv().has_value();
  FBufferLabel->setVisible(buffer);
  FBuffer->setVisible(buffer);
  if (buffer) {
    // Unlike the compared box, this one lists the first series too, so its index is the series
    // number without a shift.
    QStringList all{SeriesName(FModel, 0)};
    all << names;
    items.clear();
    for (int i = 0; i < FBuffer->count(); ++i) items << FBuffer->itemText(i);
    if (items != all) {
      FBuffer->clear();
      FBuffer->addItems(all);
    }
    FBuffer->setCurrentIndex(FModel.VbvSeries());
  }
  ShowStatus();
}

// Sends view, aggregation and compared series together, whichever box changed. An empty box
// reports index -1, which is raised to 0 and so means the first item, or series 1 for the compared
// box.
void TSeriesBar::Apply() {
  if (FUpdating) return;
  FModel.SetSeriesView(static_cast<TGraphModel::TSeriesView>(std::max(0, FView->currentIndex())),
                       static_cast<TAggregation>(std::max(0, FAggregation->currentIndex())),
                       std::max(0, FSeries->currentIndex()) + 1);
}

void TSeriesBar::ShowStatus() {
  if (FModel.SeriesCount() < 2) return;
  const QString text = StatusText(FModel, FModel.Cursor());
  // The cursor moves often; an unchanged text is not set again.
  if (FStatus->text() != text) FStatus->setText(text);
}

QString TSeriesBar::StatusText(const TGraphModel& Model, int32_t Frame) {
  QStringList parts;
  const QLocale locale;
  const bool inFile = Frame >= 0 && Frame < Model.FrameCount();
  for (int32_t i = 1; i < Model.SeriesCount(); ++i) {
    const TFrameSeries& series = Model.Series(i);
    // The alignment turns a frame of the first series into one of series i, and a negative result
    // means that it has no partner there. Such a series still gets an entry, so the panel names
    // each further series.
    const int32_t b = Model.Alignment(i).FrameOfB(Frame);
    if (!inFile || b < 0) {
      parts << SeriesName(Model, i) + QStringLiteral(": no frame");
      continue;
    }
    const TSeriesFrame& frame = series.Frame(b);
    const int32_t a = Model.Frame(Frame).Length;
    // All arguments go in with one call, so a percent sign in a series name is not taken for a
    // placeholder. Sizes of 1200 against 1000 give "+200" and a ratio of 1.20; a negative
    // difference brings its own sign, so only zero and above get the plus.
    QString text =
        QStringLiteral("%1: %2 %3 (%4%5, %6)")
            .arg(SeriesName(Model, i), QString(QChar::fromLatin1(frame.Type)), locale.toString(frame.Size),
                 frame.Size >= a ? QStringLiteral("+") : QString(),
                 locale.toString(static_cast<qlonglong>(frame.Size) - a), RatioText(frame.Size, a));
    if (series.HasQuant() && Model.Series(0).HasQuant())
      text += QStringLiteral(" q %1").arg(locale.toString(series.Quant(b), 'f', 2));
    parts << text;
  }
  int32_t first = 0, last = 0;
  if (Model.SelectedFrames(first, last)) {
    // SelectedFrames gives an inclusive end, here cut to the last frame; the sum below takes an
    // exclusive one, hence the 1 added.
    last = std::min(last, Model.LastFrame());
    for (int32_t i = 1; i < Model.SeriesCount(); ++i) {
      const TSeriesAlignment alignment = Model.Alignment(i);
      int64_t frames = 0;
      const int64_t b = AlignedSum(Model.Series(i), alignment, first, static_cast<int64_t>(last) + 1, frames);
      // Both sums must cover the same frames, or the ratio would compare unequal stretches.
      // AlignedSum reports how many frames had a partner, and these start at the later of the
      // selection's start and the alignment's first frame. For a selection 100 ... 199 with the
      // alignment starting at 120 and 80 frames found, the first series is summed over 120 ...
      // 199.
      const int64_t lo = std::max<int64_t>(first, alignment.First());
      const int64_t a = frames > 0 ? Model.LengthSum(lo, lo + frames) : 0;
      parts << QStringLiteral("selection %1: %2").arg(SeriesName(Model, i), RatioText(b, a));
    }
  }
  return parts.join(QStringLiteral("; "));
}
