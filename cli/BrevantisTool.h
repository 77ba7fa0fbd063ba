#pragma once
// The command line's work without windows: a statistics file summarised as text or JSON, its
// frames as CSV, a bitrate cap checked, and the options of the graph and picture renderings
// that the windowed program carries out.

#include <optional>
#include <vector>

#include "cli/ToolOptions.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameSeries.h"
#include "stats/RangeReport.h"

// Runs a Stats command, printing to standard output and errors to standard error; returns the
// exit status.
// A second file read already where FFmpeg is linked (a video's own frames): its frames for its
// own figures, its series, the name of its format.
struct TComparedFile {
  std::vector<TFrameInfo> Frames;
  TFrameSeries Series;
  std::string Format;
};
int RunStatsTool(const TToolOptions& Options, const TComparedFile* Compared = nullptr);
// Whether FILE or the file of --compare is a video by its name: then the run needs FFmpeg.
bool ToolNeedsMedia(const TToolOptions& Options);
// A name whose extension is one of the video kinds (ASCII letter case ignored).
bool IsVideoName(const std::string& Name);
// A video's own frames as CSV: frame,type,class,size,key.
int RunVideoFramesCsv(const TFrameSeries& Frames);
// The part of a Stats command with --compare, over FILE's frames read already: B read (refused
// with its message and status 1 when it cannot be read whole), then the CSV with B's columns,
// or both files' figures and the difference's.
int RunCompareTool(const TToolOptions& Options, std::vector<TFrameInfo>& Frames, const TStatsLayout& Layout,
                   double Fps, std::optional<double> Stated, const TComparedFile* Compared);

// The frame rate a tool run uses: --fps, else the rate the file states, else the stored rate
// of the graph, else the graph's default.
double ToolFrameRate(const TToolOptions& Options, std::optional<double> StatedFps);
// Where ToolFrameRate takes its rate from.
TRateSource ToolRateSource(const TToolOptions& Options, std::optional<double> StatedFps);
