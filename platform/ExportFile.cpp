#include "platform/ExportFile.h"

#include <cerrno>
#include <system_error>

#include "core/Exceptions.h"

TExportFile::TExportFile(const QString& FileName) : FFile(FileName) {
  // A file that cannot be written in place is no better written through a plain write.
  FFile.setDirectWriteFallback(false);
  errno = 0;
  if (!FFile.open(QIODevice::WriteOnly)) Fail(errno);
}

void TExportFile::Write(std::string_view Bytes) {
  errno = 0;
  if (FFile.write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size())) Fail(errno);
}

void TExportFile::Commit() {
  // The last buffered bytes are written here: a full disk shows at this flush, which commit
  // would let pass and rename a cut-short file over the old one.
  errno = 0;
  if (!FFile.flush() || FFile.error() != QFileDevice::NoError) Fail(errno);
  errno = 0;
  if (!FFile.commit()) Fail(errno);
}

void TExportFile::Failed(const std::string& Writing) {
  // A writer that stopped on a failing write names no reason of its own.
  if (FFile.error() != QFileDevice::NoError || errno != 0) Fail(errno);
  FFile.cancelWriting();
  throw Exception("Cannot write \"" + FFile.fileName().toStdString() + "\" as " + Writing);
}

void TExportFile::Fail(int Code) {
  // The system's reason: a write that stopped part way (a full disk) leaves Qt with no text of
  // its own ("Unknown error"), while the call's errno still names it.
  const std::string reason = Code != 0 ? std::generic_category().message(Code) : FFile.errorString().toStdString();
  FFile.cancelWriting();
  throw Exception("Cannot write \"" + FFile.fileName().toStdString() + "\": " + reason);
}

void SavePngFile(const QImage& Picture, const QString& FileName) {
  TExportFile out(FileName);
  errno = 0;
  if (!Picture.save(&out.Device(), "PNG")) out.Failed("PNG");
  out.Commit();
}
