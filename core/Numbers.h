#pragma once
// Number text and rounding shared by the statistics reader and the windows.

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Frame rates and kbps values are computed in 80-bit x87 extended precision.
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the 80-bit x87 format");

// Rounds to the nearest integer, ties to even (the default rounding mode).
int64_t RoundTiesEven(Extended value);

// Decimal text, a minus sign for negative numbers, no group separators.
std::string IntToStr(int64_t value);

// The integer rules of the statistics reader: an optional "+" or "-", then decimal digits
// within the 32-bit signed range, or hexadecimal digits after "$", "x", "X", "0x" or "0X"
// fitting 32 bits and taken as a 32-bit pattern ($FFFFFFFF is -1). Nothing may follow.
std::optional<int32_t> ParseInt32Token(std::string_view token);

// StrToInt: optional leading blanks, then a token as above. Raises EConvertError
// "'%s' is not a valid integer value" when the text is not such a number.
std::optional<int32_t> TryStrToInt(std::string_view text);
int32_t StrToInt(std::string_view text);
