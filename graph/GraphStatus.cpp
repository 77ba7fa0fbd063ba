// The status bar: every column of one frame, and the average bitrate of the file.

#include <QLabel>

#include "graph/GraphForm.h"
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

}  // namespace

QString TGraphForm::StatusPanelText(int Index) const { return Panel(*FUi, Index)->text(); }

// Frame may lie outside the file (the end of a drag at FrameCount): then only its number changes.
void TGraphForm::ShowFrameInfo(int32_t Frame) {
  Panel(*FUi, 0)->setText(QString::number(Frame));
  if (Frame < 0 || Frame > LastFrame()) return;
  const TFrameInfo& info = FFrames[static_cast<size_t>(Frame)];
  Panel(*FUi, 1)->setText(UpperCaseLetter(info.FrameType));
  Panel(*FUi, 2)->setText(QString::number(info.Quant));
  Panel(*FUi, 3)->setText(QString::number(info.KBlocks));
  Panel(*FUi, 4)->setText(QString::number(info.MBlocks));
  Panel(*FUi, 5)->setText(QString::number(info.UBlocks));
  Panel(*FUi, 6)->setText(QString::number(info.Length));
  Panel(*FUi, 7)->setText(QString::number(info.HLength));
}

// The mean is taken in whole bytes first, then converted.
void TGraphForm::UpdateAverageBitrateText() {
  if (FrameCount() == 0) {
    Panel(*FUi, 8)->setText(QString());
    return;
  }
  const int64_t average = FTotalSize / FrameCount();
  Panel(*FUi, 8)->setText(QStringLiteral("Average bitrate: %1 kbps").arg(FormatFixed2(BytesToKbps(average))));
}
