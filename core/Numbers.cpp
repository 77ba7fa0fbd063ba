/*
 * Converts between integers and text and rounds extended values. StrToInt calls TryStrToInt, which
 * skips leading blanks and hands the rest to ParseInt32Token; a failure travels up as nullopt and
 * becomes an exception only in StrToInt.
 */
#include "core/Numbers.h"

#include <cmath>

#include "core/Exceptions.h"

// nearbyintl follows the current rounding mode, so 2.5 gives 2 only while the default is in force.
int64_t RoundTiesEven(Extended value) { return static_cast<int64_t>(std::nearbyintl(value)); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::optional<int32_t> ParseInt32Token(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checked after each digit, so the 64-bit product cannot wrap, however long the token.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    // A 32-bit pattern; the sign negates it as a 32-bit value.
    uint32_t bits = static_cast<uint32_t>(value);
    // Wraps modulo 2^32: -$1 becomes $FFFFFFFF, returned as -1.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  if (negative) {
    // The negative range reaches one further, to -2147483648; negating in 64 bits keeps that
    // magnitude representable.
    if (value > 2147483648ull) return std::nullopt;
    return static_cast<int32_t>(-static_cast<int64_t>(value));
  }
  if (value > 2147483647ull) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return ParseInt32Token(text.substr(i));
}

int32_t StrToInt(std::string_view text) {
  if (auto v = TryStrToInt(text)) return *v;
  throw EConvertError("'" + ValueExcerpt(text) + "' is not a valid integer value");
}
