// Loading a statistics file into the graph window: the frame list, the totals, the average,
// the default threshold and the smoothed sizes, with progress in percent.

#include <QByteArray>
#include <QFile>
#include <algorithm>

#include "graph/GraphForm.h"
#include "core/Exceptions.h"
#include "stats/StatsFile.h"
#include "stats/StatsReader.h"
#include "stats/StatsSource.h"

const TFrameInfo& TGraphForm::Frame(int32_t Index) const {
  if (Index < 0 || Index >= FrameCount())
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return FFrames[static_cast<size_t>(Index)];
}

void TGraphForm::AddFrame(const TFrameInfo& Info) {
  // The smoothing pass walks the list while progress handlers run; it must not move.
  if (FLoading) throw Exception("A statistics file is being loaded");
  FFrames.push_back(Info);
}

void TGraphForm::LoadStats(const QString& FileName) {
  if (FLoading) throw Exception("A statistics file is being loaded");
  QByteArray bytes;
  const TStatsReadError readError = ReadStatsFile(QFile::encodeName(FileName).toStdString(), bytes);
  LoadStats(TStatsText{std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), readError});
}

void TGraphForm::LoadStats(const TStatsText& Text) {
  // The progress handler processes pending messages, so a command may ask for another load
  // while this one runs; the list it would replace is the one being smoothed.
  if (FLoading) throw Exception("A statistics file is being loaded");
  FLoading = true;
  struct TLoadingFlag {
    bool& Flag;
    ~TLoadingFlag() { Flag = false; }
  } loadingFlag{FLoading};

  TStatsReader reader;
  reader.Open(Text);

  // A failing line leaves the records before it, and totals that cover exactly those.
  TStatsTotals totals{FMaxFrameSize, FTotalSize};
  try {
    ReadStatsRecords(reader, FFrames, totals);
  } catch (...) {
    FMaxFrameSize = totals.MaxFrameSize;
    FTotalSize = totals.TotalSize;
    throw;
  }
  FMaxFrameSize = totals.MaxFrameSize;
  FTotalSize = totals.TotalSize;
  reader.Close();

  const int32_t count = FrameCount();
  FAverageSize = count > 0 ? static_cast<int32_t>(FTotalSize / count) : 10000;
  // Clamped: an average near the top of the 32-bit range would otherwise wrap.
  if (count > 0)
    SetThreshold(static_cast<int32_t>(
        std::clamp<int64_t>(RoundTiesEven(FTotalSize * 1.5L / count), INT32_MIN, INT32_MAX)));
  UpdateAverageBitrateText();

  std::function<void(int)> progress;
  if (OnProgress)
    progress = [this](int Percent) {
      if (OnProgress) OnProgress(this, Percent);
    };
  SmoothFrameLengths(FFrames, progress);
  if (OnProgress) OnProgress(this, 100);
  RedrawAxis();

  MoveCursor(0);
  ShowFrameInfo(0);
}
