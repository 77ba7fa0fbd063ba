#include "app/BrevantisRender.h"

#include <QFile>
#include <QImage>
#include <cstdio>
#include <exception>

#include "core/Exceptions.h"
#include "graph/GraphExport.h"
#include "graph/GraphModel.h"
#include "graph/GraphPainter.h"
#include "graph/VbvOptions.h"
#include "options/GraphColors.h"
#include "settings/SettingsStore.h"
#include "core/Numbers.h"
#include "media/MediaSource.h"
#include "platform/ExportFile.h"
#include "platform/FileNames.h"

namespace {

// Called inside a catch block; its result is what the caller returns as exit status.
int Failed(const std::string& File, const std::exception& Error) {
  std::fprintf(stderr, "brevantis: %s: %s\n", File.c_str(), Error.what());
  return ToolReadError;
}

}  // namespace

int RunPictureTool(const TToolOptions& Options) {
  QImage picture;
  try {
    TMediaSource source;
    source.Open(DecodeFileName(QByteArray::fromStdString(Options.File)));
    const int32_t length = source.Info().Length;
    // Frames count from 0: with a length of 250, frame 249 is the last one accepted and 250 is
    // refused.
    if (*Options.Frame >= length)
      throw Exception("Frame " + IntToStr(static_cast<int32_t>(*Options.Frame)) + " is not in the video, whose frames are 0 to " +
                      IntToStr(length - 1));
    picture = source.Seek(static_cast<int32_t>(*Options.Frame));
    if (picture.isNull()) throw Exception("Frame " + IntToStr(static_cast<int32_t>(*Options.Frame)) + " could not be decoded");
  } catch (const std::exception& e) {
    return Failed(Options.File, e);
  }
  try {
    SavePngFile(picture, QFile::decodeName(Options.Png->c_str()));
  } catch (const std::exception& e) {
    return Failed(*Options.Png, e);
  }
  return ToolOk;
}

int RunGraphTool(const TToolOptions& Options) {
  TGraphModel model;
  try {
    model.LoadStats(Options.File, nullptr);
  } catch (const std::exception& e) {
    return Failed(Options.File, e);
  }
  // A reader never touches the file.
  TSettingsStore store(TSettingsStore::TAccess::Read);
  TGraphColors colors;
  colors.Load(store);
  // The options' buffer for a log that states no cap, as the window draws it.
  model.SetVbvFallback(VbvOfOptions(colors));
  // --fps wins over everything; otherwise the stored rate, unless the file states its own.
  if (Options.Fps)
    model.OverrideFps(*Options.Fps);
  else
    model.SetFps(ToolFrameRate(Options, std::nullopt));
  if (Options.Zoom) model.SetZoom(*Options.Zoom);
  const TDisplayMode& mode = Options.KbpsMode.value_or(false) ? *DisplayBitrate : *DisplayFrameSize;
  const TGraphGeometry geometry = PictureGeometry(model, Options.Width, Options.Height, mode);
  QImage picture = RenderGraph(model, geometry, colors, mode);
  // The strip may be wider than a narrow picture asked for; the picture keeps the size asked.
  if (picture.width() != Options.Width) picture = picture.copy(0, 0, Options.Width, Options.Height);
  try {
    SavePngFile(picture, QFile::decodeName(Options.Png->c_str()));
  } catch (const std::exception& e) {
    return Failed(*Options.Png, e);
  }
  return ToolOk;
}
