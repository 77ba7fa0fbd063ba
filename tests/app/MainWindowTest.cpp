/*
 * Builds a real main window through the fixture's Start() and checks its menus, its graph and
 * video windows, its about box and its exit. Menu actions are triggered in code and their effects
 * read back straight after, without running the event loop. Dialogs go to the scripted service: a
 * queued modal answer is called with the dialog and gives its result, and messages gather in a
 * list. The settings store is empty at the start, so default values are expected.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "core/Busy.h"
#include "app/AboutForm.h"
#include "app/StatusBar.h"
#include "platform/Application.h"
#include "core/Exceptions.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_AboutForm.h"
#include "ui_BrevantisForm.h"

namespace {

// One expected menu item, written as literals. ExpectRows compares them with std::string members,
// so the text is compared and not the pointers.
struct TMenuRow {
  const char* Name;
  const char* Caption;  // "-" for a separator
  const char* ShortCut;
  bool Checkable;
};

// The same fields read from a live menu. They own their text, because toStdString() returns
// temporaries that a plain pointer would outlive.
struct TActualRow {
  std::string Name, Caption, ShortCut;
  bool Checkable;
};

// Lists the actions in menu order and does not descend into submenus: a submenu gives one row,
// that of its own action. A separator keeps its object name but gets the caption "-", whatever its
// text is.
std::vector<TActualRow> MenuRows(QMenu* Menu) {
  std::vector<TActualRow> rows;
  for (QAction* action : Menu->actions())
    rows.push_back({action->objectName().toStdString(),
                    action->isSeparator() ? std::string("-") : action->text().toStdString(),
                    action->shortcut().toString().toStdString(), action->isCheckable()});
  return rows;
}

// The size check must come first and be fatal: it leaves this function before the loop could index
// past the shorter list. It does not end the calling test, which goes on to its next menu.
void ExpectRows(const std::vector<TActualRow>& Actual, const std::vector<TMenuRow>& Expected) {
  ASSERT_EQ(Actual.size(), Expected.size());
  for (size_t i = 0; i < Expected.size(); ++i) {
    // The row number labels this failure, since the name itself is in doubt; the other columns are
    // labelled by the expected name.
    EXPECT_EQ(Actual[i].Name, Expected[i].Name) << i;
    EXPECT_EQ(Actual[i].Caption, Expected[i].Caption) << Expected[i].Name;
    EXPECT_EQ(Actual[i].ShortCut, Expected[i].ShortCut) << Expected[i].Name;
    EXPECT_EQ(Actual[i].Checkable, Expected[i].Checkable) << Expected[i].Name;
  }
}

TEST_F(MainWindowTest, BuildsTheFormWithItsMenus) {
  Start();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Brevantis"));
  EXPECT_EQ(Form->frameGeometry().size(), QSize(1088, 750));  // the outer frame, as stored
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->centralWidget(), &Memo());
  EXPECT_EQ(Memo().objectName(), QStringLiteral("StatsMemo"));
  EXPECT_EQ(Form->focusWidget(), &Memo());

  const QList<QAction*> menus = Ui().MainMenu->actions();
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(menus[0]->menu(), Ui().FileMenu);
  EXPECT_EQ(menus[1]->menu(), Ui().ViewMenu);
  EXPECT_EQ(menus[2]->menu(), Ui().ToolsMenu);
  EXPECT_EQ(menus[3]->menu(), Ui().HelpMenu);
  EXPECT_EQ(Ui().FileMenu->title(), QStringLiteral("&File"));
  EXPECT_EQ(Ui().ViewMenu->title(), QStringLiteral("&View"));
  EXPECT_EQ(Ui().ToolsMenu->title(), QStringLiteral("&Tools"));
  EXPECT_EQ(Ui().HelpMenu->title(), QStringLiteral("&Help"));
  // Recent files go between the two separators. With an empty store these stand side by side at 2
  // and 3, so RecentItems() would take mid(3, 0), an empty list. The Export row has no name
  // because it is the submenu's own action.
  ExpectRows(MenuRows(Ui().FileMenu), {{"FileOpenStatsCommand", "&Open...", "Ctrl+O", false},
                                       {"FileOpenVideoCommand", "&Video...", "Ctrl+P", false},
                                       {"FileSeparator1", "-", "", false},
                                       {"FileSeparator2", "-", "", false},
                                       {"FileCompareCommand", "&Compare With...", "", false},
                                       {"FileStopComparingCommand", "Stop Compa&ring", "", false},
                                       {"FilePropertiesCommand", "Propert&ies...", "", false},
                                       {"", "&Export", "", false},
                                       {"FileExitCommand", "E&xit", "", false}});
  ExpectRows(MenuRows(Ui().FileExportMenu), {{"ExportFramesCommand", "&Frames as CSV...", "", false},
                                             {"ExportGraphPngCommand", "&Graph as PNG...", "", false},
                                             {"ExportGraphSvgCommand", "Graph as &SVG...", "", false},
                                             {"ExportStatisticsCommand", "S&tatistics as Text...", "", false},
                                             {"ExportPictureCommand", "&Video Picture as PNG...", "", false}});
  ExpectRows(MenuRows(Ui().ViewMenu), {{"ViewGraphCommand", "&Graph", "Ctrl+1", true},
                                       {"ViewVideoCommand", "&Video", "Ctrl+2", true},
                                       {"ViewStatisticsCommand", "&Statistics", "Ctrl+3", true},
                                       {"ViewVideoFramesCommand", "Video &Frames", "", true},
                                       {"ViewSeparator1", "-", "", false},
                                       {"ViewFontCommand", "&Font...", "", false}});
  ExpectRows(MenuRows(Ui().ToolsMenu), {{"ToolsSecondPassCommand", "&Second Pass...", "", false}});
  ExpectRows(MenuRows(Ui().HelpMenu),
             {{"HelpKeysCommand", "&Keys", "", false}, {"HelpAboutCommand", "&About Brevantis", "", false}});

  EXPECT_EQ(Ui().StatusBar->Panel(0)->width(), 100);
  EXPECT_GT(Ui().StatusBar->Panel(1)->width(), 100);
  EXPECT_TRUE(qobject_cast<QLabel*>(Ui().StatusBar->Panel(1))->text().isEmpty());
}

// Both windows exist from the start, hidden, and are top-level although the main form is their
// parent; that parent link is also what destroys them with it.
TEST_F(MainWindowTest, OwnsTheGraphAndVideoWindowsHidden) {
  Start();
  ASSERT_NE(Form->Graph(), nullptr);
  ASSERT_NE(Form->Video(), nullptr);
  // The casts give the list one element type, which the loop needs to deduce it.
  for (QWidget* window : {static_cast<QWidget*>(Form->Graph()), static_cast<QWidget*>(Form->Video())}) {
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parent(), Form.get());
    EXPECT_FALSE(window->isVisible());
  }
  EXPECT_FALSE(Ui().ViewGraphCommand->isChecked());
  EXPECT_FALSE(Ui().ViewVideoCommand->isChecked());
  EXPECT_EQ(Form->FMaxRecentFiles, 4);
  EXPECT_TRUE(Form->FRecentFiles.isEmpty());
  // Started without arguments, the form has no statistics load under way.
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
  EXPECT_TRUE(Form->FVideoFileName.isEmpty());
}

// The graph's cursor seeks the video; the video's position moves the cursor without a seek
// back and without the graph's event, except where the graph clamps it to a shorter file
// (250 frames against 300 pictures): there the video is sent back to the last frame.
TEST_F(MainWindowTest, TheCursorAndTheVideoFollowEachOtherWithoutAnEcho) {
  Start({FixturePath(QStringLiteral("small.pass")), FixturePath(QStringLiteral("video_bf2.avi"))});
  TGraphForm& graph = *Form->Graph();
  TVideoPlayerForm& video = *Form->Video();
  ASSERT_EQ(graph.Model().FrameCount(), 250);
  ASSERT_TRUE(video.Opened());
  graph.MoveCursor(100);
  EXPECT_EQ(video.CurrentFrame(), 100);
  // Counting starts after the graph's own move to 100, so only moves caused by the video could
  // raise the count.
  int cursorMoves = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&graph, &TGraphForm::CursorMove, [&](QObject*) { ++cursorMoves; });
  video.SeekFrame(120);
  EXPECT_EQ(graph.Model().Cursor(), 120);
  // Frames count from 0, so 280 lies past the last one, 249.
  video.SeekFrame(280);
  EXPECT_EQ(graph.Model().Cursor(), 249);
  EXPECT_EQ(video.CurrentFrame(), 249);
  // The status text must follow the cursor even though the event stays silent.
  EXPECT_EQ(graph.StatusPanelText(0), QStringLiteral("249"));
  EXPECT_EQ(cursorMoves, 0);
  // The lambda refers to a local counter, while the form lives on until TearDown; the connection
  // must end before the counter goes out of scope.
  QObject::disconnect(counting);
}

// QPointer turns null when its object is destroyed, so it can be asked after the reset. One window
// is shown first, to cover a visible and a hidden one.
TEST_F(MainWindowTest, DestroysItsWindowsWithIt) {
  Start();
  QPointer<QWidget> graph = Form->Graph(), video = Form->Video();
  Form->Graph()->show();
  Form.reset();
  EXPECT_TRUE(graph.isNull());
  EXPECT_TRUE(video.isNull());
}

// Triggering a checkable action flips its check mark before the handler runs, while a direct call
// leaves the mark as it was. The handler has to reach the same state both ways.
enum class TViewStep { Command, CloseBox, DirectCall };

// Steps and Shown must have equal lengths: the test indexes Shown by the step number.
struct TViewCase {
  const char* Name;
  std::vector<TViewStep> Steps;
  std::vector<bool> Shown;  // after each step
};

// The test framework finds this by argument lookup, so it must stay in the namespace of TViewCase;
// without it a failure would print the raw bytes.
void PrintTo(const TViewCase& c, std::ostream* os) { *os << c.Name; }

// The flag picks the window: true is the graph, false the video.
class ViewMenu : public MainWindowTest, public testing::WithParamInterface<std::tuple<bool, TViewCase>> {};

// The check marks follow the windows' visibility, whoever shows or hides them.
TEST_P(ViewMenu, CheckMarksFollowTheWindow) {
  const auto& [graph, c] = GetParam();
  Start();
  QWidget* window = graph ? static_cast<QWidget*>(Form->Graph()) : Form->Video();
  QAction* command = graph ? Ui().ViewGraphCommand : Ui().ViewVideoCommand;
  for (size_t i = 0; i < c.Steps.size(); ++i) {
    switch (c.Steps[i]) {
      case TViewStep::Command:
        command->trigger();
        break;
      case TViewStep::CloseBox:
        // Closing must only hide the window, since later steps use the same pointer. It must also
        // clear the mark, or the next trigger would uncheck the command instead of checking it.
        window->close();
        break;
      case TViewStep::DirectCall:
        if (graph)
          Form->ViewGraphCommandClick(command);
        else
          Form->ViewVideoCommandClick(command);
        break;
    }
    EXPECT_EQ(window->isVisible(), c.Shown[i]) << c.Name << " step " << i;
    EXPECT_EQ(command->isChecked(), c.Shown[i]) << c.Name << " step " << i;
  }
  EXPECT_TRUE(Scripted().Messages.empty());
}

// Two windows times three cases make six tests.
INSTANTIATE_TEST_SUITE_P(
    Windows, ViewMenu,
    testing::Combine(testing::Bool(),
                     testing::Values(TViewCase{"ShowAndHide",
                                               {TViewStep::Command, TViewStep::Command, TViewStep::Command},
                                               {true, false, true}},
                                     TViewCase{"CloseBoxThenShowAgain",
                                               {TViewStep::Command, TViewStep::CloseBox, TViewStep::Command},
                                               {true, false, true}},
                                     TViewCase{
                                         "HandlerCalledDirectly",
                                         {TViewStep::DirectCall, TViewStep::DirectCall, TViewStep::Command},
                                         {true, false, true}})),
    [](const auto& info) {
      // Test names must be unique and made of letters, digits or underscores, for example
      // GraphShowAndHide.
      return std::string(std::get<0>(info.param) ? "Graph" : "Video") + std::get<1>(info.param).Name;
    });

// The checks run inside the trigger call, while the dialog is open. The flag proves that they ran,
// as an answer never called would otherwise pass unnoticed.
TEST_F(MainWindowTest, ShowsTheAboutBoxModally) {
  Start();
  bool inspected = false;
  Scripted().ModalAnswers.push_back([&](QDialog* dialog) {
    inspected = true;
    auto* about = qobject_cast<TAboutForm*>(dialog);
    EXPECT_NE(about, nullptr);
    // A fatal assertion cannot be used in a lambda that returns a value, hence the return by hand.
    // The int cast keeps both return types equal, as deduction requires.
    if (!about) return int(QDialog::Rejected);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Brevantis"));
    EXPECT_EQ(about->size(), QSize(458, 261));
    EXPECT_EQ(about->parentWidget(), Form.get());
    QTextEdit* memo = about->FUi->AboutMemo;
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->font().pixelSize(), 13);
    EXPECT_EQ(memo->alignment(), Qt::AlignHCenter);
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Brevantis")));
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral(BREVANTIS_VERSION)));
    EXPECT_TRUE(about->FUi->Memo1->isReadOnly());
    EXPECT_EQ(about->FUi->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(about->FUi->Memo1->toPlainText().isEmpty());
    QPushButton* ok = about->FUi->OkButton;
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    // The button and the cancel key both close the box with the OK result.
    about->reject();
    EXPECT_EQ(about->result(), int(QDialog::Accepted));
    ok->click();
    EXPECT_EQ(about->result(), int(QDialog::Accepted));
    return about->result();
  });
  Ui().HelpAboutCommand->trigger();
  EXPECT_TRUE(inspected);
  EXPECT_EQ(Scripted().ModalCount, 1);
  // The box is not kept as a child of the form once the command returns.
  EXPECT_TRUE(Form->findChildren<TAboutForm*>().isEmpty());
}

TEST_F(MainWindowTest, FreesTheAboutBoxWhenShowingItFails) {
  Start();
  QPointer<QDialog> shown;
  // The return type is spelled out because a body that only throws would be deduced as void.
  Scripted().ModalAnswers.push_back([&](QDialog* dialog) -> int {
    shown = dialog;
    throw EInvalidOp("cannot show");
  });
  Ui().HelpAboutCommand->trigger();
  // No events are processed after the trigger, so the dialog must be gone by the time the command
  // returns. The exception does not leave the trigger either: its text becomes one message, with a
  // full stop added.
  EXPECT_TRUE(shown.isNull());
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, QStringLiteral("cannot show."));
}

// Closing hides the windows without destroying them, so they can still be queried here; TearDown
// frees them.
TEST_F(MainWindowTest, ExitClosesTheMainWindowAndTheOthers) {
  Start();
  Form->Graph()->show();
  Form->Video()->show();
  Ui().FileExitCommand->trigger();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Graph()->isVisible());
  EXPECT_FALSE(Form->Video()->isVisible());
}

}  // namespace
