/*
 * Checks that TGraphColors starts with its default colours and that an assigned copy is complete
 * and independent. Distinct fills the eight colours through the kFields table, and ExpectSame
 * walks the same table to compare two objects.
 */
#include <gtest/gtest.h>

#include "options/GraphColors.h"

namespace {

using Field = TColor TGraphColors::*;
// Position i here receives values[i] in Distinct, so both lists need the same length: a longer
// table would read past the end of values.
const Field kFields[] = {&TGraphColors::Background, &TGraphColors::Axes,      &TGraphColors::Text,
                         &TGraphColors::Gridlines,  &TGraphColors::Threshold, &TGraphColors::Average,
                         &TGraphColors::Filtered,   &TGraphColors::Data};

// Eight different colours, system-colour codes and values without a name among them.
TGraphColors Distinct() {
  const TColor values[] = {0x00123456, clBtnFace, clWindowText, 0xFF0000FF,
                           clNone,     clDefault, clMoneyGreen, 1};
  TGraphColors colors;
  for (size_t i = 0; i < std::size(kFields); ++i) colors.*kFields[i] = values[i];
  return colors;
}

void ExpectSame(const TGraphColors& a, const TGraphColors& b) {
  for (size_t i = 0; i < std::size(kFields); ++i) EXPECT_EQ(a.*kFields[i], b.*kFields[i]) << "colour " << i;
}

TEST(GraphColors, StartWithTheDefaults) {
  const TGraphColors colors;
  EXPECT_EQ(colors.Background, clWhite);
  EXPECT_EQ(colors.Axes, clBlack);
  EXPECT_EQ(colors.Text, clBlack);
  EXPECT_EQ(colors.Gridlines, clSilver);
  EXPECT_EQ(colors.Threshold, clRed);
  EXPECT_EQ(colors.Average, clYellow);
  EXPECT_EQ(colors.Filtered, clTeal);
  EXPECT_EQ(colors.Data, clBlack);
}

TEST(GraphColors, ACopyTakesEveryColourOnce) {
  TGraphColors source = Distinct();
  TGraphColors target;
  target = source;
  ExpectSame(target, Distinct());
  // Changing the source afterwards shows that the target holds its own values.
  source.Background = clRed;
  source.Data = clBlue;
  ExpectSame(target, Distinct());
}

}  // namespace
