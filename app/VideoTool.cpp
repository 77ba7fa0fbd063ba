/*
 * Decodes a video's frames and hands them to one of two reports. Without a video to compare, FILE
 * itself is decoded and printed as CSV; otherwise the compared video is decoded and passed to the
 * statistics run beside FILE. Option conflicts are refused before any decoding starts.
 */
#include "app/VideoTool.h"

#include <QString>
#include <cstdio>
#include <exception>

#include "cli/BrevantisTool.h"
#include "media/MediaSource.h"
#include "platform/FileNames.h"
#include "stats/FrameSeries.h"

namespace {

// The video's frames as a series, or the reason it cannot be read on standard error.
bool ReadFrames(const std::string& FileName, TFrameSeries& Series, std::vector<TFrameInfo>& Records) {
  try {
    const std::vector<TVideoFrame> frames =
        TMediaSource::ReadVideoFrames(DecodeFileName(QByteArray::fromStdString(FileName)));
    std::vector<TSeriesFrame> series;
    series.reserve(frames.size());
    // Records stays index for index with the series; only type and length are set below, and the
    // other fields keep their defaults.
    Records.assign(frames.size(), TFrameInfo{});
    for (size_t i = 0; i < frames.size(); ++i) {
      series.push_back(TSeriesFrame{frames[i].Size, 0, frames[i].Type, frames[i].Key});
      Records[i].FrameType = frames[i].Type;
      Records[i].Length = frames[i].Size;
    }
    Series = TFrameSeries::FromFrames(FileName, TSeriesSource::VideoFrames, std::move(series), false);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brevantis: %s: %s\n", FileName.c_str(), e.what());
    return false;
  }
}

}  // namespace

int RunVideoStatsTool(const TToolOptions& Options) {
  TComparedFile video;
  // The test for a value comes first because the name is dereferenced after it.
  if (!Options.Compare || !IsVideoName(*Options.Compare)) {
    // FILE is the video: its frames alone.
    if (!Options.Csv || Options.Summary || Options.Json || Options.MaxKbps || Options.Compare) {
      // A --compare naming something other than a video also ends here, even with --csv.
      std::fprintf(stderr,
                   "brevantis: a video's own frames go with --csv alone, or with --compare VIDEO after a "
                   "statistics file\n");
      return ToolUsageError;
    }
    if (!ReadFrames(Options.File, video.Series, video.Frames)) return ToolReadError;
    return RunVideoFramesCsv(video.Series);
  }
  if (IsVideoName(Options.File)) {
    std::fprintf(stderr, "brevantis: --compare VIDEO needs a statistics file as FILE\n");
    return ToolUsageError;
  }
  if (!ReadFrames(*Options.Compare, video.Series, video.Frames)) return ToolReadError;
  video.Format = "video frames";
  // The run gets a pointer to a local, valid only until this call returns.
  return RunStatsTool(Options, &video);
}
