// The menu commands' keys from every window, and Help > Keys written from the key tables.

#include <QTest>

#include "graph/IntervalTable.h"
#include "graph/StatisticsForm.h"
#include "platform/PaintScrollBox.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

class WindowKeysTest : public MainWindowTest {
protected:
  // Makes Window the active window, as a click on it would, and types Ctrl+Digit into the
  // control that has its focus.
  void CtrlDigitIn(QWidget& Window, QWidget& Focus, Qt::Key Digit) {
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Focus.setFocus();
    QTest::keyClick(&Focus, Digit, Qt::ControlModifier);
  }
};

// Ctrl+1, Ctrl+2 and Ctrl+3 switch their window from the graph window, the video window and
// the Statistics window alike, not only from the main window.
TEST_F(WindowKeysTest, ViewCommandsActFromEveryWindow) {
  Start();
  TGraphForm& graph = *Form->Graph();
  TVideoPlayerForm& video = *Form->Video();
  CtrlDigitIn(graph, *graph.Surface(), Qt::Key_3);
  EXPECT_TRUE(Form->StatisticsForm()->isVisible());
  EXPECT_TRUE(Ui().ViewStatisticsCommand->isChecked());
  CtrlDigitIn(video, video, Qt::Key_1);
  EXPECT_FALSE(graph.isVisible());
  EXPECT_FALSE(Ui().ViewGraphCommand->isChecked());
  CtrlDigitIn(*Form->StatisticsForm(), *Form->StatisticsForm(), Qt::Key_2);
  EXPECT_FALSE(video.isVisible());
  EXPECT_FALSE(Ui().ViewVideoCommand->isChecked());
  CtrlDigitIn(*Form->StatisticsForm(), *Form->StatisticsForm(), Qt::Key_3);
  EXPECT_FALSE(Form->StatisticsForm()->isVisible());
}

// Ctrl+O in the graph window opens the open dialog of the main window (cancelled here).
TEST_F(WindowKeysTest, OpenActsFromTheGraphWindow) {
  Start();
  TGraphForm& graph = *Form->Graph();
  graph.show();
  graph.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&graph));
  graph.Surface()->setFocus();
  const size_t asked = Scripted().OpenFileRequests.size();
  QTest::keyClick(graph.Surface(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Scripted().OpenFileRequests.size(), asked + 1);
}

// Every key of every table has its line in Help > Keys, in the table's order, the video
// window's brackets and the menu commands' keys among them.
TEST_F(WindowKeysTest, HelpListsEveryKeyOfEveryTable) {
  const QStringList lines = TBrevantisForm::KeysHelpText().split(QLatin1Char('\r'));
  auto expectInOrder = [&](const QString& Section, const QStringList& Expected) {
    const qsizetype start = lines.indexOf(Section);
    ASSERT_GE(start, 0) << Section.toStdString();
    for (qsizetype i = 0; i < Expected.size(); ++i)
      EXPECT_EQ(lines.value(start + 1 + i), Expected[i]) << Section.toStdString() << " " << i;
  };
  QStringList commands;
  for (const auto& row : TBrevantisForm::CommandKeys())
    commands << KeyText(row.Key, row.Shift) + QStringLiteral(": ") + QString::fromUtf8(row.Help);
  expectInOrder(QStringLiteral("Every window"), commands);
  expectInOrder(QStringLiteral("Graph"), KeyHelpLines(TGraphForm::PlotKeys()));
  expectInOrder(QStringLiteral("Statistics: the table of keyframe intervals"),
                KeyHelpLines(TIntervalTable::TableKeys()));
  expectInOrder(QStringLiteral("Video (once a video is open)"), KeyHelpLines(TVideoPlayerForm::WindowKeys()));
  // The lines a user looks for, spelt out.
  for (const char* line :
       {"Ctrl+3: View > Statistics: show or hide the statistics", "Ctrl+O: File > Open: a statistics file",
        "[: the start of the play range", "]: the end of the play range", "Shift+K: the previous keyframe",
        "Ctrl+Page Down: the last frame of the view", "Keypad +: zoom in", "G: Go to"})
    EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

// The menu shows each command's key from the table.
TEST_F(WindowKeysTest, MenuCommandsCarryTheTablesKeys) {
  Start();
  for (const auto& row : TBrevantisForm::CommandKeys()) {
    const QAction* action = (*Form->FUi).*row.Command;
    EXPECT_EQ(action->shortcut(), KeySequenceOf(row.Key, row.Shift)) << action->objectName().toStdString();
    EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut);
  }
}

// A row that an earlier row of its table takes every key of would never run, and Help > Keys
// would list a key that does something else.
template <class TRow>
void ExpectEveryRowReachable(std::span<const TRow> Table, const char* Name) {
  for (size_t j = 0; j < Table.size(); ++j) {
    bool reachable = false;
    for (TShiftState held = 0; held <= (ssShift | ssAlt | ssCtrl); ++held) {
      if (!KeyMatches(Table[j].Shift, held)) continue;
      bool taken = false;
      for (size_t i = 0; i < j; ++i)
        taken = taken || (Table[i].Key == Table[j].Key && KeyMatches(Table[i].Shift, held));
      reachable = reachable || !taken;
    }
    EXPECT_TRUE(reachable) << Name << " row " << j << ": "
                           << KeyText(Table[j].Key, Table[j].Shift).toStdString();
  }
}

TEST(KeyTables, EveryRowCanRun) {
  ExpectEveryRowReachable(TGraphForm::PlotKeys(), "plot");
  ExpectEveryRowReachable(TVideoPlayerForm::WindowKeys(), "video");
  ExpectEveryRowReachable(TIntervalTable::TableKeys(), "intervals");
  ExpectEveryRowReachable(TBrevantisForm::CommandKeys(), "menu commands");
}

}  // namespace
