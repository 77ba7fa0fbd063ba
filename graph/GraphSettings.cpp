// The graph window in the settings store: its bounds, its frame rate and its colours.

#include <cmath>

#include "graph/GraphForm.h"
#include "platform/Registry.h"
#include "platform/WindowSettings.h"

void TGraphForm::SaveSettings(TRegistry& Registry) {
  WriteBounds(Registry, *this);
  // The stored rate, not one a file or a video brought; it passes through double precision on
  // every write.
  SettingsStep([&] { Registry.WriteFloat(QStringLiteral("FPS"), static_cast<double>(FModel->StoredFps())); });
  if (FColors) FColors->SaveToRegistry(Registry);
}

void TGraphForm::LoadSettings(TRegistry& Registry) {
  ReadBounds(Registry, *this);
  SettingsStep([&] {
    const double fps = Registry.ReadFloat(QStringLiteral("FPS"));
    // Any rate is taken as stored, but no infinity or NaN: every kbps figure would be lost.
    if (std::isfinite(fps)) FModel->SetFps(fps);
  });
  if (FColors) FColors->LoadFromRegistry(Registry);
}
