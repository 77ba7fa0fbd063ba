// The video window in the settings store: its bounds.

#include "platform/Registry.h"
#include "platform/WindowSettings.h"
#include "video/VideoPlayerForm.h"

void TVideoPlayerForm::SaveSettings(TRegistry& Registry) { WriteBounds(Registry, *this); }

void TVideoPlayerForm::LoadSettings(TRegistry& Registry) { ReadBounds(Registry, *this); }
