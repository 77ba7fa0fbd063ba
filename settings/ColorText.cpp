/*
 * Turns colours into settings text and back through one table of names, tried first in both
 * directions; a number is the fallback, written in hexadecimal and read by TryStrToInt.
 */
#include "settings/ColorText.h"

#include "core/Exceptions.h"
#include "core/Numbers.h"

namespace {

// Names match whatever the case of their ASCII letters, and only of those.
bool SameAsciiName(const QString& text, const char* name) {
  qsizetype i = 0;
  for (; name[i]; ++i) {
    if (i >= text.size()) return false;
    char16_t a = text[i].unicode();
    char16_t b = static_cast<unsigned char>(name[i]);
    if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
    if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
    if (a != b) return false;
  }
  // The name has ended, so the text must end too: "clRedX" stops here at 5 of 6 characters and is
  // no match.
  return i == text.size();
}

}  // namespace

QString ColorToString(TColor color) {
  for (const TColorName& entry : ColorNames)
    if (entry.Value == color) return QString::fromLatin1(entry.Name);
  // Padded with zeros to eight digits: 0x123456 gives "$00123456".
  return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString& text) {
  for (const TColorName& entry : ColorNames)
    if (SameAsciiName(text, entry.Name)) return entry.Value;
  const QByteArray utf8 = text.toUtf8();
  if (const auto value = TryStrToInt(std::string_view(utf8.constData(), utf8.size())))
    return static_cast<TColor>(*value);
  throw EConvertError("'" + ValueExcerpt(std::string_view(utf8.constData(), utf8.size())) +
                      "' is not a valid integer value");
}
