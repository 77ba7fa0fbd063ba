#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString ExtractFileName(const QString& fileName) {
  return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFilePath(const QString& fileName) {
  return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot <= slash) return QString();
  return fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
  const QString ext = ExtractFileExt(fileName);
  return fileName.left(fileName.size() - ext.size()) + extension;
}

QString ExpandUNCFileName(const QString& fileName) {
  if (fileName.isEmpty()) return fileName;
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

bool FileExists(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir();
}

QString AnsiLowerCase(const QString& text) { return QLocale::system().toLower(text); }

int AnsiCompareText(const QString& a, const QString& b) {
  return QString::localeAwareCompare(AnsiLowerCase(a), AnsiLowerCase(b));
}
