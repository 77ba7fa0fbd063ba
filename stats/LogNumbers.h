#pragma once
// The numbers of an encoder log's rows: whole values, values in hundredths and the rounding
// of sums, exactly and without overflow, for the log reader.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace LogNumbers {

// Whole numbers up to 18 digits, so that sums of five of them cannot overflow.
inline bool ParseWhole(const char* p, const char* end, int64_t& value) {
  const bool negative = p < end && *p == '-';
  p += negative || (p < end && *p == '+');
  if (p == end || end - p > 18) return false;
  int64_t v = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = negative ? -v : v;
  return true;
}

// Decimal text in hundredths, exactly: digits beyond the second decimal round to nearest,
// ties to even.
inline bool ParseHundredths(const char* p, const char* end, int64_t& value) {
  const bool negative = p < end && *p == '-';
  p += negative || (p < end && *p == '+');
  int64_t whole = 0;
  int digits = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p, ++digits) {
    if (digits == 15) return false;
    whole = whole * 10 + (*p - '0');
  }
  int64_t hundredths = whole * 100;
  if (p < end && *p == '.') {
    ++p;
    int fraction = 0;
    int beyond = 0;  // 0 nothing after the second decimal, 1 less than half, 2 half, 3 more
    for (int place = 0; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p, ++place, ++digits) {
      const int digit = *p - '0';
      if (place == 0)
        fraction += digit * 10;
      else if (place == 1)
        fraction += digit;
      else if (place == 2)
        beyond = digit > 5 ? 3 : digit == 5 ? 2 : digit > 0 ? 1 : 0;
      else if (digit > 0 && beyond != 3)
        beyond = beyond == 2 ? 3 : std::max(beyond, 1);
    }
    hundredths += fraction;
    if (beyond == 3 || (beyond == 2 && (hundredths & 1))) ++hundredths;
  }
  if (p != end || digits == 0) return false;
  value = negative ? -hundredths : hundredths;
  return true;
}

// Up to seven digits at p (eight bytes readable) converted at once, without a branch on their
// number, which varies from row to row and would be mispredicted; false for none or more.
inline bool ReadShortDigits(const char*& p, int64_t& value) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  const uint64_t digits = word - 0x3030303030303030u;
  // A byte's top bit is set from the first byte that is no digit on (borrows and carries only
  // reach the bytes after it).
  const uint64_t other = (digits | (digits + 0x7676767676767676u)) & 0x8080808080808080u;
  const int count = std::countr_zero(other) >> 3;  // 8 when every byte is a digit
  if (count == 0 || count == 8) return false;
  uint64_t v = digits << (64 - 8 * count);  // the digits at the top, zeros in front
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
  value = static_cast<int64_t>(v);
  p += count;
  return true;
}

// Whole numbers from a sum, a quotient or hundredths: to nearest, ties to even. Inline, so
// that the constant divisors become multiplications.
[[gnu::always_inline]] inline int64_t DivideRounded(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  int64_t rest = value % divisor;
  if (rest < 0) {
    rest += divisor;
    --quotient;
  }
  // Without branches: the rests of real sizes are random and would be mispredicted.
  return quotient + ((2 * rest > divisor) | ((2 * rest == divisor) & (quotient & 1)));
}

}  // namespace LogNumbers
