// Tools > Second Pass: the second pass that an x264 or x265 log plans at a target bitrate,
// shown as a further series of the graph beside the first pass.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <cmath>
#include <optional>

#include "app/BrevantisForm.h"
#include "graph/GraphForm.h"
#include "graph/GraphModel.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FloatText.h"
#include "stats/LogOptions.h"
#include "stats/SecondPass.h"
#include "ui_BrevantisForm.h"

namespace {

// Turns the listing's log and a target bitrate into a planned series on the graph. The command
// checks that the log can be planned from, proposes a bitrate, asks for one, and has
// PlanSecondPass work on the text. The plan's sizes and quantizers are then joined with the frame
// types of the first pass and replace any earlier plan in the model. UpdateSecondPassCommand
// applies the same conditions beforehand to switch the menu command on or off.
constexpr const char* Caption = "Second Pass";

// Asks for the target bitrate in kbps; nothing when cancelled. A text that is no positive
// number is said and asked again.
std::optional<double> AskTarget(QWidget* Owner, double Proposed) {
  // One dialog serves every round of the loop below, so a refused text is still in the field to be
  // corrected.
  QDialog dialog(Owner);
  dialog.setWindowTitle(QString::fromUtf8(Caption));
  auto* form = new QFormLayout(&dialog);
  // A proposal of 1999.6 is offered as 2000; one of 0 leaves the field empty.
  auto* edit = new QLineEdit(Proposed > 0 ? FloatToStr(std::round(Proposed)) : QString(), &dialog);
  edit->setObjectName(QStringLiteral("TargetEdit"));
  form->addRow(QStringLiteral("&Target bitrate (kbps):"), edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  while (Dialogs().ShowModal(&dialog) == QDialog::Accepted) {
    const std::optional<Extended> value = TryStrToFloat(edit->text().trimmed());
    // Finiteness is tested on the double, the type returned, so a number that becomes infinite in
    // the conversion is refused along with zero and negatives.
    if (value && std::isfinite(static_cast<double>(*value)) && *value > 0) return static_cast<double>(*value);
    Dialogs().MessageBox(&dialog, QStringLiteral("'%1' is not a bitrate in kbps").arg(edit->text()),
                         QString::fromUtf8(Caption), MB_OK | MB_ICONERROR);
  }
  return std::nullopt;
}

}  // namespace

// An empty reason means the command is available; otherwise the reason itself becomes the tool tip
// and status tip of the disabled command.
void TBrevantisForm::UpdateSecondPassCommand() {
  const TGraphModel& model = FGraph->Model();
  std::string reason;
  if (model.FrameCount() == 0)
    reason = "A second pass can be planned from an x264 or x265 log: open one first";
  else
    reason = SecondPassUnavailableReason(model.Layout().Format);
  QAction* command = FUi->ToolsSecondPassCommand;
  command->setEnabled(reason.empty());
  const QString tip =
      reason.empty() ? QStringLiteral("The second pass this log plans at a target bitrate, beside the first")
                     : QString::fromStdString(reason);
  command->setToolTip(tip);
  command->setStatusTip(tip);
}

void TBrevantisForm::ToolsSecondPassCommandClick(QObject*) {
  RefuseWhileLoading();
  TGraphModel& model = FGraph->Model();
  // Stops an empty graph here whatever state the menu command is in, and so keeps the division by
  // FrameCount() below from dividing by zero.
  if (model.FrameCount() == 0)
    throw Exception("A second pass can be planned from an x264 or x265 log: open one first");
  if (const std::string reason = SecondPassUnavailableReason(model.Layout().Format); !reason.empty())
    throw Exception(reason);
  const QByteArray& bytes = FUi->StatsMemo->Text();
  const std::string_view log(bytes.constData(), static_cast<size_t>(bytes.size()));
  double proposed = TLogOptions::FromLog(log).Number("bitrate").value_or(0);
  const double fps = static_cast<double>(model.Fps());
  // The log's stated bitrate comes first; the average is worked out only when there is none above
  // zero. With 1,000,000 bytes in 250 frames at 25 fps it is 8,000,000 * 25 / 1000 / 250 = 800
  // kbps.
  if (!(proposed > 0) && fps > 0)
    proposed = static_cast<double>(model.TotalSize()) * 8 * fps / 1000 / model.FrameCount();
  const std::optional<double> target = AskTarget(this, proposed);
  if (!target) return;
  // Planning comes before any change to the model, so if it throws, the series already shown stay.
  const TSecondPassPlan plan = PlanSecondPass(log, *target);

  std::vector<TSeriesFrame> frames(plan.Frames.size());
  std::vector<int32_t> doubtful;
  const std::vector<TFrameInfo>& first = model.Frames();
  for (size_t i = 0; i < frames.size(); ++i) {
    // The plan can have more frames than the model; those past its end count as P.
    const char type = i < first.size() ? first[i].FrameType : 'P';
    // The quantizer is kept in hundredths, 23.456 as 2346, and clamped before the cast so that it
    // fits 16 bits.
    frames[i] = {
        plan.Size(i),
        static_cast<int16_t>(std::clamp(std::round(plan.Frames[i].Quantizer * 100), -32767.0, 32767.0)), type,
        FrameClassOf(type) == TFrameClass::I};
    if (plan.Frames[i].LowConfidence) doubtful.push_back(static_cast<int32_t>(i));
  }
  // The name carries the plan's own target, which need not be the number typed, in whole kbps.
  const std::string name = ExtractFileName(FStatsFileName).toStdString() + " at " +
                           std::to_string(static_cast<int64_t>(std::llround(plan.TargetKbps))) + " kbps";
  TFrameSeries series = TFrameSeries::FromFrames(name, TSeriesSource::Plan, std::move(frames), true);
  series.SetLowConfidence(std::move(doubtful));
  // The planned frames leave the buffer in the order the log's rows were coded.
  series.SetCodingOrder(CodingOrder(model.Layout(), series.FrameCount()));
  // One preview at a time: a new target replaces the last, and the buffer view that followed
  // the last follows the new one.
  const int32_t shown = model.FindSeries(TSeriesSource::Plan);
  // Read before the removal, while the index still names the old plan. Index 0 is the first
  // series, so a plan found is above 0.
  const bool followed = shown > 0 && model.VbvSeries() == shown;
  if (shown > 0) model.RemoveSeries(shown);
  const int32_t added = model.AddSeries(std::move(series));
  if (followed) model.SetVbvSeries(added);
  FGraph->show();
  // Warnings do not stop the plan: they appear together in one box once the series is on the
  // graph.
  if (!plan.Warnings.empty()) {
    QStringList lines;
    for (const std::string& warning : plan.Warnings) lines << QString::fromStdString(warning);
    Dialogs().MessageBox(this, lines.join(QLatin1Char('\r')), QString::fromUtf8(Caption), MB_OK);
  }
}
