#pragma once
// The eight colours with which the graph paints its plot and its scale strip, and the painting
// options stored with them: bars in the colours of their frame class, the quantizer and
// block-mix lane, the bitrate of the surrounding second, the keyframe-interval bars.

#include "platform/Colors.h"
#include "platform/Persistent.h"

class QString;
class TRegistry;

class TGraphColors : public TPersistent {
public:
  TGraphColors() = default;
  // Copies all eight colours and the painting options from another colour set. Any other class fails with
  // EInvalidCast "Invalid class typecast"; nil fails as the base does. Nothing is copied then.
  void Assign(const TPersistent* Source) override;
  std::string ClassName() const override { return "TGraphColors"; }

  // The eight colours as colour text on the open Graph key, each in its own step whose
  // failure is ignored; then the painting options, written only where they differ from their
  // defaults or are stored already, so that a store of defaults holds the eight colours alone.
  void SaveToRegistry(TRegistry& Registry) const;
  void LoadFromRegistry(TRegistry& Registry);
  static void WriteColor(TRegistry& Registry, const QString& Name, TColor Value);
  // Field takes the colour only when the text could be read and converted.
  static void ReadColor(TRegistry& Registry, const QString& Name, TColor& Field);

  // Declared in this order; the published order is Background, Axes, Text, Gridlines,
  // Threshold, Average, Filtered, Data.
  TColor Axes = clBlack;
  TColor Background = clWhite;
  TColor Text = clBlack;
  TColor Gridlines = clSilver;
  TColor Threshold = clRed;
  TColor Data = clBlack;
  TColor Filtered = clTeal;
  TColor Average = clYellow;

  // Painting options; every one off by default, and then the graph paints as without them.
  bool ClassColors = false;  // each data bar in the colour of its column's largest frame's class
  TColor IFrameColor = clPurple;
  TColor PFrameColor = clBlue;
  TColor BFrameColor = clGreen;
  TColor OtherFrameColor = clGray;
  bool QuantLane = false;     // the quantizer and block-mix lane under the plot
  bool BitrateLine = false;   // the bitrate of the surrounding second over the bars
  bool IntervalBars = false;  // each keyframe interval's mean size as one flat bar

private:
  void SavePaintOptions(TRegistry& Registry) const;
  void LoadPaintOptions(TRegistry& Registry);
};
