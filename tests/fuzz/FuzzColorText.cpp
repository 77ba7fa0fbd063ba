// Colour text: any text is a colour or a conversion error, and every 32-bit colour written as
// text reads back as itself.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/ColorText.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const TColor color = StringToColor(text);
    if (StringToColor(ColorToString(color)) != color) std::abort();
  } catch (const EConvertError&) {
  }
  if (size >= 4) {
    TColor color;
    std::memcpy(&color, data, 4);
    if (StringToColor(ColorToString(color)) != color) std::abort();
  }
  return 0;
}
