#include "platform/FloatText.h"

#include <locale.h>

#include <QLocale>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Exceptions.h"

namespace {

// The C library formats and parses with the process locale, which QApplication sets from the
// environment; every conversion here runs under the fixed "C" locale instead and applies the
// separator of FormatSettings() itself.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

class TCLocaleScope {
public:
  TCLocaleScope() : FPrevious(uselocale(CLocale())) {}
  ~TCLocaleScope() { uselocale(FPrevious); }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

private:
  locale_t FPrevious;
};

template <typename... Args>
std::string CFormat(const char* format, Args... args) {
  TCLocaleScope scope;
  // Fixed notation of a large extended value runs to thousands of digits.
  std::string text(64, '\0');
  int n = std::snprintf(text.data(), text.size() + 1, format, args...);
  if (n > static_cast<int>(text.size())) {
    text.resize(static_cast<size_t>(n));
    n = std::snprintf(text.data(), text.size() + 1, format, args...);
  }
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

QString NonFiniteText(Extended value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

}  // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = [] {
    TFormatSettings s;
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1) s.DecimalSeparator = point.at(0);
    return s;
  }();
  return settings;
}

QString FloatToStr(Extended value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return QStringLiteral("0");
  // "-d.ddddddddddddddde-X": the 15 significant digits, rounded by the C library, and the
  // decimal exponent of the first digit.
  const std::string sci = CFormat("%.14Le", value);
  const bool negative = sci[0] == '-';
  std::string digits;
  size_t i = negative ? 1 : 0;
  for (; i < sci.size() && sci[i] != 'e'; ++i)
    if (sci[i] >= '0' && sci[i] <= '9') digits += sci[i];
  const int exponent = std::atoi(sci.c_str() + i + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const QChar separator = FormatSettings().DecimalSeparator;
  QString text = negative ? QStringLiteral("-") : QString();
  if (exponent < -4 || exponent >= 15) {
    text += QLatin1Char(digits[0]);
    if (digits.size() > 1) text += separator + QString::fromLatin1(digits.c_str() + 1);
    text += QLatin1Char('E') + QString::number(exponent);
  } else if (exponent < 0) {
    text += QLatin1Char('0') + QString(separator) + QString(-exponent - 1, QLatin1Char('0')) +
            QString::fromLatin1(digits.c_str());
  } else {
    const size_t integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      text += QString::fromLatin1(digits.c_str()) +
              QString(static_cast<qsizetype>(integerDigits - digits.size()), QLatin1Char('0'));
    } else {
      text += QString::fromLatin1(digits.c_str(), static_cast<qsizetype>(integerDigits)) + separator +
              QString::fromLatin1(digits.c_str() + integerDigits);
    }
  }
  return text;
}

std::optional<Extended> TryStrToFloat(const QString& text) {
  const QChar separator = FormatSettings().DecimalSeparator;
  qsizetype i = 0;
  qsizetype end = text.size();
  while (i < end && text[i] == QLatin1Char(' ')) ++i;
  while (end > i && text[end - 1] == QLatin1Char(' ')) --end;

  // A normalised copy for strtold: sign, digits, ".", digits, "e", sign, digits.
  std::string normal;
  auto isDigit = [&](qsizetype k) {
    return k < end && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9');
  };
  if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) normal += text[i++].toLatin1();
  int mantissaDigits = 0;
  for (; isDigit(i); ++i, ++mantissaDigits) normal += text[i].toLatin1();
  if (i < end && text[i] == separator) {
    normal += '.';
    for (++i; isDigit(i); ++i, ++mantissaDigits) normal += text[i].toLatin1();
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
    normal += 'e';
    ++i;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
      normal += text[i++].toLatin1();
    if (!isDigit(i)) return std::nullopt;
    for (; isDigit(i); ++i) normal += text[i].toLatin1();
  }
  if (i != end) return std::nullopt;

  Extended value;
  {
    TCLocaleScope scope;
    value = std::strtold(normal.c_str(), nullptr);
  }
  // A value beyond the extended range is not a number this program can hold; an underflow to
  // a tiny value or zero is taken as it comes.
  if (std::isinf(value)) return std::nullopt;
  return value;
}

Extended StrToFloat(const QString& text) {
  if (const auto value = TryStrToFloat(text)) return *value;
  throw EConvertError("'" + ValueExcerpt(text.toStdString()) + "' is not a valid floating point value");
}

QString FormatFixed2(Extended value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  std::string fixed = CFormat("%.2Lf", value);
  // A value that rounds to zero shows no sign.
  if (fixed == "-0.00") fixed = "0.00";
  QString text = QString::fromLatin1(fixed.c_str());
  text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
  return text;
}
