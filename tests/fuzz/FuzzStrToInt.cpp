// StrToInt against a reference built from the standard library: the same value or the same refusal.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Numbers.h"

namespace {

std::optional<int32_t> Reference(const std::string& text) {
  // Only leading spaces are skipped; a tab or a trailing space fails the digit check below.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  std::string s = text.substr(i);
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  int base = 10;
  // The prefix follows the sign, so "-$10" gives -16; a bare "0x" leaves nothing and is refused.
  if (!s.empty() && s[0] == '$') s.erase(0, 1), base = 16;
  else if (!s.empty() && (s[0] == 'x' || s[0] == 'X')) s.erase(0, 1), base = 16;
  else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2), base = 16;
  if (s.empty()) return std::nullopt;
  // Checked first because strtoull would itself take blanks or a second sign and stop quietly at a
  // bad character.
  for (char c : s)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return std::nullopt;
  // strtoull sets errno on overflow but never clears it.
  errno = 0;
  const unsigned long long v = std::strtoull(s.c_str(), nullptr, base);
  if (errno == ERANGE || v > 0xFFFFFFFFull) return std::nullopt;
  if (base == 16) {
    uint32_t bits = static_cast<uint32_t>(v);
    // Hex digits are a 32-bit pattern: "$FFFFFFFF" is -1, and "-$FFFFFFFF" wraps to 1.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  if (negative) {
    // "-2147483648" passes; negating it in 64 bits avoids overflow.
    if (v > 2147483648ull) return std::nullopt;
    return static_cast<int32_t>(-static_cast<int64_t>(v));
  }
  if (v > 2147483647ull) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto got = TryStrToInt(text);
  // Two empty optionals are equal, so refusals must agree too.
  if (got != Reference(text)) std::abort();
  if (got) {
    // Decimal text reads back as itself.
    if (TryStrToInt(IntToStr(*got)) != got) std::abort();
  }
  return 0;
}
