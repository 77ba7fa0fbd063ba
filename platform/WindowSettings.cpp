/*
 * Saves and restores a window's outer frame as four separate integers, passing each value read
 * through the window itself, so that a partial set of stored values still gives a usable frame.
 */
#include "platform/WindowSettings.h"

#include <QWidget>

#include "platform/Registry.h"
#include "platform/WindowPlacement.h"

void WriteBounds(TRegistry& Registry, const QWidget& Window) {
  // Taken once, so that all four values describe the same frame.
  const TBounds bounds = WindowBounds(Window);
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Left"), bounds.Left); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Top"), bounds.Top); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Width"), bounds.Width); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Height"), bounds.Height); });
}

void ReadBounds(TRegistry& Registry, QWidget& Window) {
  const auto read = [&](const char* Name, int32_t TBounds::*Field, bool Position) {
    SettingsStep([&] {
      const int32_t value = Registry.ReadInteger(QString::fromLatin1(Name));
      // Asked anew in each step, so that the values applied by earlier steps are kept.
      TBounds bounds = WindowBounds(Window);
      bounds.*Field = value;
      // A stored size alone must not pin the position.
      if (Position || HasWindowPosition(Window))
        SetWindowBounds(Window, bounds);
      else
        SetWindowOuterSize(Window, bounds.Width, bounds.Height);
    });
  };
  read("Left", &TBounds::Left, true);
  read("Top", &TBounds::Top, true);
  read("Width", &TBounds::Width, false);
  read("Height", &TBounds::Height, false);
}
