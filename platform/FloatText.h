#pragma once
// Floating-point text with the decimal separator of the user's regional settings.

#include <QChar>
#include <QString>
#include <optional>

#include "core/Numbers.h"

struct TFormatSettings {
  QChar DecimalSeparator = QLatin1Char('.');
};

// The settings in use: initialised from QLocale::system(); tests may change them.
TFormatSettings& FormatSettings();

// General format, 15 significant digits, the shortest text: no trailing zeros, no separator for
// whole values; an "E" exponent outside 0.0001 ... 15 integer digits; 0 is "0".
QString FloatToStr(Extended value);
// An optional sign, digits with one decimal separator and an optional exponent, with blanks
// around. Raises EConvertError "'%s' is not a valid floating point value".
Extended StrToFloat(const QString& text);
std::optional<Extended> TryStrToFloat(const QString& text);
// Format's "%f": fixed point, two decimals, rounded, no group separators, a minus when negative.
QString FormatFixed2(Extended value);
