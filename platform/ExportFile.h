#pragma once
// A file written whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target only once everything is written and flushed. A failure anywhere
// leaves the old file (or no file) as it was and raises an Exception naming the file.

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <string>
#include <string_view>

class TExportFile {
public:
  // Creates the temporary file; raises when the folder cannot take it.
  explicit TExportFile(const QString& FileName);
  TExportFile(const TExportFile&) = delete;
  TExportFile& operator=(const TExportFile&) = delete;

  // The open temporary file, for writers that take a QIODevice (images, SVG).
  QIODevice& Device() { return FFile; }
  void Write(std::string_view Bytes);
  // Renames the temporary file over the target; raises on any earlier or present failure.
  void Commit();
  // For a writer on Device() that failed (errno cleared before it): raises with the system's
  // reason where a write failed, else "Cannot write NAME as Writing". The target stays as it was.
  [[noreturn]] void Failed(const std::string& Writing);

private:
  // Raises with the reason of errno Code, or Qt's where Code is 0; the target stays as it was.
  [[noreturn]] void Fail(int Code);
  QSaveFile FFile;
};

// Writes the picture as a PNG file through a TExportFile.
void SavePngFile(const QImage& Picture, const QString& FileName);
