#pragma once
// Steps of reading and writing the settings store. Every value is read or written in its own
// step whose failure is ignored: a missing, mistyped or unwritable value never stops the
// others, and no settings failure is ever shown.

#include <QString>

class QWidget;
class TRegistry;

template <class F>
void SettingsStep(F&& Step) noexcept {
  try {
    Step();
  } catch (...) {
    // Ignored on purpose: the property keeps its value.
  }
}

// "Left", "Top", "Width" and "Height" of the window's outer frame (WindowBounds), each its own
// step.
void WriteBounds(TRegistry& Registry, const QWidget& Window);
// The same four values, each applied at once when it could be read, so that the outer frame
// takes the stored edge or size and keeps the others; the window is fitted to the screens, and
// the values are written back as read until the user moves or resizes the window.
void ReadBounds(TRegistry& Registry, QWidget& Window);
