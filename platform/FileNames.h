#pragma once
// File-name helpers on "/" paths.

#include <QString>

// The extension of the name part, from its last "." (dot included); empty when there is none.
QString ExtractFileExt(const QString& fileName);
// The name with its extension replaced (appended when it has none).
QString ChangeFileExt(const QString& fileName, const QString& extension);
// The folder part with its trailing "/" (empty for a bare name).
QString ExtractFilePath(const QString& fileName);
// The name part, after the last "/".
QString ExtractFileName(const QString& fileName);
// An absolute path for the name (relative names are taken from the current folder) that names
// the same file: "." parts and doubled slashes go, ".." parts stay for the file system.
QString ExpandUNCFileName(const QString& fileName);
// True for an existing file, false for a folder or nothing.
bool FileExists(const QString& fileName);
// A name as the file system holds it (bytes) and as the program handles it: valid UTF-8 is
// decoded, and every other byte becomes a lone surrogate U+DC80 ... U+DCFF, so that a name in
// another encoding still opens. EncodeFileName gives back the very bytes; every open, stat and
// FFmpeg call takes its name from it.
QString DecodeFileName(const QByteArray& name);
QByteArray EncodeFileName(const QString& name);
// The current folder, decoded as above.
QString CurrentFolder();
// The locale's lower case.
QString AnsiLowerCase(const QString& text);
// Lower case for A ... Z only, whatever the locale: extensions are compared with it (a Turkish
// locale lowers "I" to a dotless "ı").
QString AsciiLowerCase(const QString& text);
// Case-insensitive comparison in the user's locale: < 0, 0 or > 0.
int AnsiCompareText(const QString& a, const QString& b);
