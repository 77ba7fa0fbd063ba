// The graph window in the settings store: its bounds, its frame rate and its colours.

#include "graph/GraphForm.h"
#include "graph/VbvOptions.h"
#include "platform/WindowSettings.h"
#include "settings/SettingsStore.h"

void TGraphForm::SaveSettings(TSettingsStore& Store) {
  WriteBounds(Store, Settings::GraphBounds, *this);
  // The stored rate, not one a file or a video brought.
  Store.Write(Settings::Fps, FModel->StoredFps());
  if (FColors) FColors->Save(Store);
}

void TGraphForm::LoadSettings(TSettingsStore& Store) {
  ReadBounds(Store, Settings::GraphBounds, *this);
  if (const std::optional<Extended> fps = Store.Read(Settings::Fps)) FModel->SetFps(*fps);
  if (FColors) FColors->Load(Store);
  if (FColors) FModel->SetVbvFallback(VbvOfOptions(*FColors));
}
