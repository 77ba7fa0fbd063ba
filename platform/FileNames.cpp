/*
 * Carries file names between the system's bytes and QString, and takes names apart as text.
 * Decoding turns each byte outside valid UTF-8 into a lone low surrogate and encoding turns it
 * back, so such files can still be opened by name. CurrentFolder decodes what the system returns
 * and FileExists encodes what it passes on; the path functions look only at "/" and "." and don't
 * touch the disk.
 */
#include "platform/FileNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <cerrno>
#include <memory>

namespace {

// The length of the valid UTF-8 sequence at Bytes[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when none starts there; Code receives its code point.
int Utf8Sequence(const QByteArray& Bytes, qsizetype i, char32_t& Code) {
  const auto at = [&](qsizetype k) { return static_cast<unsigned char>(Bytes[k]); };
  const unsigned char lead = at(i);
  int length = 0;
  char32_t min = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
    Code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
    Code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
    Code = lead & 0x07;
  } else {
    return 0;
  }
  // Must precede the loop, which reads up to length bytes from i.
  if (i + length > Bytes.size()) return 0;
  for (int k = 1; k < length; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    Code = (Code << 6) | (at(i + k) & 0x3F);
  }
  // Surrogates must fail here: ED B2 80 would decode to U+DC80, the escape for the single byte
  // 0x80, and encode back as that byte.
  if (Code < min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
  return length;
}

// A byte that is no part of valid UTF-8 stands in a name as a lone low surrogate.
constexpr char16_t EscapeBase = 0xDC00;

}  // namespace

QString DecodeFileName(const QByteArray& name) {
  QString text;
  text.reserve(name.size());
  for (qsizetype i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    char32_t code = byte;
    const int length = byte < 0x80 ? 1 : Utf8Sequence(name, i, code);
    if (length == 0) {
      // Only this byte is consumed, so E2 41 gives U+DCE2 and then a normal "A".
      text += QChar(static_cast<char16_t>(EscapeBase + byte));
      ++i;
      continue;
    }
    text += QString::fromUcs4(&code, 1);
    i += length;
  }
  return text;
}

QByteArray EncodeFileName(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  qsizetype runStart = 0;
  // The extra step at i == size flushes the last run of ordinary text.
  for (qsizetype i = 0; i <= name.size(); ++i) {
    // A low surrogate after a high one is half of a real character, not an escape.
    const bool escape = i < name.size() && name[i].unicode() >= EscapeBase + 0x80 &&
                        name[i].unicode() <= EscapeBase + 0xFF && (i == 0 || !name[i - 1].isHighSurrogate());
    if (!escape && i < name.size()) continue;
    bytes += QStringView(name).mid(runStart, i - runStart).toUtf8();
    if (escape) bytes += static_cast<char>(name[i].unicode() - EscapeBase);
    runStart = i + 1;
  }
  return bytes;
}

QString CurrentFolder() {
  for (size_t size = 4096;; size *= 2) {
    std::unique_ptr<char[]> buffer(new char[size]);
    if (::getcwd(buffer.get(), size)) return DecodeFileName(QByteArray(buffer.get()));
    // ERANGE means the buffer was too small, so the loop doubles it; other errors fall back to
    // Qt's answer.
    if (errno != ERANGE) return QDir::currentPath();
  }
}

QString ExtractFileName(const QString& fileName) {
  // Without a slash lastIndexOf gives -1, so the whole name is returned here and an empty path in
  // ExtractFilePath.
  return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFilePath(const QString& fileName) {
  return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension. ".profile" is all
  // extension.
  if (dot <= slash) return QString();
  return fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
  const QString ext = ExtractFileExt(fileName);
  // The new extension brings its own dot; a name without one simply gets it appended.
  return fileName.left(fileName.size() - ext.size()) + extension;
}

QString ExpandUNCFileName(const QString& fileName) {
  if (fileName.isEmpty()) return fileName;
  // Only "." and empty parts go: ".." is left to the file system, since through a symbolic
  // link it is not the textual parent, so the full name opens the very file the name did.
  const QString absolute =
      fileName.startsWith(QLatin1Char('/')) ? fileName : CurrentFolder() + QLatin1Char('/') + fileName;
  QStringList parts;
  for (const QString& part : absolute.split(QLatin1Char('/')))
    if (!part.isEmpty() && part != QLatin1String(".")) parts << part;
  // "/a//./b/../c/" becomes "/a/b/../c", without the trailing slash.
  return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool FileExists(const QString& fileName) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder or to nothing gives false.
  return !fileName.isEmpty() && ::stat(EncodeFileName(fileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString AnsiLowerCase(const QString& text) { return QLocale::system().toLower(text); }

// Unlike AnsiLowerCase, gives the same result under every locale and leaves accented letters
// alone.
QString AsciiLowerCase(const QString& text) {
  QString lower = text;
  for (QChar& c : lower)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
  return lower;
}

int AnsiCompareText(const QString& a, const QString& b) {
  // Lowering both sides first leaves the order to the locale, with case playing no part.
  return QString::localeAwareCompare(AnsiLowerCase(a), AnsiLowerCase(b));
}
