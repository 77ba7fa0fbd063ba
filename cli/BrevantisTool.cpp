#include "cli/BrevantisTool.h"

#include <QString>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>

#include "core/Exceptions.h"
#include "settings/SettingsStore.h"
#include "stats/BufferModel.h"
#include "stats/CompareReport.h"
#include "stats/EncodeSettings.h"
#include "stats/EncoderLogs.h"
#include "stats/FileKinds.h"
#include "stats/FrameExport.h"
#include "stats/FrameSeries.h"
#include "stats/GopTable.h"
#include "stats/RangeReport.h"
#include "stats/RangeStats.h"
#include "stats/SecondPass.h"
#include "stats/StatsFile.h"
#include "stats/StatsSource.h"
#include "stats/StatsStream.h"

namespace {

// Writes everything or reports that it could not (a full disk, a closed pipe).
bool WriteOut(std::string_view Text) {
  return std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size();
}

}  // namespace

double ToolFrameRate(const TToolOptions& Options, std::optional<double> StatedFps) {
  if (Options.Fps) return *Options.Fps;
  if (StatedFps) return *StatedFps;
  // A reader never touches the file.
  TSettingsStore store(TSettingsStore::TAccess::Read);
  return static_cast<double>(store.ReadOr(Settings::Fps));
}

TRateSource ToolRateSource(const TToolOptions& Options, std::optional<double> StatedFps) {
  return Options.Fps ? TRateSource::Option : StatedFps ? TRateSource::Log : TRateSource::Settings;
}

namespace {

using TCapResult = TCapFold::TResult;

// The first window of the file whose bitrate is above the cap, or the peak when none is.
TCapResult CheckCap(const std::vector<TFrameInfo>& Frames, double Fps, double Seconds, double Cap) {
  TCapFold fold(TRangeIndex::WindowForRate(Seconds * Fps), Fps, Cap);
  for (const TFrameInfo& frame : Frames) fold.Add(frame.Length);
  return fold.Finish();
}

// Why a --window given cannot be measured at the rate in use: shorter than one frame, or longer
// than the file (which would measure the whole file whatever was asked).
std::optional<std::string> WindowRefusal(const TToolOptions& Options, size_t FrameCount, double Fps) {
  if (!Options.WindowGiven) return std::nullopt;
  const double seconds = Options.WindowSeconds;
  if (std::nearbyint(seconds * Fps) < 1)
    return "--window needs at least one frame, " + Fixed(1 / Fps, 6) + " s at " + Fixed(Fps, 3) + " fps";
  const double duration = static_cast<double>(FrameCount) / Fps;
  if (FrameCount > 0 && std::nearbyint(seconds * Fps) > static_cast<double>(FrameCount))
    return "--window needs at most the file's duration, " + Fixed(duration, 3) + " s";
  return std::nullopt;
}

// Why --max-kbps cannot run at the rate in use, printed; empty when it can.
std::optional<int> CapRefusal(const TToolOptions& Options, size_t FrameCount, double Fps) {
  if (!(Fps > 0)) {
    std::fprintf(stderr, "brevantis: --max-kbps needs a frame rate above 0 (give --fps)\n");
    return ToolUsageError;
  }
  if (const std::optional<std::string> refusal = WindowRefusal(Options, FrameCount, Fps)) {
    std::fprintf(stderr, "brevantis: %s\n", refusal->c_str());
    return ToolUsageError;
  }
  return std::nullopt;
}

// The verdict of --max-kbps, written; PlannedKbps names a predicted second pass.
bool WriteCapVerdict(const TToolOptions& Options, const TCapResult& Cap, double Fps,
                     std::optional<double> PlannedKbps) {
  std::string line =
      Options.File +
      (PlannedKbps ? " (the second pass predicted at " + Fixed(*PlannedKbps, 0) + " kbps)" : "") + ": ";
  if (Cap.Exceeded) {
    line += "the window of " + std::to_string(Cap.Frames) + " frames from frame " +
            std::to_string(Cap.Start) + " (at " + Fixed(Cap.Start / Fps, 3) + " s) reaches " +
            Fixed(Cap.Kbps, 2) + " kbps, above " + Fixed(*Options.MaxKbps, 2) + " kbps\n";
  } else if (Cap.Start >= 0) {
    line += "no window of " + std::to_string(Cap.Frames) + " frames is above " + Fixed(*Options.MaxKbps, 2) +
            " kbps; the highest, from frame " + std::to_string(Cap.Start) + ", reaches " +
            Fixed(Cap.Kbps, 2) + " kbps\n";
  } else {
    line += "no frames\n";
  }
  // A JSON object on standard output stays one object; the verdict then goes to errors.
  if (!Options.Json) return WriteOut(line);
  std::fputs(line.c_str(), stderr);
  return true;
}

// The status of a run once its output is flushed: a read error where it could not be written.
int Finished(bool Written, int Status) {
  if (std::fflush(stdout) != 0 || !Written) {
    // The system's reason (a full disk, a closed pipe), as every save names it.
    const int code = errno;
    std::fprintf(stderr, "brevantis: the output could not be written%s%s\n", code ? ": " : "",
                 code ? std::generic_category().message(code).c_str() : "");
    return ToolReadError;
  }
  return Status;
}

}  // namespace

namespace {

// A run whose figures fold in one pass over the frames reads its file in blocks; --csv,
// --predict, --compare and --gops read it whole.
bool Streamable(const TToolOptions& Options) {
  return !Options.Csv && !Options.PredictKbps && !Options.Compare && !Options.Gops;
}

// The verdict of --vbv, written (to errors beside a JSON object or a CSV); PlannedKbps names a
// predicted second pass. Returns whether it was written and whether the buffer underflows.
bool WriteVbvVerdict(const TToolOptions& Options, const TVbvTrace& Buffer, double Fps,
                     std::optional<double> PlannedKbps, int& Status) {
  std::string line =
      Options.File +
      (PlannedKbps ? " (the second pass predicted at " + Fixed(*PlannedKbps, 0) + " kbps)" : "") + ": ";
  if (Buffer.FirstUnderflow >= 0) {
    line += "frame " + std::to_string(Buffer.FirstUnderflow) + " (at " +
            Fixed(Buffer.FirstUnderflow / Fps, 3) + " s) underflows the buffer of " + VbvText(*Options.Vbv) +
            " by " + Fixed(Buffer.FirstDeficitBytes, 0) + " bytes; " + std::to_string(Buffer.Underflows) +
            (Buffer.Underflows == 1 ? " frame underflows it\n" : " frames underflow it\n");
    Status = ToolCapExceeded;
  } else if (Buffer.LowestFrame >= 0) {
    line += "no frame underflows the buffer of " + VbvText(*Options.Vbv) + "; the lowest fill, " +
            Fixed(Buffer.LowestKbits, 3) + " kbits, follows frame " + std::to_string(Buffer.LowestFrame) +
            "\n";
  } else {
    line += "no frames\n";
  }
  // The verdict keeps out of a CSV or a JSON object on standard output.
  if (!Options.Json && !Options.Csv) return WriteOut(line);
  std::fputs(line.c_str(), stderr);
  return true;
}

// The report of --summary or --json, the encode's own settings after it where the log states
// them.
std::string SummaryText(const TToolOptions& Options, const TReportSource& Source, const TRangeStats& Stats,
                        const std::vector<TEncodeSetting>& Settings) {
  std::string text = Options.Json ? RangeReportJson(Source, Stats) : RangeReportText(Source, Stats);
  if (!Settings.empty()) {
    if (Options.Json) {
      text.resize(text.size() - 2);
      text += ",\"settings\":" + EncodeSettingsJson(Settings) + "}\n";
    } else {
      text += EncodeSettingsText(Settings);
    }
  }
  return text;
}

// --summary, --json, --max-kbps and --vbv, the file streamed; empty when the file must be read
// whole (a log whose rows wait beyond the window).
std::optional<int> RunStreamedTool(const TToolOptions& Options) {
  TStreamRequest request;
  request.Rate = [&](std::optional<double> stated) { return ToolFrameRate(Options, stated); };
  request.MaxKbps = Options.MaxKbps;
  request.WindowSeconds = Options.WindowSeconds;
  request.Vbv = Options.Vbv;
  std::optional<TStreamedFigures> figures;
  try {
    figures = StreamFigures(Options.File, request);
    if (!figures) return std::nullopt;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brevantis: %s: %s\n", Options.File.c_str(), e.what());
    return ToolReadError;
  }
  const double fps = figures->Fps;
  if (Options.Vbv && !(fps > 0)) {
    std::fprintf(stderr, "brevantis: --vbv needs a frame rate above 0 (give --fps)\n");
    return ToolUsageError;
  }
  bool written = true;
  if (Options.Summary || Options.Json) {
    const TReportSource source{Options.File, StatsFormatName(figures->Format), fps,
                               ToolRateSource(Options, figures->StatedFps), figures->BlockMixKnown};
    written = WriteOut(SummaryText(Options, source, figures->Stats, figures->Settings));
  }
  int status = ToolOk;
  if (Options.MaxKbps) {
    if (const std::optional<int> refusal =
            CapRefusal(Options, static_cast<size_t>(figures->Stats.Frames), fps))
      return *refusal;
    written = WriteCapVerdict(Options, *figures->Cap, fps, std::nullopt) && written;
    if (figures->Cap->Exceeded) status = ToolCapExceeded;
  }
  if (Options.Vbv) written = WriteVbvVerdict(Options, *figures->Vbv, fps, std::nullopt, status) && written;
  return Finished(written, status);
}

// --csv alone on an XviD file, streamed; empty for an encoder log, whose kept columns need
// every row. The rows before a line that fails stay written, the error after them.
std::optional<int> RunStreamedCsv(const TToolOptions& Options) {
  bool written = true;
  try {
    if (!StreamXvidCsv(Options.File, ToolFrameRate(Options, std::nullopt),
                       [&](std::string_view text) { written = written && WriteOut(text); }))
      return std::nullopt;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "brevantis: %s: %s\n", Options.File.c_str(), e.what());
    return ToolReadError;
  }
  return Finished(written, ToolOk);
}

}  // namespace

int RunStatsTool(const TToolOptions& Options, const TComparedFile* Compared) {
  if (Streamable(Options))
    if (const std::optional<int> status = RunStreamedTool(Options)) return *status;
  if (Options.Csv && !Options.Summary && !Options.Json && !Options.MaxKbps && !Options.Vbv &&
      !Options.PredictKbps && !Options.Compare && !Options.Gops)
    if (const std::optional<int> status = RunStreamedCsv(Options)) return *status;
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  TStatsLayout layout;
  std::optional<TSecondPassPlan> plan;
  std::vector<TEncodeSetting> settings;
  try {
    // The plan reads the log's rows itself: the file's one read serves both.
    std::string bytes;
    const TStatsReadError error = ReadStatsFile(Options.File, bytes);
    ReadStatsFrames(TStatsText{bytes, error}, frames, totals, layout);
    if (Options.PredictKbps) plan = PlanSecondPass(bytes, *Options.PredictKbps);
    settings = EncodeSettings(bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brevantis: %s: %s\n", Options.File.c_str(), e.what());
    return ToolReadError;
  }
  if (plan)
    for (const std::string& warning : plan->Warnings)
      std::fprintf(stderr, "brevantis: %s: %s\n", Options.File.c_str(), warning.c_str());
  // With --predict the figures of a cap are those of the planned second pass.
  const std::vector<TFrameInfo> planned = plan ? PlannedFrames(frames, *plan) : std::vector<TFrameInfo>();
  const std::string format = StatsFormatName(layout.Format);
  const std::optional<double> stated =
      layout.FrameRate > 0 ? std::optional<double>(static_cast<double>(layout.FrameRate)) : std::nullopt;
  const double fps = ToolFrameRate(Options, stated);
  const int32_t last = static_cast<int32_t>(frames.size()) - 1;

  bool written = true;
  if (Options.Compare) return RunCompareTool(Options, frames, layout, fps, stated, Compared);
  if (Options.Gops) {
    WriteGopsCsv(KeyframeIntervals(frames, 0, last), fps,
                 [&](std::string_view text) { written = written && WriteOut(text); });
    return Finished(written, ToolOk);
  }
  if (Options.Vbv && !(fps > 0)) {
    std::fprintf(stderr, "brevantis: --vbv needs a frame rate above 0 (give --fps)\n");
    return ToolUsageError;
  }
  // The buffer of --vbv, of the planned second pass with --predict.
  const TVbvTrace buffer =
      Options.Vbv ? TraceVbv(plan ? planned : frames, CodingOrder(layout, last + 1), *Options.Vbv, fps)
                  : TVbvTrace{};
  if (Options.Csv) {
    SmoothFrameLengths(frames, nullptr);
    std::vector<TCsvColumn> extra;
    if (plan) {
      extra.push_back({"predicted_quantizer", [&](int32_t frame, std::string& cell) {
                         cell = Fixed(plan->Frames[static_cast<size_t>(frame)].Quantizer, 2);
                       }});
      extra.push_back({"predicted_size", [&](int32_t frame, std::string& cell) {
                         cell = std::to_string(plan->Size(static_cast<size_t>(frame)));
                       }});
      extra.push_back({"confidence", [&](int32_t frame, std::string& cell) {
                         cell = plan->Frames[static_cast<size_t>(frame)].LowConfidence ? "low" : "high";
                       }});
    }
    if (Options.Vbv)
      extra.push_back({"vbv_fill", [&](int32_t frame, std::string& cell) {
                         cell = Fixed(buffer.FillKbits[static_cast<size_t>(frame)], 3);
                       }});
    WriteFramesCsv(
        frames, layout, 0, last, fps, [&](std::string_view text) { written = written && WriteOut(text); },
        extra);
  }
  if (Options.Summary || Options.Json) {
    TRangeIndex index;
    index.Build(frames, TRangeIndex::WindowForRate(fps));
    const TRangeStats stats = index.Query(0, last);
    const TReportSource source{Options.File, format, fps, ToolRateSource(Options, stated),
                               layout.HasInterBlocks && layout.HasSkippedBlocks};
    std::string text = SummaryText(Options, source, stats, settings);
    if (plan) {
      TRangeIndex plannedIndex;
      plannedIndex.Build(planned, TRangeIndex::WindowForRate(fps));
      TPlanSummary summary{plan->TargetKbps, 0, plan->Warnings};
      for (const TPlannedFrame& f : plan->Frames) summary.LowConfidenceFrames += f.LowConfidence;
      const TRangeStats predicted = plannedIndex.Query(0, last);
      if (Options.Json) {
        // The object gains a member: its closing brace and line end make way for it.
        text.resize(text.size() - 2);
        text += ",\"predicted\":" + PlanReportJson(summary, predicted, fps) + "}\n";
      } else {
        text += PlanReportText(summary, predicted, fps);
      }
    }
    written = WriteOut(text);
  }
  int status = ToolOk;
  if (Options.MaxKbps) {
    if (const std::optional<int> refusal = CapRefusal(Options, frames.size(), fps)) return *refusal;
    const TCapResult cap = CheckCap(plan ? planned : frames, fps, Options.WindowSeconds, *Options.MaxKbps);
    written =
        WriteCapVerdict(Options, cap, fps, plan ? std::optional<double>(plan->TargetKbps) : std::nullopt) &&
        written;
    if (cap.Exceeded) status = ToolCapExceeded;
  }
  if (Options.Vbv)
    written = WriteVbvVerdict(Options, buffer, fps,
                              plan ? std::optional<double>(plan->TargetKbps) : std::nullopt, status) &&
              written;
  return Finished(written, status);
}

namespace {

// The figures of one file for --summary and --json with --compare.
TRangeStats FileStats(const std::vector<TFrameInfo>& Frames, double Fps) {
  TRangeIndex index;
  index.Build(Frames, TRangeIndex::WindowForRate(Fps));
  return index.Query(0, static_cast<int32_t>(Frames.size()) - 1);
}

// The JSON object of one file without its closing line end.
std::string JsonObject(const TReportSource& Source, const TRangeStats& Stats) {
  std::string text = RangeReportJson(Source, Stats);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int RunCompareTool(const TToolOptions& Options, std::vector<TFrameInfo>& Frames, const TStatsLayout& Layout,
                   double Fps, std::optional<double> Stated, const TComparedFile* Compared) {
  TComparedFile read;
  if (!Compared) {
    TStatsTotals totalsB;
    TStatsLayout layoutB;
    try {
      ReadStatsFrames(*Options.Compare, read.Frames, totalsB, layoutB);
      if (read.Frames.empty()) throw Exception(NoFramesToCompareMessage);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brevantis: %s: %s\n", Options.Compare->c_str(), e.what());
      return ToolReadError;
    }
    read.Series = TFrameSeries::FromStats(*Options.Compare, read.Frames, layoutB);
    read.Format = StatsFormatName(layoutB.Format);
    Compared = &read;
  }
  const std::vector<TFrameInfo>& framesB = Compared->Frames;
  const TFrameSeries a = TFrameSeries::FromStats(Options.File, Frames, Layout);
  const TFrameSeries& b = Compared->Series;
  const TSeriesAlignment alignment{Options.Offset, a.FrameCount(), b.FrameCount()};
  bool written = true;
  if (Options.Csv) {
    SmoothFrameLengths(Frames, nullptr);
    const std::vector<TCsvColumn> columns = CompareCsvColumns(a, b, alignment);
    WriteFramesCsv(
        Frames, Layout, 0, a.FrameCount() - 1, Fps,
        [&](std::string_view text) { written = written && WriteOut(text); }, columns);
  }
  if (Options.Summary || Options.Json) {
    // Both files' figures at the rate in use for the first, so that their bitrates compare.
    const TRateSource rateSource = ToolRateSource(Options, Stated);
    const TReportSource sourceA{Options.File, StatsFormatName(Layout.Format), Fps, rateSource};
    const TReportSource sourceB{*Options.Compare, Compared->Format, Fps, rateSource};
    const TRangeStats statsA = FileStats(Frames, Fps), statsB = FileStats(framesB, Fps);
    const TSeriesComparison c = CompareSeries(a, b, alignment, Fps, 0, a.FrameCount() - 1);
    const TCompareSource compared{Options.File, *Options.Compare, alignment};
    if (Options.Json)
      written = WriteOut("{\"a\":" + JsonObject(sourceA, statsA) + ",\"b\":" + JsonObject(sourceB, statsB) +
                         ",\"difference\":" + CompareReportJson(compared, c) + "}\n");
    else
      written = WriteOut(RangeReportText(sourceA, statsA) + "\n" + RangeReportText(sourceB, statsB) +
                         CompareReportText(compared, c));
  }
  return Finished(written, ToolOk);
}

bool IsVideoName(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  if (dot == std::string::npos || Name.find('/', dot) != std::string::npos) return false;
  std::string extension = Name.substr(dot);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const TFileKind* kind = FileKindOfExtension(extension);
  return kind != nullptr && kind->Role == TFileRole::Video;
}

bool ToolNeedsMedia(const TToolOptions& Options) {
  return IsVideoName(Options.File) || (Options.Compare && IsVideoName(*Options.Compare));
}

int RunVideoFramesCsv(const TFrameSeries& Frames) {
  std::string text = "frame,type,class,size,key\r\n";
  bool written = true;
  for (int32_t f = 0; f < Frames.FrameCount(); ++f) {
    const TSeriesFrame& frame = Frames.Frame(f);
    text += std::to_string(f) + ',' + frame.Type + ',' + FrameClassName(FrameClassOf(frame.Type)) + ',' +
            std::to_string(frame.Size) + ',' + (frame.Key ? '1' : '0') + "\r\n";
    if (text.size() > 256 * 1024) {
      written = written && WriteOut(text);
      text.clear();
    }
  }
  written = written && WriteOut(text);
  return Finished(written, ToolOk);
}
