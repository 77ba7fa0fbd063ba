// The graph window's Options button: the options dialog, created for one use.

#include <memory>

#include "graph/GraphForm.h"
#include "options/GraphOptionsForm.h"

void TGraphForm::OptionsButtonClick(QObject* /*Sender*/) {
  // Freed on every way out, also when Execute raises.
  const auto dialog = std::make_unique<TGraphOptionsForm>(this);
  dialog->FColors->Assign(FColors.get());
  dialog->FThreshold = FModel->Threshold();
  dialog->FFps = FModel->Fps();
  if (!dialog->Execute()) return;
  FColors->Assign(dialog->FColors.get());
  FModel->SetThreshold(dialog->FThreshold);
  FModel->SetFps(dialog->FFps);
  RedrawAxis();
  UpdateAverageBitrateText();
}
