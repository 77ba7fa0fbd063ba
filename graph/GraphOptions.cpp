// The graph window's Options button: the options dialog, created for one use.

#include <memory>

#include "graph/GraphForm.h"
#include "graph/VbvOptions.h"
#include "options/GraphOptionsForm.h"

void TGraphForm::OptionsButtonClick(QObject* /*Sender*/) {
  // Freed on every way out, also when Execute raises.
  const auto dialog = std::make_unique<TGraphOptionsForm>(this);
  *dialog->FColors = *FColors;
  dialog->FThreshold = FModel->Threshold();
  dialog->FFps = FModel->Fps();
  if (const std::optional<TVbvSettings>& log = FModel->LogVbv())
    dialog->FLogVbvText = QString::fromStdString(VbvText(*log));
  if (!dialog->Execute()) return;
  *FColors = *dialog->FColors;
  FModel->SetVbvFallback(VbvOfOptions(*FColors));
  FModel->SetThreshold(dialog->FThreshold);
  // The dialog shows the rate in use; a rate changed there becomes the stored one and holds
  // for the file shown, also over the rate the file or the video brought.
  const Extended shown = FModel->Fps();
  if (dialog->FFps != shown && !(dialog->FFps != dialog->FFps && shown != shown)) FModel->OverrideFps(dialog->FFps);
  RedrawAxis();
  UpdateAverageBitrateText();
  ShowVbvFill(FModel->Cursor());
}
