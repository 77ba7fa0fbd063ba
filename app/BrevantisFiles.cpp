// Opening files: statistics into the listing and the graph, videos into the video window, the
// load progress in the status bar, the listing's font, and the handlers that keep the listing,
// the graph and the video in step.

#include <QAction>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <new>

#include "app/BrevantisForm.h"
#include "app/StatusBar.h"
#include "core/Busy.h"
#include "core/Exceptions.h"
#include "graph/GraphForm.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/TextView.h"
#include "platform/WindowPlacement.h"
#include "stats/FileKinds.h"
#include "stats/FrameSeries.h"
#include "stats/StatsSource.h"
#include "ui_BrevantisForm.h"
#include "video/VideoPlayerForm.h"

namespace {

QString FromTable(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// The kind of a file by its extension; extensions compare in ASCII (a Turkish locale's lower
// case of ".AVI" is ".avı").
const TFileKind* KindOf(const QString& FileName) {
  return FileKindOfExtension(AsciiLowerCase(ExtractFileExt(FileName)).toStdString());
}

TOpenDialogOptions OpenOptions(TFileRole Role) {
  TOpenDialogOptions options;
  options.Filter = FromTable(DialogFilter(Role));
  options.DefaultExt = FromTable(DefaultExtension(Role));
  return options;
}

}  // namespace

QByteArray ReadStatsFileBytes(const QString& FileName, TStatsReadError& ReadError) {
  QByteArray bytes;
  // Every failure names the file, so that among the failures of several arguments each tells
  // which file it was: the system's reasons as the listing's, a FIFO's or a device's refusal
  // and a read that fails after some bytes with the reader's words.
  const std::string name = "\"" + ExpandUNCFileName(FileName).toStdString() + "\". ";
  try {
    ReadError = ReadStatsFile(EncodeFileName(FileName).toStdString(), bytes);
  } catch (const EStatsOpenError& e) {
    throw EInOutError(e.SystemError != 0 ? e.SystemError : e.ErrorCode,
                      "Cannot open file " + name + (e.SystemError != 0 ? std::strerror(e.SystemError) : e.Message));
  } catch (const std::bad_alloc&) {
    throw Exception("Text exceeds memo capacity");
  }
  if (ReadError.Code != 0) ReadError.Message = "Cannot read file " + name + ReadError.Message;
  return bytes;
}

bool TBrevantisForm::IsStatsFile(const QString& FileName) const {
  const TFileKind* kind = KindOf(FileName);
  return kind != nullptr && kind->Role == TFileRole::Statistics;
}

bool TBrevantisForm::IsVideoFile(const QString& FileName) const {
  const TFileKind* kind = KindOf(FileName);
  return kind != nullptr && kind->Role == TFileRole::Video;
}

void TBrevantisForm::LoadStatsFile(const QString& FileName) {
  if (FileName.isEmpty()) return;
  RefuseWhileLoading();
  // One read feeds the listing and the graph, so they cannot disagree about a file that
  // changes meanwhile; the listing shares the bytes rather than copying them.
  TStatsReadError readError;
  const QByteArray bytes = ReadStatsFileBytes(FileName, readError);
  FUi->StatsMemo->SetText(bytes);
  FStatsFileName = FileName;
  // The file takes the place of the video's frames as the first series.
  if (FVideoFramesFirst) {
    FVideoFramesFirst = false;
    FUi->ViewVideoFramesCommand->setChecked(false);
  }
  FGraph->Model().SetFirstSeries(ExtractFileName(FileName).toStdString(), TSeriesSource::Statistics);
  FLoadProgress = 0;
  SetOpenCommandsEnabled(false);
  try {
    FGraph->LoadStats(TStatsText{std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                 std::move(readError)});
  } catch (...) {
    LoadFinished();
    throw;
  }
  LoadFinished();
  ShowGraphInFront();
}

// A load shows its data: the graph window comes to the front also when it was shown already
// (behind the main window whose menu opened the file), and the video window in front of it,
// which the large graph window would otherwise cover.
void TBrevantisForm::ShowGraphInFront() {
  FGraph->show();
  BringToFront(*FGraph);
  if (FVideo->isVisible()) BringToFront(*FVideo);
}

void TBrevantisForm::RefuseWhileLoading() const {
  if (TBusy::Running(TWork::StatsLoad)) throw Exception("Another statistics file is still loading");
}

void TBrevantisForm::LoadFinished() {
  SetOpenCommandsEnabled(true);
  UpdateSecondPassCommand();
  FUi->StatusBar->Panel(0)->update();
  CloseWhenAsked();
}

void TBrevantisForm::CloseWhenAsked() {
  if (FCloseWhenLoaded && !TBusy::Running(TWork::StatsLoad) && !TBusy::Running(TWork::VideoOpen)) {
    QMetaObject::invokeMethod(
        this, [this] { Guard([this] { close(); }); }, Qt::QueuedConnection);
  }
}

void TBrevantisForm::SetOpenCommandsEnabled(bool Enabled) {
  FUi->FileOpenStatsCommand->setEnabled(Enabled);
  FUi->FileOpenVideoCommand->setEnabled(Enabled);
  FUi->FileCompareCommand->setEnabled(Enabled);
  const QList<QAction*> items = FUi->FileMenu->actions();
  const qsizetype first = items.indexOf(FUi->FileSeparator1), last = items.indexOf(FUi->FileSeparator2);
  for (qsizetype i = first + 1; i < last; ++i) items[i]->setEnabled(Enabled);
}

void TBrevantisForm::OpenVideoFile(const QString& FileName) {
  // The frames shown are the video's being closed.
  if (FUi->ViewVideoFramesCommand->isChecked()) HideVideoFrames();
  // The graph reckons kbps with the open video's rate while the file shown states none.
  try {
    FVideo->OpenVideo(FileName);
  } catch (...) {
    FGraph->SetVideoFps(FVideo->VideoFrameRate());
    FUi->ViewVideoFramesCommand->setEnabled(false);
    CloseWhenAsked();
    throw;
  }
  FGraph->SetVideoFps(FVideo->VideoFrameRate());
  CloseWhenAsked();
  FVideo->show();
  FVideoFileName = FileName;
  FUi->ViewVideoFramesCommand->setEnabled(true);
}

QString TBrevantisForm::FindStatsForVideo(const QString& FileName) const {
  // A folder in a name ("../stats/") is written as it is built, ".." and all.
  const QString folder = ExtractFilePath(FileName), name = ExtractFileName(FileName);
  for (const std::string_view pattern : StatsLookupNames()) {
    const QString text = FromTable(pattern);
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    const QString candidate =
        star < 0 ? folder + text : folder + text.left(star) + ChangeFileExt(name, text.mid(star + 1));
    if (FileExists(candidate)) return candidate;
  }
  return QString();
}

void TBrevantisForm::FileOpenStatsCommandClick(QObject*) {
  RefuseWhileLoading();
  const std::optional<QString> name = Dialogs().OpenFile(this, OpenOptions(TFileRole::Statistics));
  if (!name) return;
  LoadStatsFile(*name);
  AddRecentFile(*name);
}

void TBrevantisForm::FileOpenVideoCommandClick(QObject*) {
  RefuseWhileLoading();
  const std::optional<QString> name = Dialogs().OpenFile(this, OpenOptions(TFileRole::Video));
  if (!name) return;
  OpenVideoFile(*name);
  AddRecentFile(*name);
  LoadStatsFile(FindStatsForVideo(*name));
}

void TBrevantisForm::GraphLoadProgress(QObject*, int Percent) {
  FLoadProgress = Percent;
  FUi->StatusBar->Panel(0)->update();
  Application().ProcessMessages();
}

void TBrevantisForm::StatusBarDrawPanel(TStatusBar* StatusBar, int Panel, const TRect& Rect) {
  if (Panel != 0) return;
  TCanvas& canvas = StatusBar->Canvas();
  canvas.Brush.Style = bsSolid;
  if (TBusy::Running(TWork::StatsLoad)) {
    canvas.Brush.Color = clHighlight;
    canvas.FillRect(
        {Rect.Left, Rect.Top, Rect.Left + (Rect.Right - Rect.Left) * FLoadProgress / 100, Rect.Bottom});
  } else {
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(Rect);
  }
}

void TBrevantisForm::GraphSelectionChanged(QObject*) {
  TTextView* memo = FUi->StatsMemo;
  const TStatsLayout& layout = FGraph->Model().Layout();
  // A line the listing does not have (the last frame of a file without a final line end, or a
  // graph that holds more frames than the text has lines) stands for the end of the text.
  auto lineStart = [memo](int64_t Line) {
    const int64_t pos = memo->LineIndex(Line);
    return pos < 0 ? memo->TextLength() : pos;
  };
  const int32_t selStart = FGraph->Model().SelStart(), selEnd = FGraph->Model().SelEnd();
  if (layout.Lines.empty()) {
    const int64_t start = lineStart(int64_t{selStart} + layout.HeaderLines);
    memo->SetSelection(start, lineStart(int64_t{selEnd} + layout.HeaderLines) - start);
  } else {
    // Rows in coding order: the lines from the first to the last that hold a frame of the
    // selection, the caret at the end the selection's end stands for.
    const auto& lines = layout.Lines;
    const int32_t count = static_cast<int32_t>(lines.size());
    const int32_t lo = std::clamp(std::min(selStart, selEnd), 0, count);
    const int32_t hi = std::clamp(std::max(selStart, selEnd), 0, count);
    int64_t first, last;
    if (lo < hi) {
      const auto [low, high] = std::minmax_element(lines.begin() + lo, lines.begin() + hi);
      first = lineStart(*low);
      last = lineStart(int64_t{*high} + 1);
    } else {
      first = last = lo < count ? lineStart(lines[static_cast<size_t>(lo)]) : memo->TextLength();
    }
    if (selEnd >= selStart)
      memo->SetSelection(first, last - first);
    else
      memo->SetSelection(last, first - last);
  }
  memo->ScrollCaret();
  FVideo->PauseVideo();
  FVideo->SetPlayStart(FGraph->Model().SelStart());
  FVideo->SetPlayEnd(FGraph->Model().SelEnd());
}

void TBrevantisForm::ListingCaretMoved(int64_t CaretPos) {
  const TStatsLayout& layout = FGraph->Model().Layout();
  const int64_t line = FUi->StatsMemo->LineFromPosition(CaretPos);
  int64_t frame = line - layout.HeaderLines;
  if (!layout.Lines.empty()) {
    // Rows in coding order: the frame whose row is on this line.
    const auto found = std::find(layout.Lines.begin(), layout.Lines.end(), line);
    frame = found == layout.Lines.end() ? -1 : found - layout.Lines.begin();
  }
  if (frame >= 0 && frame <= FGraph->Model().LastFrame()) FGraph->MoveCursor(static_cast<int32_t>(frame));
}

void TBrevantisForm::GraphCursorMoved(QObject*) { FVideo->SeekFrame(FGraph->Model().Cursor()); }

void TBrevantisForm::VideoPositionChanged(QObject*) {
  const int32_t frame = FVideo->CurrentFrame(), last = FGraph->Model().LastFrame();
  const bool cursorMoves = last >= 0 && FGraph->Model().Cursor() != std::clamp(frame, 0, last);
  FGraph->FollowVideo(frame);
  // A video longer than its statistics: a play that passes their last frame, or a move that
  // takes the cursor there, stops the video on that frame, paused.
  if (last >= 0 && frame > last && (cursorMoves || FVideo->Playing())) FVideo->SeekFrame(last);
}

void TBrevantisForm::ViewFontCommandClick(QObject*) {
  TTextView* memo = FUi->StatsMemo;
  const QColor initialColor = ColorToQColor(memo->FontColor());
  QColor chosenColor = initialColor;
  const std::optional<QFont> font = Dialogs().ChooseFont(
      this, memo->font(), initialColor,
      [this](const QFont& Font, const QColor& Color) { Guard([&] { FontDialogApply(Font, Color); }); },
      &chosenColor);
  if (!font) return;
  memo->setFont(*font);
  // A system colour left as it was stays a system colour.
  if (chosenColor != initialColor) memo->SetFontColor(QColorToColor(chosenColor));
}

void TBrevantisForm::FontDialogApply(const QFont& Font, const QColor& Color) {
  TTextView* memo = FUi->StatsMemo;
  memo->setFont(Font);
  if (Color != ColorToQColor(memo->FontColor())) memo->SetFontColor(QColorToColor(Color));
}

// Comparing: a second statistics file as a further series of the graph.
void TBrevantisForm::CompareWithFile(const QString& FileName, int32_t Offset) {
  RefuseWhileLoading();
  // Read whole before the model sees it: a refused file leaves every series as it was.
  TFrameSeries series =
      ReadStatsSeries(EncodeFileName(FileName).toStdString(), ExtractFileName(FileName).toStdString());
  TGraphModel& model = FGraph->Model();
  const int32_t index = model.AddSeries(std::move(series), Offset);
  model.SetSeriesView(model.SeriesView(), model.Aggregation(), index);
  ShowGraphInFront();
}

void TBrevantisForm::FileCompareCommandClick(QObject*) {
  RefuseWhileLoading();
  const std::optional<QString> name = Dialogs().OpenFile(this, OpenOptions(TFileRole::Statistics));
  if (!name) return;
  CompareWithFile(*name);
}

void TBrevantisForm::FileStopComparingCommandClick(QObject*) {
  TGraphModel& model = FGraph->Model();
  for (int32_t index = model.FindSeries(TSeriesSource::Statistics); index > 0;
       index = model.FindSeries(TSeriesSource::Statistics))
    model.RemoveSeries(index);
}
