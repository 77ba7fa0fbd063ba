// Loading a statistics file into the graph model: the frame list, the totals, the average,
// the default threshold and the smoothed sizes, with progress in percent.

#include <QByteArray>
#include <algorithm>

#include "core/Busy.h"
#include "core/Exceptions.h"
#include "graph/GraphModel.h"
#include "stats/EncoderLogs.h"
#include "stats/LogOptions.h"
#include "stats/Prefault.h"
#include "stats/StatsFile.h"
#include "stats/StatsSource.h"

void TGraphModel::LoadStats(const std::string& FileName, const std::function<void(int)>& Progress) {
  TBusy::RefuseWhile(TWork::StatsLoad);
  QByteArray bytes;
  const TStatsReadError readError = ReadStatsFile(FileName, bytes);
  LoadStats(TStatsText{std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), readError},
            Progress);
}

void TGraphModel::LoadStats(const TStatsText& Text, const std::function<void(int)>& Progress) {
  // The progress handler processes pending messages, so a command may ask for another load
  // while this one runs; the list it would replace is the one being smoothed.
  TBusy::RefuseWhile(TWork::StatsLoad);
  const TBusyScope loading(TWork::StatsLoad);

  // A failing line leaves the records before it, and totals and a layout that cover exactly
  // those; the rate the file states holds for them as well.
  ClearPrefixSums();
  TStatsTotals totals{FMaxFrameSize, FTotalSize};
  TStatsLayout layout;
  const auto take = [&] {
    FMaxFrameSize = totals.MaxFrameSize;
    FTotalSize = totals.TotalSize;
    ChangeFps([&] {
      FLayout = std::move(layout);
      FFpsOverridden = false;
    });
    FVbv = VbvFromOptions(TLogOptions::FromLog(Text.Bytes));
    FFirstOrder.clear();
  };
  try {
    ReadStatsFrames(Text, FFrames, totals, layout);
  } catch (...) {
    take();
    BuildPrefixSums();
    emit FramesChanged(FrameCount());
    throw;
  }
  take();
  FinishLoad(Progress);
}

void TGraphModel::LoadFrames(std::vector<TFrameInfo> Frames, const std::function<void(int)>& Progress) {
  TBusy::RefuseWhile(TWork::StatsLoad);
  const TBusyScope loading(TWork::StatsLoad);
  ClearPrefixSums();
  FFrames = std::move(Frames);
  int64_t total = 0;
  int32_t largest = 1;
  for (const TFrameInfo& frame : FFrames) {
    total += frame.Length;
    largest = std::max(largest, frame.Length);
  }
  FMaxFrameSize = largest;
  FTotalSize = total;
  // Frames of no statistics file: no header, no block counts, a rate only the video's.
  ChangeFps([&] {
    FLayout = TStatsLayout{};
    FLayout.HeaderLines = 0;
    FLayout.HasInterBlocks = false;
    FLayout.HasSkippedBlocks = false;
    FFpsOverridden = false;
  });
  FVbv.reset();
  FFirstOrder.clear();
  FinishLoad(Progress);
}

// The end of every load: the average and the default threshold, then the smoothed sizes with
// Progress and their prefix sums.
void TGraphModel::FinishLoad(const std::function<void(int)>& Progress) {
  const int32_t count = FrameCount();
  SetAverageSize(count > 0 ? static_cast<int32_t>(FTotalSize / count) : 10000);
  // Clamped: an average near the top of the 32-bit range would otherwise wrap.
  if (count > 0)
    SetThreshold(static_cast<int32_t>(
        std::clamp<int64_t>(RoundTiesEven(FTotalSize * 1.5L / count), INT32_MIN, INT32_MAX)));
  emit TotalsChanged(FTotalSize, count);

  // The sums are taken of each run of frames as it is smoothed, while it is in the cache; their
  // fresh memory is made resident on a helper thread meanwhile.
  StartPrefixSums();
  TPrefault prefault;
  prefault.Start(FSums.data(), FSums.data() + FSums.capacity());
  SmoothFrameLengths(FFrames, Progress, [this](int32_t First, int32_t End) { AppendPrefixSums(First, End); });
  prefault.Stop();
  FramesChangedInPlace();
  if (Progress) Progress(100);
  emit FramesChanged(count);
}
