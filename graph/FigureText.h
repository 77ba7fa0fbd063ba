#pragma once
// Figures as the Statistics window writes them: the separators of the user's locale, a dash for
// a figure that the range or the frame rate leaves undefined.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace FigureText {

inline const QString Undefined = QStringLiteral("\u2014");

inline QString Whole(int64_t Value) { return QLocale().toString(static_cast<qlonglong>(Value)); }

inline QString Fixed(const std::optional<double>& Value, int Decimals, const QString& Unit = {}) {
  if (!Value) return Undefined;
  return QLocale().toString(*Value, 'f', Decimals) + Unit;
}

}  // namespace FigureText
