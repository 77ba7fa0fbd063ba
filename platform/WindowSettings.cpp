/*
 * Copies a window's outer frame to and from the settings store, one value at a time; on reading,
 * each value found is laid over the bounds the window reports by then.
 */
#include "platform/WindowSettings.h"

#include <QWidget>

#include "platform/WindowPlacement.h"
#include "settings/SettingsStore.h"

void WriteBounds(TSettingsStore& Store, const TBoundsSettings& Bounds, const QWidget& Window) {
  const TBounds bounds = WindowBounds(Window);
  Store.Write(Bounds.Left, bounds.Left);
  Store.Write(Bounds.Top, bounds.Top);
  Store.Write(Bounds.Width, bounds.Width);
  Store.Write(Bounds.Height, bounds.Height);
}

void ReadBounds(TSettingsStore& Store, const TBoundsSettings& Bounds, QWidget& Window) {
  const auto read = [&](const TSetting<int32_t>& Setting, int32_t TBounds::*Field, bool Position) {
    const std::optional<int32_t> value = Store.Read(Setting);
    if (!value) return;
    SettingsStep([&] {
      // Asked for again at each value, so that a width read after the left edge keeps that edge.
      TBounds bounds = WindowBounds(Window);
      bounds.*Field = *value;
      // A stored size alone leaves the position to the window system.
      if (Position || HasWindowPosition(Window))
        SetWindowBounds(Window, bounds);
      else
        SetWindowOuterSize(Window, bounds.Width, bounds.Height);
    });
  };
  read(Bounds.Left, &TBounds::Left, true);
  read(Bounds.Top, &TBounds::Top, true);
  read(Bounds.Width, &TBounds::Width, false);
  read(Bounds.Height, &TBounds::Height, false);
}
