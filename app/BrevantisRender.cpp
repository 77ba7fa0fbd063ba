#include "app/BrevantisRender.h"

#include <QFile>
#include <QImage>
#include <cstdio>
#include <exception>

#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "media/MediaSource.h"
#include "platform/ExportFile.h"

namespace {

int Failed(const std::string& File, const std::exception& Error) {
  std::fprintf(stderr, "brevantis: %s: %s\n", File.c_str(), Error.what());
  return ToolReadError;
}

void SavePng(const QImage& Picture, const std::string& FileName) {
  TExportFile out(QFile::decodeName(FileName.c_str()));
  if (!Picture.save(&out.Device(), "PNG")) throw Exception("Cannot write \"" + FileName + "\" as PNG");
  out.Commit();
}

}  // namespace

int RunPictureTool(const TToolOptions& Options) {
  QImage picture;
  try {
    TMediaSource source;
    source.Open(QFile::decodeName(Options.File.c_str()));
    const int32_t length = source.Info().Length;
    if (*Options.Frame >= length)
      throw Exception("Frame " + IntToStr(static_cast<int32_t>(*Options.Frame)) + " is not in the video, whose frames are 0 to " +
                      IntToStr(length - 1));
    picture = source.Seek(static_cast<int32_t>(*Options.Frame));
    if (picture.isNull()) throw Exception("Frame " + IntToStr(static_cast<int32_t>(*Options.Frame)) + " could not be decoded");
  } catch (const std::exception& e) {
    return Failed(Options.File, e);
  }
  try {
    SavePng(picture, *Options.Png);
  } catch (const std::exception& e) {
    return Failed(*Options.Png, e);
  }
  return ToolOk;
}
