// The video window in the settings store: its bounds.

#include "platform/WindowSettings.h"
#include "video/VideoPlayerForm.h"

void TVideoPlayerForm::SaveSettings(TSettingsStore& Store) {
  WriteBounds(Store, Settings::VideoBounds, *this);
}

void TVideoPlayerForm::LoadSettings(TSettingsStore& Store) {
  ReadBounds(Store, Settings::VideoBounds, *this);
}
