/*
 * Ties each member of the colour set to its setting and its editing control through one table of
 * member pointers. Construction, saving and loading are loops over that table, which the span
 * accessor also hands out, so they all cover the same fields in the same order. A fresh object
 * takes the defaults first, and loading then replaces only what the store yields.
 */
#include "options/GraphColors.h"

#include <array>

#include "settings/SettingsStore.h"

namespace {

TGraphColorsField Color(const TSetting<TColor>& Setting, TColor TGraphColors::*Member, const char* Control) {
  return {&Setting, Member, nullptr, nullptr, Control};
}

TGraphColorsField Switch(const TSetting<bool>& Setting, bool TGraphColors::*Member, const char* Control) {
  return {nullptr, nullptr, &Setting, Member, Control};
}

// The number pair stands after Control in the struct, hence the four leading nulls of this
// positional initializer.
TGraphColorsField Number(const TSetting<Extended>& Setting, Extended TGraphColors::*Member,
                         const char* Control) {
  return {nullptr, nullptr, nullptr, nullptr, Control, &Setting, Member};
}

// A new field needs its row here and a larger array size: a surplus row fails to compile, while a
// size too large leaves an all-null entry that the loops skip.
const std::array<TGraphColorsField, 20> Fields = {
    Color(Settings::AxesColor, &TGraphColors::Axes, "AxesColorBox"),
    Color(Settings::BackgroundColor, &TGraphColors::Background, "BackgroundColorBox"),
    Color(Settings::TextColor, &TGraphColors::Text, "TextColorBox"),
    Color(Settings::GridlinesColor, &TGraphColors::Gridlines, "GridlinesColorBox"),
    Color(Settings::ThresholdColor, &TGraphColors::Threshold, "ThresholdColorBox"),
    Color(Settings::AverageColor, &TGraphColors::Average, "AverageColorBox"),
    Color(Settings::DataColor, &TGraphColors::Data, "DataColorBox"),
    Color(Settings::FilteredColor, &TGraphColors::Filtered, "FilteredColorBox"),
    Switch(Settings::ClassColors, &TGraphColors::ClassColors, "ClassColorsCheck"),
    Switch(Settings::QuantLane, &TGraphColors::QuantLane, "QuantLaneCheck"),
    Switch(Settings::QuantLaneAq, &TGraphColors::QuantLaneAq, "QuantLaneAqCheck"),
    Switch(Settings::BitrateLine, &TGraphColors::BitrateLine, "BitrateLineCheck"),
    Switch(Settings::IntervalBars, &TGraphColors::IntervalBars, "IntervalBarsCheck"),
    Color(Settings::IFrameColor, &TGraphColors::IFrameColor, "IFrameColorBox"),
    Color(Settings::PFrameColor, &TGraphColors::PFrameColor, "PFrameColorBox"),
    Color(Settings::BFrameColor, &TGraphColors::BFrameColor, "BFrameColorBox"),
    Color(Settings::OtherFrameColor, &TGraphColors::OtherFrameColor, "OtherFrameColorBox"),
    Number(Settings::VbvMaxRate, &TGraphColors::VbvMaxKbps, "VbvMaxRateEdit"),
    Number(Settings::VbvBufferSize, &TGraphColors::VbvBufferKbits, "VbvBufferSizeEdit"),
    Number(Settings::VbvInitialFill, &TGraphColors::VbvInitialKbits, "VbvInitialFillEdit"),
};

}  // namespace

std::span<const TGraphColorsField> GraphColorsFields() { return Fields; }

// The members have no initializers of their own, so one without a row in the table would stay
// indeterminate.
TGraphColors::TGraphColors() {
  for (const TGraphColorsField& f : Fields) {
    if (f.Color) this->*f.ColorMember = f.Color->Default;
    if (f.Switch) this->*f.SwitchMember = f.Switch->Default;
    if (f.Number) this->*f.NumberMember = f.Number->Default;
  }
}

void TGraphColors::Save(TSettingsStore& Store) const {
  for (const TGraphColorsField& f : Fields) {
    // The test is on the setting's pointer, not on the value, so an option that is false or a
    // number that is 0 reaches Write too.
    if (f.Color) Store.Write(*f.Color, this->*f.ColorMember);
    if (f.Switch) Store.Write(*f.Switch, this->*f.SwitchMember);
    if (f.Number) Store.Write(*f.Number, this->*f.NumberMember);
  }
}

void TGraphColors::Load(TSettingsStore& Store) {
  for (const TGraphColorsField& f : Fields) {
    if (f.Color)
      if (const std::optional<TColor> value = Store.Read(*f.Color)) this->*f.ColorMember = *value;
    if (f.Switch)
      if (const std::optional<bool> value = Store.Read(*f.Switch)) this->*f.SwitchMember = *value;
    if (f.Number)
      if (const std::optional<Extended> value = Store.Read(*f.Number)) this->*f.NumberMember = *value;
  }
}
