#pragma once
// The eight colours with which the graph paints its plot and its scale strip.

#include "platform/Colors.h"
#include "platform/Persistent.h"

class QString;
class TRegistry;

class TGraphColors : public TPersistent {
public:
  TGraphColors() = default;
  // Copies all eight colours from another colour set. Any other class fails with
  // EInvalidCast "Invalid class typecast"; nil fails as the base does. Nothing is copied then.
  void Assign(const TPersistent* Source) override;
  std::string ClassName() const override { return "TGraphColors"; }

  // The eight colours as colour text on the open Graph key, each in its own step whose
  // failure is ignored.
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
};
