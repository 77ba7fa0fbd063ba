#pragma once
// A window's outer frame in the settings store: "Left", "Top", "Width" and "Height" on its key.

#include "settings/SettingsSchema.h"

class QWidget;
class TSettingsStore;

// Steps of reading and writing the settings that a failure of one leaves the others to run.
template <class F>
void SettingsStep(F&& Step) noexcept {
  try {
    Step();
  } catch (...) {
    // Ignored on purpose: the property keeps its value.
  }
}

// The four values of the window's outer frame (WindowBounds), each its own step.
void WriteBounds(TSettingsStore& Store, const TBoundsSettings& Bounds, const QWidget& Window);
// The same four values, each applied at once when it could be read, so that the outer frame
// takes the stored edge or size and keeps the others; the window is fitted to the screens, and
// the values are written back as read until the user moves or resizes the window.
void ReadBounds(TSettingsStore& Store, const TBoundsSettings& Bounds, QWidget& Window);
