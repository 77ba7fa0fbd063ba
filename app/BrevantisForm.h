#pragma once
// The main window: the statistics listing, the menus, the command line, the recent files and
// the settings; it creates the graph and video windows and connects their events.

#include <QByteArray>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/Canvas.h"
#include "platform/Keys.h"
#include "settings/SettingsSchema.h"

struct TStatsReadError;
class TGraphForm;
class TStatisticsForm;
class TVideoPlayerForm;
class TSettingsStore;
class TStatusBar;
class QAction;
class QColor;
class QFont;
class QMenu;
namespace Ui {
class BrevantisForm;
}

class TBrevantisForm : public QMainWindow {
  Q_OBJECT
public:
  // Builds the window, creates and wires the graph and video windows, reads the settings,
  // shows itself and then processes the command-line arguments (without the program name).
  explicit TBrevantisForm(const QStringList& Arguments, QWidget* Owner = nullptr);
  ~TBrevantisForm() override;

  // Command line and opening.
  void ProcessCommandLine(const QStringList& Arguments);
  void OpenFile(const QString& FileName);
  bool IsStatsFile(const QString& FileName) const;
  bool IsVideoFile(const QString& FileName) const;
  void LoadStatsFile(const QString& FileName);
  void OpenVideoFile(const QString& FileName);
  // Shows a statistics file as a further series of the graph, its frame k at frame k + Offset;
  // a file already compared is read again in its place. A file that cannot be read as a whole
  // is refused with the reader's message and the graph keeps what it shows.
  void CompareWithFile(const QString& FileName, int32_t Offset = 0);
  QString FindStatsForVideo(const QString& FileName) const;

  // Menu commands.
  void FileOpenStatsCommandClick(QObject* Sender);
  void FileOpenVideoCommandClick(QObject* Sender);
  void FileCompareCommandClick(QObject* Sender);
  // Removes every statistics file shown as a further series.
  void FileStopComparingCommandClick(QObject* Sender);
  void FileExitCommandClick(QObject* Sender);
  void ViewGraphCommandClick(QObject* Sender);
  void ViewVideoCommandClick(QObject* Sender);
  void ViewStatisticsCommandClick(QObject* Sender);
  // The open video's own frames as a series: beside the statistics file shown, or as the first
  // series when none is shown; again to hide them.
  void ViewVideoFramesCommandClick(QObject* Sender);
  void ShowVideoFrames();
  void HideVideoFrames();
  void ViewFontCommandClick(QObject* Sender);
  void HelpAboutCommandClick(QObject* Sender);
  // Tools > Second Pass: asks for a target bitrate (the log's own by default) and shows the
  // second pass an x264 or x265 log plans at it as a further series of the graph; for other
  // files the command is off and says why.
  void ToolsSecondPassCommandClick(QObject* Sender);
  // File > Properties: the file shown, its format and frames, and the encode settings its
  // options line states, each named, with the whole line beneath.
  void FilePropertiesCommandClick(QObject* Sender);
  // The keys of the menu commands, the graph's plot, the listing and the video window, in one
  // box, written from the windows' key tables.
  void HelpKeysCommandClick(QObject* Sender);
  static QString KeysHelpText();
  // A settings store the windows cannot use (a link, a FIFO, a device, too large) is said in a
  // message box, once, after the start.
  static void TellUnusedSettingsInABox();
  // A menu command's key, which works from every window of the program.
  struct TCommandKey {
    uint16_t Key;       // a virtual-key code: a letter or a digit
    TShiftState Shift;  // the exact modifiers
    QAction* Ui::BrevantisForm::*Command;
    const char* Help;
  };
  static std::span<const TCommandKey> CommandKeys();
  // Handler of the form's close: writes the settings.
  void FormClose(QObject* Sender);
  // The font dialog's Apply: the listing takes the dialog's font (and colour) at once.
  void FontDialogApply(const QFont& Font, const QColor& Color);
  // Handler of the status bar's owner-drawn panels: panel 0 is the load progress.
  void StatusBarDrawPanel(TStatusBar* StatusBar, int Panel, const TRect& Rect);

  // Handlers of the other windows' events.
  void GraphSelectionChanged(QObject* Sender);
  void GraphCursorMoved(QObject* Sender);
  void GraphLoadProgress(QObject* Sender, int Percent);
  // The user moved the listing's caret: the graph cursor goes to the frame of its line. The
  // highlight the graph sets in the listing is no move of the user's, so nothing echoes.
  void ListingCaretMoved(int64_t CaretPos);
  void VideoPositionChanged(QObject* Sender);
  void GraphVisibilityChanged(QObject* Sender);
  void VideoVisibilityChanged(QObject* Sender);
  void StatisticsVisibilityChanged(QObject* Sender);
  // A frame number clicked in the Statistics window: the graph cursor goes there.
  void StatisticsFrameClick(int32_t Frame);

  // File > Export: each through a save dialog, asking before it replaces a file, written
  // whole or not at all.
  void ExportFramesCommandClick(QObject* Sender);
  void ExportGraphPngCommandClick(QObject* Sender);
  void ExportGraphSvgCommandClick(QObject* Sender);
  void ExportStatisticsCommandClick(QObject* Sender);
  void ExportPictureCommandClick(QObject* Sender);
  TStatisticsForm* StatisticsForm() const { return FStatisticsForm; }

  // Recent files.
  void AddRecentFile(const QString& FileName);
  void UpdateRecentFilesMenu();
  void RecentFileClick(QObject* Sender);

  // Settings store.
  void SaveSettings();
  void LoadSettings();
  void WriteSettings(TSettingsStore& Store);
  void ReadSettings(TSettingsStore& Store);

  int32_t FMaxRecentFiles = Settings::MaxRecentFiles.Default;
  QStringList FRecentFiles;
  int32_t FLoadProgress = 0;
  QString FVideoFileName;
  // The graph's first series is the video's own frames (View > Video Frames without a file).
  bool FVideoFramesFirst = false;
  bool FAutoStats = false;

  // A close asked for while a load runs; the window closes once the load has finished.
  bool FCloseWhenLoaded = false;

  std::unique_ptr<Ui::BrevantisForm> FUi;

  // The graph and video windows, which this window owns from its construction to its end.
  TGraphForm* Graph() const { return FGraph; }
  TVideoPlayerForm* Video() const { return FVideo; }

protected:
  void closeEvent(QCloseEvent* event) override;
  // Files dropped from a file manager are opened like command-line arguments.
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void WireWindows();
  void SetCommandKeys();
  static const TCommandKey FCommandKeys[];

  TGraphForm* FGraph = nullptr;
  TVideoPlayerForm* FVideo = nullptr;

  // A load pumps events, so a command could start a second load inside it: the commands that
  // load are off while one runs, and a load asked for then fails with a clear message.
  void SetOpenCommandsEnabled(bool Enabled);
  void RefuseWhileLoading() const;
  void LoadFinished();
  // Closes the window (queued) when a close was asked for during a load or a video's open.
  void CloseWhenAsked();
  // The second pass can be planned only from an x264 or x265 log: the command follows the file.
  void UpdateSecondPassCommand();
  void ShowGraphInFront();
  // The name to export to, asked with a save dialog offering files of DefaultExt (Description)
  // and all files; nothing when cancelled or when the user declines to replace the file that has it.
  std::optional<QString> ChooseExportFile(const QString& Title, const QString& Description,
                                          const QString& DefaultExt, const QString& Suggested);

  QString FStatsFileName;                      // the statistics file shown, for exports
  TStatisticsForm* FStatisticsForm = nullptr;  // owned as a child window
};

// A statistics file read once for the listing and the graph: the bytes and the read error that
// cut them short ("Cannot read file \"%s\". I/O error %d"). An open that fails raises "Cannot
// open file \"%s\". %s" (the full path and the system's reason, or "File access denied" for a
// FIFO or a device, refused before it is opened).
QByteArray ReadStatsFileBytes(const QString& FileName, TStatsReadError& ReadError);

// The files of the command line (every argument that is no option, "/auto" among them),
// decoded as the file system encodes names (DecodeFileName), so that a name that is not valid
// UTF-8 still opens. The second form reads the arguments after the program's name.
struct TToolOptions;
QStringList CommandLineArguments(const TToolOptions& Options);
QStringList CommandLineArguments(int argc, char** argv);
