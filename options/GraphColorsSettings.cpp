// The graph colours in the settings store.

#include "options/GraphColors.h"
#include "platform/ColorText.h"
#include "platform/Registry.h"
#include "platform/WindowSettings.h"

void TGraphColors::WriteColor(TRegistry& Registry, const QString& Name, TColor Value) {
  SettingsStep([&] { Registry.WriteString(Name, ColorToString(Value)); });
}

void TGraphColors::ReadColor(TRegistry& Registry, const QString& Name, TColor& Field) {
  SettingsStep([&] { Field = StringToColor(Registry.ReadString(Name)); });
}

void TGraphColors::SaveToRegistry(TRegistry& Registry) const {
  WriteColor(Registry, QStringLiteral("Axes"), Axes);
  WriteColor(Registry, QStringLiteral("Background"), Background);
  WriteColor(Registry, QStringLiteral("Text"), Text);
  WriteColor(Registry, QStringLiteral("Gridlines"), Gridlines);
  WriteColor(Registry, QStringLiteral("Threshold"), Threshold);
  WriteColor(Registry, QStringLiteral("Average"), Average);
  WriteColor(Registry, QStringLiteral("Data"), Data);
  WriteColor(Registry, QStringLiteral("Filtered"), Filtered);
}

void TGraphColors::LoadFromRegistry(TRegistry& Registry) {
  ReadColor(Registry, QStringLiteral("Axes"), Axes);
  ReadColor(Registry, QStringLiteral("Background"), Background);
  ReadColor(Registry, QStringLiteral("Text"), Text);
  ReadColor(Registry, QStringLiteral("Gridlines"), Gridlines);
  ReadColor(Registry, QStringLiteral("Threshold"), Threshold);
  ReadColor(Registry, QStringLiteral("Average"), Average);
  ReadColor(Registry, QStringLiteral("Data"), Data);
  ReadColor(Registry, QStringLiteral("Filtered"), Filtered);
}
