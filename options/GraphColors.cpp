/*
 * Copies one colour set into another, checking the source's class before the first field is
 * written.
 */
#include "options/GraphColors.h"

#include "core/Exceptions.h"

void TGraphColors::Assign(const TPersistent* Source) {
  if (!Source) {
    // Null goes to the base here, as the cast below would report it as a wrong class.
    TPersistent::Assign(Source);
    return;
  }
  const auto* colors = dynamic_cast<const TGraphColors*>(Source);
  if (!colors) throw EInvalidCast("Invalid class typecast");
  // A new field must be added to this list, or copies lose it.
  Axes = colors->Axes;
  Background = colors->Background;
  Text = colors->Text;
  Gridlines = colors->Gridlines;
  Threshold = colors->Threshold;
  Data = colors->Data;
  Filtered = colors->Filtered;
  Average = colors->Average;
  ClassColors = colors->ClassColors;
  IFrameColor = colors->IFrameColor;
  PFrameColor = colors->PFrameColor;
  BFrameColor = colors->BFrameColor;
  OtherFrameColor = colors->OtherFrameColor;
  QuantLane = colors->QuantLane;
  BitrateLine = colors->BitrateLine;
  IntervalBars = colors->IntervalBars;
}
