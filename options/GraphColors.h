#pragma once
// The eight colours with which the graph paints its plot and its scale strip, and the painting
// options stored with them: bars in the colours of their frame class, the quantizer and
// block-mix lane, the bitrate of the surrounding second, the keyframe-interval bars, and the
// decoder buffer for files whose log states no rate cap. A plain value: copies copy every field.

#include <span>

#include "platform/Colors.h"
#include "settings/SettingsSchema.h"

class TSettingsStore;

class TGraphColors {
public:
  // Every field at its setting's default (GraphColorsFields).
  TGraphColors();

  // Every field on the Graph key, each in its own step whose failure is ignored; the painting
  // options only where they differ from their defaults or are stored already, so that a store
  // of defaults holds the eight colours alone.
  void Save(TSettingsStore& Store) const;
  // Each field that is stored and valid; the others keep their values.
  void Load(TSettingsStore& Store);

  // The published order is Background, Axes, Text, Gridlines, Threshold, Average, Filtered, Data.
  TColor Axes;
  TColor Background;
  TColor Text;
  TColor Gridlines;
  TColor Threshold;
  TColor Data;
  TColor Filtered;
  TColor Average;

  // Painting options; every one off by default, and then the graph paints as without them.
  bool ClassColors;  // each data bar in the colour of its column's largest frame's class
  TColor IFrameColor;
  TColor PFrameColor;
  TColor BFrameColor;
  TColor OtherFrameColor;
  bool QuantLane;     // the quantizer and block-mix lane under the plot
  bool QuantLaneAq;   // in the lane, a log's adaptive quantizer (aq, q-aq) as a second line
  bool BitrateLine;   // the bitrate of the surrounding second over the bars
  bool IntervalBars;  // each keyframe interval's mean size as one flat bar
  // The decoder buffer where the file's log states no cap: rate (kbps), size and initial fill
  // (kbits). Off while the rate or the size is 0; a fill of 0 is 90 % of the size.
  Extended VbvMaxKbps;
  Extended VbvBufferKbits;
  Extended VbvInitialKbits;
};

// One field of the colour set: its setting (name and default), its member, and the object name
// of the control that edits it in the options dialog or its Painting page (a TColorBox for a
// colour, a QCheckBox for an option, a QLineEdit for a number, empty for 0). Exactly one of the
// three pairs is set.
struct TGraphColorsField {
  const TSetting<TColor>* Color = nullptr;
  TColor TGraphColors::*ColorMember = nullptr;
  const TSetting<bool>* Switch = nullptr;
  bool TGraphColors::*SwitchMember = nullptr;
  const char* Control = nullptr;
  const TSetting<Extended>* Number = nullptr;
  Extended TGraphColors::*NumberMember = nullptr;
};

// Every field, in the order they are written.
std::span<const TGraphColorsField> GraphColorsFields();
