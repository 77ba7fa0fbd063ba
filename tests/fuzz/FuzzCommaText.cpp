// Comma text: any text reads without failing; a list written reads back equal, and the text
// of a list read from any text reads back as the same list.

#include <cstdint>
#include <cstdlib>

#include "platform/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList read = ParseCommaText(text);
  if (ParseCommaText(CommaTextOf(read)) != read) std::abort();
  // The input as a list of entries separated by zero bytes.
  const QStringList list = text.split(QChar(0));
  if (ParseCommaText(CommaTextOf(list)) != list) std::abort();
  return 0;
}
