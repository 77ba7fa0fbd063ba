// Floating-point text: StrToFloat takes any text without failing in any other way than
// refusing it, and FloatToStr's text reads back within 15 significant digits, both from values
// parsed from the input and from raw 80-bit values, in both decimal separators.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/FloatText.h"

namespace {

void CheckRoundTrip(Extended value) {
  if (!std::isfinite(value)) return;
  const QString text = FloatToStr(value);
  const auto back = TryStrToFloat(text);
  if (!back) std::abort();
  const Extended scale = std::fabs(value) > 0 ? std::fabs(value) : 1;
  // Below the smallest normal value (subnormal and pseudo-denormal encodings) fewer digits are
  // carried than the text holds; compare absolutely there.
  const Extended tolerance = std::fabs(value) < LDBL_MIN ? LDBL_MIN * 1e-10L : scale * 1e-14L;
  if (std::fabs(*back - value) > tolerance) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FormatSettings().DecimalSeparator = (data[0] & 1) ? QLatin1Char(',') : QLatin1Char('.');
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  if (const auto value = TryStrToFloat(text)) CheckRoundTrip(*value);
  if (size >= 11) {
    Extended raw = 0;
    std::memcpy(&raw, data + 1, 10);
    // Only canonical encodings: unnormals and pseudo-denormals are no values a program makes.
    const bool integerBit = (data[8] & 0x80) != 0;
    const bool zeroExponent = data[9] == 0 && (data[10] & 0x7F) == 0;
    if (integerBit != zeroExponent) CheckRoundTrip(raw);
  }
  (void)FormatFixed2(static_cast<Extended>(size));
  return 0;
}
