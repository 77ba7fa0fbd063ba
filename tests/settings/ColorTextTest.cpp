/*
 * Pins down how TColor values turn into text and back. The parameterized suites take one direction
 * at a time: value to text, text to value, and text that must raise EConvertError. The two closing
 * tests join both directions, one by walking the ColorNames table in order and one by sending a
 * hex number through both calls.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/ColorText.h"
#include "core/Exceptions.h"

namespace {

// The value and the exact text expected for it, letter case and zero padding included.
struct WriteCase {
  TColor color;
  const char* text;
};

// googletest finds this overload through the argument's namespace and shows the text for a failing
// case; otherwise it would dump the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.text; }

class ColorToStringTest : public testing::TestWithParam<WriteCase> {};

TEST_P(ColorToStringTest, NamesOrEightHexDigits) {
  EXPECT_EQ(ColorToString(GetParam().color).toStdString(), GetParam().text);
}

// 0x0000FF is clRed because red sits in the low byte. A value with no name becomes a dollar sign
// and eight upper-case digits, so 1 gives $00000001.
INSTANTIATE_TEST_SUITE_P(
    Colors, ColorToStringTest,
    testing::Values(WriteCase{clBlack, "clBlack"}, WriteCase{0x0000FF, "clRed"}, WriteCase{clTeal, "clTeal"},
                    WriteCase{clMedGray, "clMedGray"}, WriteCase{clWindowText, "clWindowText"},
                    WriteCase{clScrollBar, "clScrollBar"}, WriteCase{clNone, "clNone"},
                    WriteCase{clDefault, "clDefault"}, WriteCase{0x00000001, "$00000001"},
                    WriteCase{0x00ABCDEF, "$00ABCDEF"}, WriteCase{0xFF000019, "$FF000019"},
                    WriteCase{0xFFFFFFFF, "$FFFFFFFF"}, WriteCase{0x12345678, "$12345678"}));

struct ReadCase {
  const char* text;
  TColor color;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class StringToColorTest : public testing::TestWithParam<ReadCase> {};

TEST_P(StringToColorTest, ReadsNamesAndIntegers) {
  EXPECT_EQ(StringToColor(QString::fromUtf8(GetParam().text)), GetParam().color) << GetParam().text;
}

// Numbers may be decimal, $ hex or 0x hex: 255, $ff and $000000FF are one colour. Leading blanks
// pass before a number, and -1 wraps to 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Texts, StringToColorTest,
                         testing::Values(ReadCase{"clwindowtext", clWindowText},
                                         ReadCase{"CLWINDOWTEXT", clWindowText},
                                         ReadCase{"clWindowText", clWindowText}, ReadCase{"clRed", clRed},
                                         ReadCase{"$000000FF", clRed}, ReadCase{"$ff", clRed},
                                         ReadCase{"255", clRed}, ReadCase{"0x1FFFFFFF", clNone},
                                         ReadCase{"  16777215", clWhite}, ReadCase{"-1", 0xFFFFFFFF},
                                         ReadCase{"$FF000008", clWindowText},
                                         ReadCase{"cl3ddkshadow", cl3DDkShadow}));

class StringToColorFailureTest : public testing::TestWithParam<const char*> {};

TEST_P(StringToColorFailureTest, RaisesTheIntegerMessage) {
  const std::string text = GetParam();
  try {
    StringToColor(QString::fromUtf8(text.c_str()));
    // Reached when the call returned normally. An exception of another type is not caught below
    // and fails the test as well.
    FAIL() << "no exception for " << text;
  } catch (const EConvertError& e) {
    // The message quotes the input unchanged, blanks and non-ASCII bytes included, even when it
    // was meant as a colour name.
    EXPECT_EQ(e.Message, "'" + text + "' is not a valid integer value");
  }
}

// Only ASCII letters fold: a name spelt with a Unicode long s or a Kelvin sign is no name.
INSTANTIATE_TEST_SUITE_P(Texts, StringToColorFailureTest,
                         testing::Values("purple-ish", "", "clRed ", " clRed", "clRedd", "clſilver",
                                         "clBlac\xE2\x84\xAA", "$1G", "4294967296", "12 ", "ünïcode"));

TEST(ColorText, FirstMatchInTableOrderWinsAndEveryNameRoundTrips) {
  // Values met so far. If two entries share a value, the first insert succeeds and the second does
  // not, which selects the check below.
  std::set<TColor> seen;
  for (const TColorName& entry : ColorNames) {
    const QString name = QString::fromLatin1(entry.Name);
    // Reading has to work for a later duplicate name too, although writing never produces that
    // name.
    EXPECT_EQ(StringToColor(name), entry.Value) << entry.Name;
    EXPECT_EQ(StringToColor(name.toLower()), entry.Value) << entry.Name;
    // A value that an earlier entry already named is written with that earlier name.
    if (seen.insert(entry.Value).second)
      EXPECT_EQ(ColorToString(entry.Value), name);
    else
      EXPECT_NE(ColorToString(entry.Value), name);
  }
}

// The text form is not remembered: $000000FF is read as 255, and 255 has a name, so the name comes
// back instead of the digits.
TEST(ColorText, ARedReadAsHexIsWrittenBackByName) {
  EXPECT_EQ(ColorToString(StringToColor(QStringLiteral("$000000FF"))), QStringLiteral("clRed"));
}

}  // namespace
