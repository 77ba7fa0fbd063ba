// The main window's life: construction and wiring, the View menu, the About box and closing.

#include "app/BrevantisForm.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/AboutForm.h"
#include "app/StatusBar.h"
#include "core/Busy.h"
#include "graph/GraphForm.h"
#include "graph/IntervalTable.h"
#include "graph/StatisticsForm.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/KeyTable.h"
#include "platform/TextView.h"
#include "platform/WindowPlacement.h"
#include "ui_BrevantisForm.h"
#include "video/VideoPlayerForm.h"

namespace {

// Connects a menu command to its handler, inside the guard, with the action as sender.
void Wire(QAction* Action, TBrevantisForm* Form, void (TBrevantisForm::*Handler)(QObject*)) {
  QObject::connect(Action, &QAction::triggered, Form, [=] { Guard([&] { (Form->*Handler)(Action); }); });
}

// A checkable command whose handler inverts the check mark itself: Qt has inverted it already
// when triggered arrives, so that is undone first.
void WireToggle(QAction* Action, TBrevantisForm* Form, void (TBrevantisForm::*Handler)(QObject*)) {
  QObject::connect(Action, &QAction::triggered, Form, [=](bool Checked) {
    Guard([&] {
      Action->setChecked(!Checked);
      (Form->*Handler)(Action);
    });
  });
}

}  // namespace

TBrevantisForm::TBrevantisForm(const QStringList& Arguments, QWidget* Owner)
    : QMainWindow(Owner), FUi(std::make_unique<Ui::BrevantisForm>()) {
  FUi->setupUi(this);
  // The form's size is the outer frame's; its first position is the window system's choice.
  SetWindowOuterSize(*this, 1088, 750);

  FGraph = new TGraphForm(this);
  FStatisticsForm = new TStatisticsForm(this);
  FVideo = new TVideoPlayerForm(this);
  WireWindows();

  FRecentFiles.clear();

  SetCommandKeys();
  Wire(FUi->FileOpenStatsCommand, this, &TBrevantisForm::FileOpenStatsCommandClick);
  Wire(FUi->FileOpenVideoCommand, this, &TBrevantisForm::FileOpenVideoCommandClick);
  Wire(FUi->FileCompareCommand, this, &TBrevantisForm::FileCompareCommandClick);
  Wire(FUi->FileStopComparingCommand, this, &TBrevantisForm::FileStopComparingCommandClick);
  Wire(FUi->FileExitCommand, this, &TBrevantisForm::FileExitCommandClick);
  WireToggle(FUi->ViewGraphCommand, this, &TBrevantisForm::ViewGraphCommandClick);
  WireToggle(FUi->ViewVideoCommand, this, &TBrevantisForm::ViewVideoCommandClick);
  WireToggle(FUi->ViewStatisticsCommand, this, &TBrevantisForm::ViewStatisticsCommandClick);
  WireToggle(FUi->ViewVideoFramesCommand, this, &TBrevantisForm::ViewVideoFramesCommandClick);
  Wire(FUi->ExportFramesCommand, this, &TBrevantisForm::ExportFramesCommandClick);
  Wire(FUi->ExportGraphPngCommand, this, &TBrevantisForm::ExportGraphPngCommandClick);
  Wire(FUi->ExportGraphSvgCommand, this, &TBrevantisForm::ExportGraphSvgCommandClick);
  Wire(FUi->ExportStatisticsCommand, this, &TBrevantisForm::ExportStatisticsCommandClick);
  Wire(FUi->ExportPictureCommand, this, &TBrevantisForm::ExportPictureCommandClick);
  Wire(FUi->ViewFontCommand, this, &TBrevantisForm::ViewFontCommandClick);
  Wire(FUi->HelpAboutCommand, this, &TBrevantisForm::HelpAboutCommandClick);
  Wire(FUi->HelpKeysCommand, this, &TBrevantisForm::HelpKeysCommandClick);
  Wire(FUi->ToolsSecondPassCommand, this, &TBrevantisForm::ToolsSecondPassCommandClick);
  Wire(FUi->FilePropertiesCommand, this, &TBrevantisForm::FilePropertiesCommandClick);
  UpdateSecondPassCommand();
  FUi->StatsMemo->OnUserCaretMove = Guarded([this](int64_t Pos) { ListingCaretMoved(Pos); });
  FUi->StatusBar->OnDrawPanel = [this](TStatusBar* Bar, int Panel, const TRect& Rect) {
    StatusBarDrawPanel(Bar, Panel, Rect);
  };

  // Start-up step 5: the settings store (bounds, listing font, recent files, graph values).
  LoadSettings();

  show();
  FUi->StatsMemo->setFocus();
  ProcessCommandLine(Arguments);
}

TBrevantisForm::~TBrevantisForm() {
  // The other windows' signals reach this window; they must not fire into it while it is being
  // destroyed (Qt cuts them only once its QObject part goes).
  for (QObject* window : std::initializer_list<QObject*>{FGraph, FStatisticsForm, FVideo})
    QObject::disconnect(window, nullptr, this, nullptr);
  FRecentFiles.clear();
  // It reads the graph's frames: it goes first.
  delete FStatisticsForm;
  FStatisticsForm = nullptr;
  delete FGraph;
  delete FVideo;
}

// Every connection between the windows: Qt signals, each handler inside the guard here and
// nowhere else (the windows emit without one). The cursor follows the video through
// FollowVideo, which emits nothing, so a position that came from the video never travels back
// to it.
void TBrevantisForm::WireWindows() {
  const auto link = [this](auto* Window, auto Signal, auto Handler) {
    connect(Window, Signal, this, Guarded([this, Handler](auto... Args) { (this->*Handler)(Args...); }));
  };
  link(FGraph, &TGraphForm::SelectionChange, &TBrevantisForm::GraphSelectionChanged);
  link(FGraph, &TGraphForm::CursorMove, &TBrevantisForm::GraphCursorMoved);
  link(FGraph, &TGraphForm::Shown, &TBrevantisForm::GraphVisibilityChanged);
  link(FGraph, &TGraphForm::Hidden, &TBrevantisForm::GraphVisibilityChanged);
  link(FGraph, &TGraphForm::Progress, &TBrevantisForm::GraphLoadProgress);
  link(FVideo, &TVideoPlayerForm::PositionChange, &TBrevantisForm::VideoPositionChanged);
  link(FVideo, &TVideoPlayerForm::Shown, &TBrevantisForm::VideoVisibilityChanged);
  link(FVideo, &TVideoPlayerForm::Hidden, &TBrevantisForm::VideoVisibilityChanged);

  // Stop Comparing has something to stop only while a file is compared.
  connect(&FGraph->Model(), &TGraphModel::SeriesChanged, this, Guarded([this] {
    FUi->FileStopComparingCommand->setEnabled(FGraph->Model().FindSeries(TSeriesSource::Statistics) > 0);
  }));

  // The statistics window follows the graph's model.
  FStatisticsForm->SetModel(&FGraph->Model());
  link(FStatisticsForm, &TStatisticsForm::FrameClick, &TBrevantisForm::StatisticsFrameClick);
  link(FStatisticsForm, &TStatisticsForm::Shown, &TBrevantisForm::StatisticsVisibilityChanged);
  link(FStatisticsForm, &TStatisticsForm::Hidden, &TBrevantisForm::StatisticsVisibilityChanged);
}

void TBrevantisForm::ViewGraphCommandClick(QObject*) {
  QAction* command = FUi->ViewGraphCommand;
  command->setChecked(!command->isChecked());
  FGraph->setVisible(command->isChecked());
}

void TBrevantisForm::ViewVideoCommandClick(QObject*) {
  QAction* command = FUi->ViewVideoCommand;
  command->setChecked(!command->isChecked());
  FVideo->setVisible(command->isChecked());
}

void TBrevantisForm::ViewStatisticsCommandClick(QObject*) {
  QAction* command = FUi->ViewStatisticsCommand;
  command->setChecked(!command->isChecked());
  FStatisticsForm->setVisible(command->isChecked());
  if (command->isChecked()) {
    FStatisticsForm->raise();
    FStatisticsForm->activateWindow();
  }
}

void TBrevantisForm::StatisticsVisibilityChanged(QObject*) {
  FUi->ViewStatisticsCommand->setChecked(FStatisticsForm->isVisible());
}

void TBrevantisForm::StatisticsFrameClick(int32_t Frame) {
  FGraph->MoveCursor(Frame);
  FGraph->ScrollCursorIntoView();
}

void TBrevantisForm::GraphVisibilityChanged(QObject*) {
  FUi->ViewGraphCommand->setChecked(FGraph->isVisible());
}

void TBrevantisForm::VideoVisibilityChanged(QObject*) {
  FUi->ViewVideoCommand->setChecked(FVideo->isVisible());
}

void TBrevantisForm::FileExitCommandClick(QObject*) { close(); }

void TBrevantisForm::HelpAboutCommandClick(QObject*) {
  // Freed when it closes, also when showing it fails.
  const std::unique_ptr<TAboutForm> about = std::make_unique<TAboutForm>(this);
  Dialogs().ShowModal(about.get());
}

const TBrevantisForm::TCommandKey TBrevantisForm::FCommandKeys[] = {
    {'O', ssCtrl, &Ui::BrevantisForm::FileOpenStatsCommand, "File > Open: a statistics file"},
    {'P', ssCtrl, &Ui::BrevantisForm::FileOpenVideoCommand, "File > Video: a video"},
    {'1', ssCtrl, &Ui::BrevantisForm::ViewGraphCommand, "View > Graph: show or hide the graph"},
    {'2', ssCtrl, &Ui::BrevantisForm::ViewVideoCommand, "View > Video: show or hide the video"},
    {'3', ssCtrl, &Ui::BrevantisForm::ViewStatisticsCommand,
     "View > Statistics: show or hide the statistics"},
};

std::span<const TBrevantisForm::TCommandKey> TBrevantisForm::CommandKeys() { return FCommandKeys; }

// The commands' keys act in every window of the program, not only while the main window is
// active; a modal dialog still keeps them from its windows.
void TBrevantisForm::SetCommandKeys() {
  for (const TCommandKey& row : CommandKeys()) {
    QAction* action = (*FUi).*row.Command;
    action->setShortcut(KeySequenceOf(row.Key, row.Shift));
    action->setShortcutContext(Qt::ApplicationShortcut);
  }
}

QString TBrevantisForm::KeysHelpText() {
  QStringList lines{QStringLiteral("Every window")};
  for (const TCommandKey& row : CommandKeys())
    lines << KeyText(row.Key, row.Shift) + QStringLiteral(": ") + QString::fromUtf8(row.Help);
  lines << QString() << QStringLiteral("Graph") << KeyHelpLines(TGraphForm::PlotKeys())
        << TGraphForm::PlotInputHelp();
  lines << QString() << QStringLiteral("Listing")
        << QStringLiteral("Moving the caret or clicking a frame's line moves the graph cursor there");
  lines << QString() << QStringLiteral("Statistics: the table of keyframe intervals")
        << KeyHelpLines(TIntervalTable::TableKeys()) << TIntervalTable::MouseHelp();
  lines << QString() << QStringLiteral("Video (once a video is open)")
        << KeyHelpLines(TVideoPlayerForm::WindowKeys());
  return lines.join(QLatin1Char('\r'));
}

void TBrevantisForm::HelpKeysCommandClick(QObject*) {
  Dialogs().MessageBox(this, KeysHelpText(), QStringLiteral("Keys"), MB_OK);
}

void TBrevantisForm::FormClose(QObject*) {
  // Closing writes the settings store.
  SaveSettings();
}

void TBrevantisForm::closeEvent(QCloseEvent* event) {
  if (TBusy::Running(TWork::StatsLoad) || TBusy::Running(TWork::VideoOpen)) {
    // The load or the open runs below this event on the stack; its windows must outlive it. An
    // open reading a video's frames stops at once; a load goes on to its end.
    FCloseWhenLoaded = true;
    FVideo->CancelOpen();
    event->ignore();
    return;
  }
  FCloseWhenLoaded = false;
  Guard([this] { FormClose(this); });
  event->accept();
  // The application ends with the main window, whatever other windows are open.
  FGraph->hide();
  FVideo->hide();
  FStatisticsForm->hide();
  QCoreApplication::quit();
}
