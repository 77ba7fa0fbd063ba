// File > Export: the frames as CSV, the graph view as PNG and SVG, the range statistics as
// text and the video's picture as PNG. Each asks for a name with a save dialog, asks before it
// replaces a file, and writes a temporary file that replaces the target only when whole.

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cerrno>

#include "app/BrevantisForm.h"
#include "core/Exceptions.h"
#include "graph/GraphExport.h"
#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "graph/StatisticsForm.h"
#include "platform/Dialogs.h"
#include "platform/ExportFile.h"
#include "platform/FileNames.h"
#include "platform/TextView.h"
#include "stats/EncodeSettings.h"
#include "stats/FrameExport.h"
#include "stats/RangeReport.h"
#include "ui_BrevantisForm.h"
#include "video/VideoPlayerForm.h"

namespace {

// The name a save dialog proposes: the statistics file's own, with the export's extension.
QString Suggested(const QString& StatsFile, const QString& Suffix) {
  if (StatsFile.isEmpty()) return QStringLiteral("brevantis") + Suffix;
  return ChangeFileExt(StatsFile, Suffix);
}

// The graph view as the window shows it: the axis strip and the plot, one picture.
QImage GraphView(const TGraphForm& Graph) {
  return RenderGraph(Graph.Model(), Graph.Geometry(), Graph.Colors(), *Graph.DisplayMode());
}

}  // namespace

std::optional<QString> TBrevantisForm::ChooseExportFile(const QString& Title, const QString& Description,
                                                        const QString& DefaultExt, const QString& Suggested) {
  TSaveDialogOptions options;
  options.Title = Title;
  options.Filter = QStringLiteral("%1 (*.%2)|*.%2|All files (*.*)|*.*").arg(Description, DefaultExt);
  options.DefaultExt = DefaultExt;
  options.FileName = Suggested;
  const std::optional<QString> name = Dialogs().SaveFile(this, options);
  if (!name) return std::nullopt;
  if (QFileInfo::exists(*name) &&
      Dialogs().MessageBox(this, *name + QStringLiteral(" already exists.\rDo you want to replace it?"),
                           QStringLiteral("Confirm Save As"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return std::nullopt;
  return name;
}

void TBrevantisForm::ExportFramesCommandClick(QObject*) {
  const TGraphModel& model = FGraph->Model();
  const std::optional<QString> name =
      ChooseExportFile(QStringLiteral("Export Frames"), QStringLiteral("CSV files"), QStringLiteral("csv"),
                       Suggested(FStatsFileName, QStringLiteral(".csv")));
  if (!name) return;
  // The selection when there is one, else every frame.
  int32_t first = 0, last = model.LastFrame();
  model.SelectedFrames(first, last);
  TExportFile out(*name);
  WriteFramesCsv(model.Frames(), model.Layout(), first, last, static_cast<double>(model.Fps()),
                 [&](std::string_view Text) { out.Write(Text); });
  out.Commit();
}

void TBrevantisForm::ExportGraphPngCommandClick(QObject*) {
  const std::optional<QString> name =
      ChooseExportFile(QStringLiteral("Export Graph"), QStringLiteral("PNG images"), QStringLiteral("png"),
                       Suggested(FStatsFileName, QStringLiteral(".png")));
  if (!name) return;
  SavePngFile(ForDevicePixelRatio(GraphView(*FGraph), FGraph->devicePixelRatioF()), *name);
}

void TBrevantisForm::ExportGraphSvgCommandClick(QObject*) {
  const std::optional<QString> name =
      ChooseExportFile(QStringLiteral("Export Graph"), QStringLiteral("SVG drawings"), QStringLiteral("svg"),
                       Suggested(FStatsFileName, QStringLiteral(".svg")));
  if (!name) return;
  TExportFile out(*name);
  errno = 0;
  if (!WritePictureSvg(GraphView(*FGraph), out.Device(), QFileInfo(FStatsFileName).fileName()))
    out.Failed("SVG");
  out.Commit();
}

void TBrevantisForm::ExportStatisticsCommandClick(QObject*) {
  const std::optional<QString> name =
      ChooseExportFile(QStringLiteral("Export Statistics"), QStringLiteral("Text files"),
                       QStringLiteral("txt"), Suggested(FStatsFileName, QStringLiteral(".txt")));
  if (!name) return;
  const TStatsLayout& statsLayout = FGraph->Model().Layout();
  const TReportSource source{FStatsFileName.toStdString(), StatsFormatName(statsLayout.Format),
                             FStatisticsForm->FrameRate(), FStatisticsForm->FrameRateSource(),
                             statsLayout.HasInterBlocks && statsLayout.HasSkippedBlocks};
  TExportFile out(*name);
  const QByteArray& bytes = FUi->StatsMemo->Text();
  // The encode's settings follow the figures, as in the command line's summary.
  out.Write(RangeReportText(source, FStatisticsForm->Stats()) +
            EncodeSettingsText(
                EncodeSettings(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))));
  out.Commit();
}

void TBrevantisForm::ExportPictureCommandClick(QObject*) {
  int32_t frame = -1;
  const QImage picture = FVideo->ShownPicture(frame);
  if (picture.isNull()) throw Exception("There is no video picture to export");
  const std::optional<QString> name = ChooseExportFile(
      QStringLiteral("Export Video Picture"), QStringLiteral("PNG images"), QStringLiteral("png"),
      Suggested(FVideoFileName, QStringLiteral("-%1.png").arg(frame)));
  if (!name) return;
  SavePngFile(picture, *name);
}
