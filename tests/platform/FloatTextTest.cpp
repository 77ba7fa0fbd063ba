/*
 * Checks the conversion of Extended numbers to text and back, under a decimal point and a decimal
 * comma. The separator lives in the shared FormatSettings(), so tests that depend on it change it
 * through a scope object that puts the old one back. Cases are written once with a point and run
 * for both separators. Further tests cover full precision, the process locale, error messages and
 * the fixed format with two decimals.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "platform/FloatText.h"
#include "core/Exceptions.h"
#include "tests/tools/Fixtures.h"

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Runs a case under the given decimal separator and restores the previous one.
class SeparatorScope {
public:
  // The initializer saves the old separator before the body overwrites it.
  explicit SeparatorScope(QChar separator) : FPrevious(FormatSettings().DecimalSeparator) {
    FormatSettings().DecimalSeparator = separator;
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT or an
  // exception; otherwise the separator would leak into later tests.
  ~SeparatorScope() { FormatSettings().DecimalSeparator = FPrevious; }

private:
  QChar FPrevious;
};

// Case texts are written with '.', which each run replaces by the separator under test.
QString WithSeparator(const char* text, QChar separator) {
  // A comma already in the text is left alone, so such a text would mean different things in the
  // two runs. The cases that need a comma are therefore written out in their own test.
  QString s = QString::fromLatin1(text);
  s.replace(QLatin1Char('.'), separator);
  return s;
}

const QChar kSeparators[] = {QLatin1Char('.'), QLatin1Char(',')};

struct ToTextCase {
  Extended value;
  const char* text;
};

class FloatToStrTest : public testing::TestWithParam<ToTextCase> {};

TEST_P(FloatToStrTest, WritesTheGeneralFormat) {
  for (const QChar separator : kSeparators) {
    SeparatorScope scope(separator);
    EXPECT_EQ(FloatToStr(GetParam().value), WithSeparator(GetParam().text, separator))
        << "separator " << separator.toLatin1();
  }
}

// At most 15 significant digits are written and trailing zeros are dropped. Plain notation ends
// where 15 digits no longer hold the integer part, and that is decided after rounding:
// 999999999999999.5 rounds up to 1E15. At the small end 0.0001 stays plain and 0.00001 becomes
// 1E-5. Negative zero loses its sign. The 1.5e4000 case needs an Extended with a wider exponent
// than double, whose largest value is about 1.8E308.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToStrTest,
    testing::Values(ToTextCase{0, "0"}, ToTextCase{-0.0L, "0"}, ToTextCase{15000, "15000"},
                    ToTextCase{-15000, "-15000"}, ToTextCase{23.976L, "23.976"}, ToTextCase{24, "24"},
                    ToTextCase{15000 * 23.976L * 8 / 1000, "2877.12"}, ToTextCase{0.5L, "0.5"},
                    ToTextCase{1.0L / 3, "0.333333333333333"}, ToTextCase{2.0L / 3, "0.666666666666667"},
                    ToTextCase{123456789012345.0L, "123456789012345"},
                    ToTextCase{1234567890123456.0L, "1.23456789012346E15"}, ToTextCase{1e15L, "1E15"},
                    ToTextCase{999999999999999.0L, "999999999999999"}, ToTextCase{999999999999999.5L, "1E15"},
                    ToTextCase{12345678901234.5L, "12345678901234.5"}, ToTextCase{0.0001L, "0.0001"},
                    ToTextCase{0.00012345L, "0.00012345"}, ToTextCase{0.00001L, "1E-5"},
                    ToTextCase{0.000015L, "1.5E-5"}, ToTextCase{-2.5e20L, "-2.5E20"},
                    ToTextCase{1e-300L, "1E-300"}, ToTextCase{1.5e4000L, "1.5E4000"}, ToTextCase{100, "100"},
                    ToTextCase{1.00000000000000001L, "1"}, ToTextCase{5214.0L, "5214"}));

TEST(FloatToStr, NonFiniteValuesHaveTheirNames) {
  EXPECT_EQ(FloatToStr(INFINITY), "INF");
  EXPECT_EQ(FloatToStr(-INFINITY), "-INF");
  EXPECT_EQ(FloatToStr(NAN), "NAN");
}

struct ParseCase {
  const char* text;
  // nullopt means that the text must be rejected.
  std::optional<Extended> value;
};

class StrToFloatTest : public testing::TestWithParam<ParseCase> {};

TEST_P(StrToFloatTest, FollowsTheNumberRules) {
  for (const QChar separator : kSeparators) {
    SeparatorScope scope(separator);
    const QString text = WithSeparator(GetParam().text, separator);
    EXPECT_EQ(TryStrToFloat(text), GetParam().value) << "text '" << text.toStdString() << "'";
  }
}

// Spaces around the number are allowed, but tabs and line breaks are not. Digits may be missing on
// one side of the separator, as in "5." and ".5", but not on both. The range is treated unevenly:
// 1e-5000 is too small and reads as 0, while 1e5000 is too large and is rejected. The "-0" case
// does not test the sign, because -0 == 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToFloatTest,
    testing::Values(
        ParseCase{"15000", 15000}, ParseCase{"23.976", 23.976L}, ParseCase{"24.000", 24},
        ParseCase{"+1.5", 1.5L}, ParseCase{"-1.5", -1.5L}, ParseCase{".5", 0.5L}, ParseCase{"5.", 5},
        ParseCase{"  7.25  ", 7.25L}, ParseCase{"1E15", 1e15L}, ParseCase{"1.5e-5", 1.5e-5L},
        ParseCase{"-2.5E+20", -2.5e20L}, ParseCase{"2E0", 2}, ParseCase{"0.0001", 0.0001L},
        ParseCase{"123456789012345", 123456789012345.0L}, ParseCase{"0", 0}, ParseCase{"-0", 0},
        ParseCase{"1e-5000", 0}, ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt},
        ParseCase{".", std::nullopt}, ParseCase{"-", std::nullopt}, ParseCase{"+.", std::nullopt},
        ParseCase{"1.2.3", std::nullopt}, ParseCase{"1 5", std::nullopt}, ParseCase{"- 1", std::nullopt},
        ParseCase{"1e", std::nullopt}, ParseCase{"1e+", std::nullopt}, ParseCase{"e5", std::nullopt},
        ParseCase{"1.5x", std::nullopt}, ParseCase{"$10", std::nullopt}, ParseCase{"0x10", std::nullopt},
        ParseCase{"\t1", std::nullopt}, ParseCase{"1\n", std::nullopt}, ParseCase{"inf", std::nullopt},
        ParseCase{"nan", std::nullopt}, ParseCase{"1e5000", std::nullopt}, ParseCase{"++1", std::nullopt},
        ParseCase{"1e1.5", std::nullopt}));

TEST(StrToFloat, TakesOnlyTheSeparatorInUse) {
  {
    SeparatorScope scope(QLatin1Char('.'));
    EXPECT_EQ(TryStrToFloat("1,5"), std::nullopt);
    // Thousands separators are not accepted, even where the comma could not be mistaken for the
    // decimal separator.
    EXPECT_EQ(TryStrToFloat("1,500.5"), std::nullopt);
  }
  {
    SeparatorScope scope(QLatin1Char(','));
    EXPECT_EQ(TryStrToFloat("1.5"), std::nullopt);
    EXPECT_EQ(TryStrToFloat("1,5"), 1.5L);
  }
}

TEST(StrToFloat, ParsesIntoFullExtendedPrecision) {
  // 0.1 in extended precision differs from 0.1 in double precision.
  EXPECT_EQ(StrToFloat("0.1"), 0.1L);
  // The cast widens a value that was already rounded to double, so equality here would mean that
  // the text had passed through a double on the way.
  EXPECT_NE(StrToFloat("0.1"), static_cast<Extended>(0.1));
  EXPECT_EQ(StrToFloat("23.976"), 23.976L);
}

TEST(FloatText, IgnoresTheProcessLocale) {
  // QApplication takes the process locale from the environment; a locale with a decimal comma
  // must not change how the text is read or written.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const QByteArray savedPath = qgetenv("LOCPATH");
  // glibc looks for locales in the directory named by LOCPATH, so the test can load its own German
  // locale without one being installed.
  qputenv("LOCPATH", FixturePath("locales").toLocal8Bit());
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  qputenv("LOCPATH", savedPath);
  // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
  if (!german) GTEST_SKIP() << "the de_DE fixture locale could not be made";
  {
    SeparatorScope scope(QLatin1Char('.'));
    EXPECT_EQ(TryStrToFloat("2.5"), 2.5L);
    EXPECT_EQ(TryStrToFloat("2,5"), std::nullopt);
    EXPECT_EQ(FloatToStr(2.5L), "2.5");
    EXPECT_EQ(FloatToStr(1.5e-5L), "1.5E-5");
    EXPECT_EQ(FormatFixed2(2.5L), "2.50");
  }
  // The checks above are EXPECTs, which do not leave the function on failure, so this line is
  // reached and later tests get the old locale back.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StrToFloat, RaisesTheConversionMessage) {
  try {
    StrToFloat(" 12abc");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message keeps the leading blank, so it quotes the original text and not a trimmed copy.
    EXPECT_EQ(e.Message, "' 12abc' is not a valid floating point value");
  }
}

TEST(FloatText, WrittenTextsReadBackUnchanged) {
  const Extended values[] = {23.976L, 2877.12L, 1.0L / 3, 1234567890123456.0L, 0.000015L, -2.5e20L};
  for (const QChar separator : kSeparators) {
    SeparatorScope scope(separator);
    for (const Extended v : values) {
      const QString text = FloatToStr(v);
      // Texts are compared, not numbers: 1/3 is cut to 15 digits, so the value read back differs
      // from the original, but writing it again must give the same text.
      EXPECT_EQ(FloatToStr(StrToFloat(text)), text);
    }
  }
}

TEST(FormatFixed2, WritesEveryDigitOfALargeValue) {
  SeparatorScope scope(QLatin1Char(','));
  const QString text = FormatFixed2(-1e300L);
  // One sign, 301 digits and three characters for the separator and two decimals. 1e300 has no
  // exact binary form, so the test looks at the length, the leading digits and the end, not at the
  // digits between.
  ASSERT_EQ(text.size(), 1 + 301 + 3);
  EXPECT_TRUE(text.startsWith("-1000000000000000000")) << text.left(30).toStdString();
  EXPECT_TRUE(text.endsWith(",00"));
  EXPECT_EQ(FormatFixed2(1.5e4000L).size(), 4001 + 3);
}

struct FixedCase {
  Extended value;
  const char* text;
};

class FormatFixed2Test : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixed2Test, WritesTwoDecimals) {
  for (const QChar separator : kSeparators) {
    SeparatorScope scope(separator);
    EXPECT_EQ(FormatFixed2(GetParam().value), WithSeparator(GetParam().text, separator));
  }
}

// 0.125 and 0.375 are exact in binary and lie halfway between two results; they go to the even
// digit, 0.12 and 0.38. A negative value that rounds to zero is written without a minus sign.
// Large values stay in plain notation, unlike in FloatToStr.
INSTANTIATE_TEST_SUITE_P(Values, FormatFixed2Test,
                         testing::Values(FixedCase{200, "200.00"}, FixedCase{0, "0.00"},
                                         FixedCase{-3.5L, "-3.50"}, FixedCase{2877.123L, "2877.12"},
                                         FixedCase{2877.126L, "2877.13"},
                                         FixedCase{1234567.891L, "1234567.89"}, FixedCase{0.125L, "0.12"},
                                         FixedCase{0.375L, "0.38"}, FixedCase{-0.001L, "0.00"},
                                         FixedCase{1e20L, "100000000000000000000.00"},
                                         FixedCase{1000 * 23.976L * 8 / 1000, "191.81"}));

}  // namespace
