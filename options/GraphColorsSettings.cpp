// The graph colours in the settings store.

#include "options/GraphColors.h"
#include "platform/ColorText.h"
#include "platform/Registry.h"
#include "platform/WindowSettings.h"

void TGraphColors::WriteColor(TRegistry& Registry, const QString& Name, TColor Value) {
  SettingsStep([&] { Registry.WriteString(Name, ColorToString(Value)); });
}

// The assignment comes last in the step, so a throw while reading or converting leaves Field with
// the value it had.
void TGraphColors::ReadColor(TRegistry& Registry, const QString& Name, TColor& Field) {
  SettingsStep([&] { Field = StringToColor(Registry.ReadString(Name)); });
}

// The names are the keys LoadFromRegistry looks up, so the two lists must agree in spelling; their
// order does not matter.
void TGraphColors::SaveToRegistry(TRegistry& Registry) const {
  WriteColor(Registry, QStringLiteral("Axes"), Axes);
  WriteColor(Registry, QStringLiteral("Background"), Background);
  WriteColor(Registry, QStringLiteral("Text"), Text);
  WriteColor(Registry, QStringLiteral("Gridlines"), Gridlines);
  WriteColor(Registry, QStringLiteral("Threshold"), Threshold);
  WriteColor(Registry, QStringLiteral("Average"), Average);
  WriteColor(Registry, QStringLiteral("Data"), Data);
  WriteColor(Registry, QStringLiteral("Filtered"), Filtered);
  SavePaintOptions(Registry);
}

// Nothing is reset first: a colour that fails to load keeps its present value, which is the
// default only in a fresh object.
void TGraphColors::LoadFromRegistry(TRegistry& Registry) {
  ReadColor(Registry, QStringLiteral("Axes"), Axes);
  ReadColor(Registry, QStringLiteral("Background"), Background);
  ReadColor(Registry, QStringLiteral("Text"), Text);
  ReadColor(Registry, QStringLiteral("Gridlines"), Gridlines);
  ReadColor(Registry, QStringLiteral("Threshold"), Threshold);
  ReadColor(Registry, QStringLiteral("Average"), Average);
  ReadColor(Registry, QStringLiteral("Data"), Data);
  ReadColor(Registry, QStringLiteral("Filtered"), Filtered);
  LoadPaintOptions(Registry);
}

namespace {

// Built from the member initializers in the class, so a default changed there changes what
// SavePaintOptions leaves out.
const TGraphColors Defaults;

// Pairs a stored name with a member pointer, so that saving and loading walk one table and cannot
// disagree on a name.
struct TSwitch {
  const char* Name;
  bool TGraphColors::*Field;
};
const TSwitch Switches[] = {{"ClassColors", &TGraphColors::ClassColors},
                            {"QuantLane", &TGraphColors::QuantLane},
                            {"BitrateLine", &TGraphColors::BitrateLine},
                            {"IntervalBars", &TGraphColors::IntervalBars}};

struct TClassColor {
  const char* Name;
  TColor TGraphColors::*Field;
};
const TClassColor FrameColors[] = {{"IFrames", &TGraphColors::IFrameColor},
                                   {"PFrames", &TGraphColors::PFrameColor},
                                   {"BFrames", &TGraphColors::BFrameColor},
                                   {"OtherFrames", &TGraphColors::OtherFrameColor}};

}  // namespace

void TGraphColors::SavePaintOptions(TRegistry& Registry) const {
  for (const TSwitch& s : Switches) {
    const QString name = QString::fromLatin1(s.Name);
    SettingsStep([&] {
      // A value already stored is overwritten even with its default. With QuantLane stored as 1
      // and now switched off, skipping the write would bring it back on at the next load.
      if (this->*s.Field != Defaults.*s.Field || Registry.ValueExists(name))
        Registry.WriteInteger(name, this->*s.Field ? 1 : 0);
    });
  }
  for (const TClassColor& c : FrameColors) {
    const QString name = QString::fromLatin1(c.Name);
    bool write = this->*c.Field != Defaults.*c.Field;
    // The comparison is made outside the step, so when this lookup fails a changed colour is still
    // written.
    SettingsStep([&] { write = write || Registry.ValueExists(name); });
    if (write) WriteColor(Registry, name, this->*c.Field);
  }
}

void TGraphColors::LoadPaintOptions(TRegistry& Registry) {
  for (const TSwitch& s : Switches) {
    const QString name = QString::fromLatin1(s.Name);
    SettingsStep([&] {
      // A switch not in the store keeps its value; any number but 0 turns it on.
      if (Registry.ValueExists(name)) this->*s.Field = Registry.ReadInteger(name) != 0;
    });
  }
  for (const TClassColor& c : FrameColors) ReadColor(Registry, QString::fromLatin1(c.Name), this->*c.Field);
}
