// The status bar: every column of one frame, and the average bitrate of the file.

#include <qdrawutil.h>

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtMath>
#include <algorithm>

#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "platform/Application.h"
#include "platform/FloatText.h"
#include "ui_GraphForm.h"

namespace {

QLabel* Panel(Ui::GraphForm& Ui, int Index) {
  QLabel* const panels[] = {Ui.StatusPanel0, Ui.StatusPanel1, Ui.StatusPanel2,
                            Ui.StatusPanel3, Ui.StatusPanel4, Ui.StatusPanel5,
                            Ui.StatusPanel6, Ui.StatusPanel7, Ui.StatusPanel8};
  return panels[Index];
}

// Only a to z change case, whatever the locale.
QString UpperCaseLetter(char Letter) {
  const char upper = (Letter >= 'a' && Letter <= 'z') ? static_cast<char>(Letter - 'a' + 'A') : Letter;
  return QString(QChar::fromLatin1(upper));
}

// The widest text a panel can be given: a frame letter is any one character, every other
// panel a 32-bit number with its sign.
QString WidestPanelText(const QFontMetrics& Metrics, int Index) {
  QChar widest = QLatin1Char('0');
  const char first = Index == 1 ? '!' : '0', last = Index == 1 ? '~' : '9';
  for (char c = first; c <= last; ++c)
    if (Metrics.horizontalAdvance(QLatin1Char(c)) > Metrics.horizontalAdvance(widest))
      widest = QLatin1Char(c);
  return Index == 1 ? QString(widest) : QStringLiteral("-") + QString(10, widest);
}

// Paints a numeric panel as its label would, with less work: the sunken frame, then the text
// at the right of the contents, less the label's indent, centred in height. The characters
// are drawn once each on the panel's background into small pictures of their advance, at the
// paint's device pixel ratio (so they are as sharp as the label's own text on a high-DPI
// screen), and copied from there, so a panel's new number costs no text layout. Every pixel
// is painted, so nothing under the panel is painted first.
class TPanelPainter : public QObject {
public:
  explicit TPanelPainter(QObject* Parent) : QObject(Parent) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Paint) return false;
    Guard([&] { Paint(*static_cast<QLabel*>(Watched)); });
    return true;
  }

private:
  struct TGlyph {
    QImage Picture;
    int Advance = 0;
  };

  void Paint(QLabel& Panel) {
    QPainter painter(&Panel);
    const QPalette& palette = Panel.palette();
    painter.fillRect(Panel.rect(), palette.brush(Panel.backgroundRole()));
    qDrawShadePanel(&painter, Panel.rect(), palette, true, Panel.lineWidth());
    const QFontMetrics& metrics = Panel.fontMetrics();
    const QRect inside = Panel.contentsRect();
    const int indent = Panel.indent() >= 0 ? Panel.indent() : metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    const QString text = Panel.text();
    int x = inside.right() + 1 - indent - metrics.horizontalAdvance(text);
    const int top = inside.top() + (inside.height() - metrics.height()) / 2;
    const QColor color = palette.color(Panel.foregroundRole());
    const QColor background = palette.color(Panel.backgroundRole());
    // The scale from the panel's pixels to the device's: the screen's ratio, or a picture's.
    const qreal scale = std::max<qreal>(1, painter.deviceTransform().m11());
    if (Panel.font() != FFont || color != FColor || background != FBackground || scale != FScale) {
      FGlyphs.clear();
      FFont = Panel.font();
      FColor = color;
      FBackground = background;
      FScale = scale;
    }
    for (const QChar c : text) {
      TGlyph& glyph = FGlyphs[c];
      if (glyph.Picture.isNull()) glyph = DrawGlyph(c, metrics);
      painter.drawImage(QRect(x, top, glyph.Advance, metrics.height()), glyph.Picture);
      x += glyph.Advance;
    }
  }

  TGlyph DrawGlyph(QChar C, const QFontMetrics& Metrics) const {
    const int advance = Metrics.horizontalAdvance(C);
    QImage picture(qCeil(advance * FScale), qCeil(Metrics.height() * FScale), QImage::Format_RGB32);
    picture.setDevicePixelRatio(FScale);
    picture.fill(FBackground);
    QPainter painter(&picture);
    painter.setFont(FFont);
    painter.setPen(FColor);
    painter.drawText(0, Metrics.ascent(), QString(C));
    return {picture, advance};
  }

  QFont FFont;
  QColor FColor;
  QColor FBackground;
  qreal FScale = 1;
  QHash<QChar, TGlyph> FGlyphs;
};

}  // namespace

// Panels 0 to 7 keep their design widths unless the font in use needs more for the widest text
// they can show. Their size is fixed in both directions, so a new text repaints the panel alone
// and asks for no new layout of the bar.
void TGraphForm::FitStatusPanels() {
  const int designWidths[] = {50, 15, 20, 35, 35, 35, 50, 50};
  auto* painter = new TPanelPainter(this);
  for (int i = 0; i < 8; ++i) {
    QLabel* panel = Panel(*FUi, i);
    const QString sample = panel->text();
    panel->setText(WidestPanelText(panel->fontMetrics(), i));
    const int width = std::max(designWidths[i], panel->sizeHint().width());
    panel->setText(sample);
    panel->setFixedSize(width,
                        FUi->StatusBar->maximumHeight() - FUi->StatusBarLayout->contentsMargins().top());
    panel->setAttribute(Qt::WA_OpaquePaintEvent);
    panel->installEventFilter(painter);
  }
  // The panels do not set the window's least width: a narrow window cuts the bar off at its right.
  FUi->StatusBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Sets a panel's text only when it changes: a cursor move repaints just the panels it alters.
void TGraphForm::SetPanelText(int Index, const QString& Text) {
  QLabel* panel = Panel(*FUi, Index);
  if (panel->text() != Text) panel->setText(Text);
}

QString TGraphForm::StatusPanelText(int Index) const { return Panel(*FUi, Index)->text(); }

// Frame may lie outside the file (the end of a drag at FrameCount): then only its number changes.
void TGraphForm::ShowFrameInfo(int32_t Frame) {
  SetPanelText(0, QString::number(Frame));
  if (Frame < 0 || Frame > FModel->LastFrame()) return;
  const TFrameInfo& info = FModel->Frames()[static_cast<size_t>(Frame)];
  const TStatsLayout& layout = FModel->Layout();
  // An encoder log's letters are shown as written: x264's b and B are different frames.
  SetPanelText(1, layout.Format == TStatsFormat::XviD ? UpperCaseLetter(info.FrameType)
                                                      : QString(QChar::fromLatin1(info.FrameType)));
  SetPanelText(2, layout.FractionalQuant ? QuantizerText(info.QuantHundredths) : QString::number(info.Quant));
  SetPanelText(3, QString::number(info.KBlocks));
  // A count the file does not tell is shown empty, not as 0.
  SetPanelText(4, layout.HasInterBlocks ? QString::number(info.MBlocks) : QString());
  SetPanelText(5, layout.HasSkippedBlocks ? QString::number(info.UBlocks) : QString());
  SetPanelText(6, QString::number(info.Length));
  SetPanelText(7, QString::number(info.HLength));
  ShowVbvFill(Frame);
  ShowKeptColumns(Frame);
}

void TGraphForm::ShowKeptColumns(int32_t Frame) {
  const TStatsLayout& layout = FModel->Layout();
  QString tip;
  if (!layout.Kept.empty()) {
    tip = QStringLiteral("<b>Frame %1</b> as the log writes it<table>").arg(Frame);
    for (const TKeptColumn& column : layout.Kept) {
      const std::string text = layout.KeptText(column, Frame);
      // The bytes as Latin-1 characters, as the CSV writes them; a long value is cut short.
      constexpr size_t Shown = 40;
      QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(std::min(text.size(), Shown)));
      if (text.size() > Shown) value += QChar(0x2026);
      tip += QStringLiteral("<tr><td>%1&nbsp;&nbsp;</td><td>%2</td></tr>")
                 .arg(QString::fromStdString(column.Key()),
                      text.empty() ? QStringLiteral("(none)") : value.toHtmlEscaped());
    }
    tip += QStringLiteral("</table>");
  }
  if (FUi->StatusBar->toolTip() != tip) FUi->StatusBar->setToolTip(tip);
}

QString TGraphForm::StatusToolTip() const { return FUi->StatusBar->toolTip(); }

// The buffer's fill before the frame where a cap is in use, of the series it follows (its tip
// names it, with the line's scale and the cap); the panel is hidden otherwise.
void TGraphForm::ShowVbvFill(int32_t Frame) {
  QLabel* panel = FUi->StatusPanelVbv;
  const std::optional<float> fill = FModel->VbvFill(Frame);
  if (!fill) {
    // A further series without a frame here keeps its panel, so that the bar does not jump.
    const bool kept = FModel->VbvSeries() > 0 && FModel->VbvTrace() != nullptr;
    panel->setVisible(kept);
    panel->setText(kept ? QStringLiteral("VBV \u2014") : QString());
    if (!kept) panel->setMinimumWidth(0);
    return;
  }
  const QString text =
      QStringLiteral("VBV %1 kbits").arg(QString::number(static_cast<double>(*fill), 'f', 1));
  if (panel->text() != text) panel->setText(text);
  // The panel only grows while the view is on, so that the panels after it stay in place as the
  // cursor moves.
  panel->setMinimumWidth(std::max(panel->minimumWidth(), panel->sizeHint().width()));
  // The line's scale and the cap in use, which the plot does not write.
  const TVbvSettings cap = *FModel->Vbv();
  const int32_t followed = FModel->VbvSeries();
  const QString tip =
      QStringLiteral(
          "The decoder buffer's fill before this frame; the olive line runs from 0 at the baseline to "
          "%1 kbits at the plot's top. Cap %2 kbps, %1 kbits, starting at %3 kbits, from %4. Of %5.")
          .arg(QString::number(cap.BufferKbits, 'g', 10), QString::number(cap.MaxKbps, 'g', 10),
               QString::number(cap.InitialKbits, 'g', 10),
               FModel->LogVbv() ? QStringLiteral("the log's options line")
                                : QStringLiteral("the graph options"),
               followed > 0 ? QString::fromStdString(FModel->Series(followed).Name())
                            : QStringLiteral("the first series"));
  if (panel->toolTip() != tip) panel->setToolTip(tip);
  panel->setVisible(true);
}

// The mean is taken in whole bytes first, then converted.
void TGraphForm::UpdateAverageBitrateText() {
  if (FModel->FrameCount() == 0) {
    SetPanelText(8, QString());
    return;
  }
  const int64_t average = FModel->TotalSize() / FModel->FrameCount();
  SetPanelText(8,
               QStringLiteral("Average bitrate: %1 kbps").arg(FormatFixed2(Geometry().BytesToKbps(average))));
}
