// View > Video Frames: the open video's own frames (each packet's size, key flag and picture
// type, from the packet scan's table) as a series of the graph, beside the statistics file
// shown, or as the first series when none is shown, so any video has a bitrate graph.

#include <QAction>

#include "app/BrevantisForm.h"
#include "core/Exceptions.h"
#include "graph/GraphForm.h"
#include "media/MediaSource.h"
#include "platform/FileNames.h"
#include "stats/FrameSeries.h"
#include "ui_BrevantisForm.h"

namespace {

std::vector<TSeriesFrame> SeriesFrames(const std::vector<TVideoFrame>& Frames) {
  std::vector<TSeriesFrame> frames;
  frames.reserve(Frames.size());
  for (const TVideoFrame& frame : Frames)
    frames.push_back(TSeriesFrame{frame.Size, 0, frame.Type, frame.Key});
  return frames;
}

std::vector<TFrameInfo> FrameRecords(const std::vector<TVideoFrame>& Frames) {
  std::vector<TFrameInfo> records(Frames.size());
  for (size_t i = 0; i < Frames.size(); ++i) {
    records[i].FrameType = Frames[i].Type;
    records[i].Length = Frames[i].Size;
  }
  return records;
}

}  // namespace

void TBrevantisForm::ViewVideoFramesCommandClick(QObject*) {
  if (FUi->ViewVideoFramesCommand->isChecked())
    HideVideoFrames();
  else
    ShowVideoFrames();
}

void TBrevantisForm::ShowVideoFrames() {
  if (FVideoFileName.isEmpty()) throw Exception("No video is open");
  RefuseWhileLoading();
  // The open video's table is in the cache already: no second scan.
  TMediaSource source;
  source.Open(FVideoFileName);
  const std::vector<TVideoFrame> frames = source.VideoFrames();
  // The frames leave a decoder's buffer in the order of their packets.
  std::vector<int32_t> order = source.Table().CodingOrder();
  const std::string name = ExtractFileName(FVideoFileName).toStdString();
  TGraphModel& model = FGraph->Model();
  if (FStatsFileName.isEmpty()) {
    FGraph->LoadFrames(FrameRecords(frames));
    model.SetFirstSeries(name, TSeriesSource::VideoFrames);
    model.SetFirstCodingOrder(std::move(order));
    FVideoFramesFirst = true;
  } else {
    TFrameSeries series =
        TFrameSeries::FromFrames(name, TSeriesSource::VideoFrames, SeriesFrames(frames), false);
    series.SetCodingOrder(std::move(order));
    model.AddSeries(std::move(series));
  }
  FUi->ViewVideoFramesCommand->setChecked(true);
  FGraph->show();
}

void TBrevantisForm::HideVideoFrames() {
  TGraphModel& model = FGraph->Model();
  if (FVideoFramesFirst) {
    FVideoFramesFirst = false;
    FGraph->LoadFrames({});
    model.SetFirstSeries(std::string(), TSeriesSource::Statistics);
  }
  for (int32_t index = model.FindSeries(TSeriesSource::VideoFrames); index > 0;
       index = model.FindSeries(TSeriesSource::VideoFrames))
    model.RemoveSeries(index);
  FUi->ViewVideoFramesCommand->setChecked(false);
}
