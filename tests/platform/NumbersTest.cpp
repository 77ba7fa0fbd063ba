/*
 * Checks how text becomes an integer, how halves are rounded, how I/O error codes get their
 * messages and how long values are shortened when quoted. TryStrToInt answers refused text with an
 * empty optional, while StrToInt throws EConvertError with a message quoting the text. That quote
 * obeys the forty-character limit checked on ValueExcerpt, so a change to the limit shows in both
 * places.
 */
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/Numbers.h"

namespace {

struct IntCase {
  const char* text;
  std::optional<int32_t> value;
};

class StrToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, FollowsTheIntegerRules) {
  const IntCase& c = GetParam();
  EXPECT_EQ(TryStrToInt(c.text), c.value) << "text: '" << c.text << "'";
}

// Hexadecimal text may fill all 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648 is one
// past the largest value and is refused. $100000000 needs a 33rd bit. Leading spaces are skipped,
// but a leading tab or a trailing space is an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    testing::Values(IntCase{"0", 0}, IntCase{"+7", 7}, IntCase{"-3", -3}, IntCase{"$1F", 31},
                    IntCase{"x1f", 31}, IntCase{"X10", 16}, IntCase{"0x10", 16}, IntCase{"0X10", 16},
                    IntCase{"$FFFFFFFF", -1}, IntCase{"-$1", -1}, IntCase{"2147483647", 2147483647},
                    IntCase{"-2147483648", INT32_MIN}, IntCase{"2147483648", std::nullopt},
                    IntCase{"$100000000", std::nullopt}, IntCase{"  12", 12}, IntCase{"12 ", std::nullopt},
                    IntCase{"", std::nullopt}, IntCase{"-", std::nullopt}, IntCase{"$", std::nullopt},
                    IntCase{"1.5", std::nullopt}, IntCase{"1,500", std::nullopt}, IntCase{"abc", std::nullopt},
                    IntCase{"\t5", std::nullopt}, IntCase{"99999999999999999999", std::nullopt}));

TEST(StrToInt, RaisesTheConversionMessage) {
  try {
    StrToInt("12 ");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'12 ' is not a valid integer value");
  }
}

TEST(RoundTiesEven, RoundsHalvesToEven) {
  EXPECT_EQ(RoundTiesEven(2.5L), 2);
  EXPECT_EQ(RoundTiesEven(3.5L), 4);
  EXPECT_EQ(RoundTiesEven(-2.5L), -2);
  EXPECT_EQ(RoundTiesEven(2.5000001L), 3);
  // 1000000 / 191.808 is about 5213.55, which is no tie and goes to the nearer 5214.
  EXPECT_EQ(RoundTiesEven(1000.0L * 1000 / (23.976L * 8)), 5214);
}

TEST(InOutErrors, CarryTheirCodeAndMessage) {
  // Code 13 stands for those without a text of their own: the message then carries the number.
  const std::pair<int, const char*> cases[] = {{2, "File not found"},    {3, "Invalid filename"},
                                               {4, "Too many open files"}, {5, "File access denied"},
                                               {106, "Invalid numeric input"}, {13, "I/O error 13"}};
  for (const auto& [code, message] : cases) {
    const EInOutError e = MakeInOutError(code);
    EXPECT_EQ(e.ErrorCode, code);
    EXPECT_EQ(e.Message, message);
  }
}

// ---- Values quoted in messages ----

struct ExcerptCase {
  const char* name;
  std::string value;
  std::string excerpt;
};

// Without this, gtest would print the raw bytes of the struct when a case fails.
void PrintTo(const ExcerptCase& c, std::ostream* os) { *os << c.name; }

class ValueExcerptTest : public testing::TestWithParam<ExcerptCase> {};

TEST_P(ValueExcerptTest, KeepsFortyCharactersWholeThenAnEllipsis) {
  EXPECT_EQ(ValueExcerpt(GetParam().value), GetParam().excerpt);
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Forty two-byte characters are 80 bytes and still pass whole. In the last case 39 letters and one
// four-byte character make 40 characters in 43 bytes, so only the "b" gives way to the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueExcerptTest,
    testing::Values(ExcerptCase{"Empty", "", ""}, ExcerptCase{"Short", "12x", "12x"},
                    ExcerptCase{"FortyCharacters", std::string(40, '9'), std::string(40, '9')},
                    ExcerptCase{"FortyOne", std::string(41, '9'), std::string(40, '9') + "\u2026"},
                    ExcerptCase{"AMillion", std::string(1000000, '7'), std::string(40, '7') + "\u2026"},
                    // Characters, not bytes: two-byte and four-byte characters stay whole.
                    ExcerptCase{"FortyTwoByteCharacters", Repeated("\u00e9", 40), Repeated("\u00e9", 40)},
                    ExcerptCase{"FortyOneTwoByteCharacters", Repeated("\u00e9", 41),
                                Repeated("\u00e9", 40) + "\u2026"},
                    ExcerptCase{"AFourByteCharacterLast", std::string(39, 'a') + "\U0001F600" + "b",
                                std::string(39, 'a') + "\U0001F600" + "\u2026"}),
    [](const testing::TestParamInfo<ExcerptCase>& info) { return std::string(info.param.name); });

TEST(StrToInt, ALongTextIsQuotedShort) {
  try {
    StrToInt(std::string(100000, '1') + "x");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'" + std::string(40, '1') + "\u2026' is not a valid integer value");
  }
}

}  // namespace
