#include "platform/ExportFile.h"

#include "core/Exceptions.h"

TExportFile::TExportFile(const QString& FileName) : FFile(FileName) {
  // A file that cannot be written in place is no better written through a plain write.
  FFile.setDirectWriteFallback(false);
  if (!FFile.open(QIODevice::WriteOnly)) Fail();
}

void TExportFile::Write(std::string_view Bytes) {
  if (FFile.write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size())) Fail();
}

void TExportFile::Commit() {
  // The last buffered bytes are written here: a full disk shows at this flush, which commit
  // would let pass and rename a cut-short file over the old one.
  if (!FFile.flush() || FFile.error() != QFileDevice::NoError) {
    const std::string message = FFile.errorString().toStdString();
    FFile.cancelWriting();
    throw Exception("Cannot write \"" + FFile.fileName().toStdString() + "\": " + message);
  }
  if (!FFile.commit()) Fail();
}

void TExportFile::Fail() const {
  throw Exception("Cannot write \"" + FFile.fileName().toStdString() + "\": " + FFile.errorString().toStdString());
}

void SavePngFile(const QImage& Picture, const QString& FileName) {
  TExportFile out(FileName);
  if (!Picture.save(&out.Device(), "PNG")) throw Exception("Cannot write \"" + FileName.toStdString() + "\" as PNG");
  out.Commit();
}
