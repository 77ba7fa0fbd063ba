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
// The locale's lower case.
QString AnsiLowerCase(const QString& text);
// Case-insensitive comparison in the user's locale: < 0, 0 or > 0.
int AnsiCompareText(const QString& a, const QString& b);
