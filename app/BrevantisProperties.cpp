// File > Properties: what the file shown is, and the settings of the encode its log states.

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/BrevantisForm.h"
#include "graph/GraphForm.h"
#include "graph/GraphModel.h"
#include "platform/Dialogs.h"
#include "stats/EncodeSettings.h"
#include "stats/LogOptions.h"
#include "ui_BrevantisForm.h"

// Gathers label and value rows first, then builds a modal dialog around them: a table, under it
// either the log's raw options or a note, and a Close button. The log text comes from the listing
// and the format and frame count from the graph's model, so the file is not opened again here.
// EncodeSettings and TLogOptions each parse that same text separately.
void TBrevantisForm::FilePropertiesCommandClick(QObject*) {
  const TGraphModel& model = FGraph->Model();
  const QByteArray& bytes = FUi->StatsMemo->Text();
  // The view borrows the listing's bytes without copying them, so it holds only while that text
  // stays unchanged.
  const std::string_view log(bytes.constData(), static_cast<size_t>(bytes.size()));
  std::vector<std::pair<QString, QString>> rows;
  rows.emplace_back(QStringLiteral("File"),
                    FStatsFileName.isEmpty() ? QStringLiteral("none") : FStatsFileName);
  // Without a statistics file the graph may still hold a video's own frames; the model's format
  // and count are then left out, as they describe no log.
  if (!FStatsFileName.isEmpty()) {
    rows.emplace_back(QStringLiteral("Format"), QString::fromUtf8(StatsFormatName(model.Layout().Format)));
    rows.emplace_back(QStringLiteral("Frames"), QString::number(model.FrameCount()));
  }
  const std::vector<TEncodeSetting> settings = EncodeSettings(log);
  for (const TEncodeSetting& s : settings)
    rows.emplace_back(QString::fromStdString(s.Label), QString::fromStdString(s.Text));

  // The dialog lives on the stack and is the parent of the widgets made below, so they are freed
  // with it on return.
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Properties"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, &dialog);
  table->setObjectName(QStringLiteral("SettingsTable"));
  table->setHorizontalHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    table->setItem(r, 0, new QTableWidgetItem(rows[static_cast<size_t>(r)].first));
    table->setItem(r, 1, new QTableWidgetItem(rows[static_cast<size_t>(r)].second));
  }
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);
  // The whole options line, for what the table does not name.
  const TLogOptions options = TLogOptions::FromLog(log);
  if (!options.Empty()) {
    // Options bitrate=2000 and keyint=250 give "bitrate=2000 keyint=250 "; trimmed() drops the
    // last space.
    QString line;
    for (const auto& [key, value] : options.Values())
      line +=
          QString::fromStdString(key) + QLatin1Char('=') + QString::fromStdString(value) + QLatin1Char(' ');
    auto* text = new QPlainTextEdit(line.trimmed(), &dialog);
    text->setObjectName(QStringLiteral("OptionsText"));
    text->setReadOnly(true);
    text->setMaximumHeight(90);
    layout->addWidget(text);
  } else if (!FStatsFileName.isEmpty()) {
    auto* note = new QLabel(QStringLiteral("The file states no settings of its encode."), &dialog);
    note->setObjectName(QStringLiteral("NoSettingsLabel"));
    layout->addWidget(note);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close has the reject role, so the box emits rejected(), never accepted().
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(560, 480);
  Dialogs().ShowModal(&dialog);
}
