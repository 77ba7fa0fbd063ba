#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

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
  // Only "." and empty parts go: ".." is left to the file system, since through a symbolic
  // link it is not the textual parent, so the full name opens the very file the name did.
  const QString absolute =
      fileName.startsWith(QLatin1Char('/')) ? fileName : QDir::currentPath() + QLatin1Char('/') + fileName;
  QStringList parts;
  for (const QString& part : absolute.split(QLatin1Char('/')))
    if (!part.isEmpty() && part != QLatin1String(".")) parts << part;
  return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool FileExists(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir();
}

QString AnsiLowerCase(const QString& text) { return QLocale::system().toLower(text); }

int AnsiCompareText(const QString& a, const QString& b) {
  return QString::localeAwareCompare(AnsiLowerCase(a), AnsiLowerCase(b));
}
