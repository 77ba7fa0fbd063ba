// Commands that arrive while another one is still running: everything a user can do while a
// statistics file loads (its progress handler processes pending events), opening videos and
// the options dialog while the video plays. None crashes, and the frame list, the listing,
// the cursor and the video stay consistent.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "core/Busy.h"
#include "graph/GraphForm.h"
#include "options/GraphOptionsForm.h"
#include "platform/Application.h"
#include "platform/PaintScrollBox.h"
#include "media/MediaPlayer.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/video/VideoControls.h"
#include "ui_BrevantisForm.h"
#include "ui_GraphForm.h"
#include "ui_GraphOptionsForm.h"

namespace {

constexpr int Patience = 20000;  // ms
const QString StillLoading = QStringLiteral("Another statistics file is still loading.");

// The frame lines of a statistics file: every line after the three header lines.
int32_t FrameLines(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int32_t>(file.readAll().count('\n')) - 3;
}

class ReentrancyTest : public MainWindowTest {
public:
  using MainWindowTest::Dir;
  using MainWindowTest::RecentItems;

protected:
  // The model's invariants and the video standing on the graph's cursor.
  void ExpectConsistent() {
    const TGraphForm& g = *Form->Graph();
    EXPECT_GE(g.Model().Cursor(), 0);
    EXPECT_LE(g.Model().Cursor(), std::max(0, g.Model().LastFrame()));
    EXPECT_GE(g.Model().SelEnd(), 0);
    EXPECT_LE(g.Model().SelEnd(), g.Model().FrameCount());
    EXPECT_GE(g.Model().Zoom(), 1);
    EXPECT_GE(g.Geometry().ScrollPos, 0);
    EXPECT_LE(g.Geometry().ScrollPos, std::max(0, g.Geometry().ScrollRange - g.Geometry().ViewWidth));
  }
  bool WaitForPollToEnd() {
    return QTest::qWaitFor([this] { return !Form->Video()->Polling(); }, Patience);
  }
  QStringList MessageTexts() {
    QStringList texts;
    for (const TShownMessage& m : Scripted().Messages) texts << m.Text;
    return texts;
  }
};

// Something done from inside the load's progress handler, halfway through the load, and the
// messages it shows.
struct TDuringLoad {
  const char* Name;
  std::function<void(ReentrancyTest&, TBrevantisForm&)> Action;
  QStringList Messages;
};
void PrintTo(const TDuringLoad& c, std::ostream* os) { *os << c.Name; }

class LoadDuringLoad : public ReentrancyTest, public testing::WithParamInterface<TDuringLoad> {};

TEST_P(LoadDuringLoad, LeavesTheFirstLoadWhole) {
  const QString first = Copy(QStringLiteral("bframes.pass"), QStringLiteral("first.pass"));
  const QString second = Copy(QStringLiteral("small.pass"), QStringLiteral("second.pass"));
  Start();
  Form->AddRecentFile(second);
  // A file dialog would answer with the other file.
  Scripted().OpenFileAnswers.push_back([&](const auto&) { return std::optional<QString>(second); });
  bool done = false;
  // After the main window's own handler.
  QObject::connect(Form->Graph(), &TGraphForm::Progress, [&](QObject*, int Percent) {
    if (Percent < 50 || done) return;
    done = true;
    GetParam().Action(*this, *Form);
  });
  Form->LoadStatsFile(first);
  ASSERT_TRUE(done);
  QCoreApplication::processEvents();

  EXPECT_EQ(MessageTexts(), GetParam().Messages);
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
  EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
  EXPECT_EQ(Memo().Text(), Bytes(first));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), FrameLines(first));
  ExpectConsistent();
  // Nothing is left switched off, and the next load runs.
  EXPECT_TRUE(Ui().FileOpenStatsCommand->isEnabled());
  for (QAction* item : RecentItems()) EXPECT_TRUE(item->isEnabled());
  Scripted().Messages.clear();
  Form->LoadStatsFile(second);
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), FrameLines(second));
  EXPECT_EQ(Memo().Text(), Bytes(second));
}

// Runs a command as Qt would: inside the guard whose failures reach the error handler.
void RunGuarded(const std::function<void()>& Command) {
  Guard([&] { Command(); });
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LoadDuringLoad,
    testing::Values(
        TDuringLoad{"FileOpenMenu", [](auto&, auto& f) { f.FUi->FileOpenStatsCommand->trigger(); }, {}},
        TDuringLoad{"FileOpenCommand",
                    [](auto&, auto& f) { RunGuarded([&] { f.FileOpenStatsCommandClick(nullptr); }); },
                    {StillLoading}},
        TDuringLoad{"VideoOpenCommand",
                    [](auto&, auto& f) { RunGuarded([&] { f.FileOpenVideoCommandClick(nullptr); }); },
                    {StillLoading}},
        TDuringLoad{"RecentFileMenu", [](auto& t, auto&) { t.RecentItems().front()->trigger(); }, {}},
        TDuringLoad{"RecentFileClick",
                    [](auto& t, auto& f) { RunGuarded([&] { f.RecentFileClick(t.RecentItems().front()); }); },
                    {StillLoading}},
        TDuringLoad{"OpenFileStatistics",
                    [](auto& t, auto& f) {
                      RunGuarded([&] { f.OpenFile(t.Dir.filePath(QStringLiteral("second.pass"))); });
                    },
                    {StillLoading}},
        TDuringLoad{"OpenFileVideo",
                    [](auto&, auto& f) {
                      RunGuarded([&] { f.OpenFile(FixturePath(QStringLiteral("video_bf2.avi"))); });
                      EXPECT_TRUE(f.Video()->Opened());
                    },
                    {}},
        TDuringLoad{"KeysAndClicksOnThePlot",
                    [](auto&, auto& f) {
                      QWidget* plot = f.Graph()->Surface();
                      for (Qt::Key key : {Qt::Key_End, Qt::Key_Right, Qt::Key_Home, Qt::Key_PageDown})
                        QTest::keyClick(plot, key, Qt::ShiftModifier);
                      QTest::keyClick(plot, Qt::Key_Plus, Qt::KeypadModifier);
                      QTest::mouseClick(f.Graph()->Surface()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
                      f.Graph()->template findChild<QToolButton*>(QStringLiteral("ZoomOutButton"))->click();
                      f.Graph()
                          ->template findChild<QLineEdit*>(QStringLiteral("GotoEdit"))
                          ->setText(QStringLiteral("40"));
                      f.Graph()->template findChild<QToolButton*>(QStringLiteral("GoButton"))->click();
                      QCoreApplication::processEvents();
                    },
                    {}},
        TDuringLoad{"ClosingTheOtherWindows",
                    [](auto&, auto& f) {
                      f.Graph()->close();
                      f.Video()->close();
                    },
                    {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReentrancyTest, ClosingDuringALoadClosesOnceItHasFinished) {
  const QString first = Copy(QStringLiteral("bframes.pass"), QStringLiteral("first.pass"));
  Start({FixturePath(QStringLiteral("video_bf2.avi"))});
  int closes = 0;
  QObject::connect(Form->Graph(), &TGraphForm::Progress, [&](QObject*, int Percent) {
    // The close box, again and again while the load runs, and File > Exit.
    if (Percent % 20 == 0) {
      Form->close();
      ++closes;
    }
    if (Percent == 90) Ui().FileExitCommand->trigger();
  });
  Form->LoadStatsFile(first);
  EXPECT_GT(closes, 2);
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), FrameLines(first));
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(Scripted().Messages.empty());
}

// Starts the statistics and the video of one encode, and plays the video.
class DuringPlayback : public ReentrancyTest {
protected:
  void StartPlaying() {
    Start({FixturePath(QStringLiteral("video_bf2.pass")), FixturePath(QStringLiteral("video_bf2.avi"))});
    ASSERT_TRUE(Form->Video()->Opened());
    Form->Video()->PlayButtonClick(TVideoControls(*Form->Video()).PlayButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Graph()->Model().Cursor() >= 5; }, Patience))
        << "the cursor follows";
    ASSERT_TRUE(Form->Video()->Playing());
  }
};

TEST_F(DuringPlayback, OpeningAnotherVideoReplacesIt) {
  StartPlaying();
  const QString other = FixturePath(QStringLiteral("video_bf0.avi"));
  Scripted().OpenFileAnswers.push_back([&](const auto&) { return std::optional<QString>(other); });
  Ui().FileOpenVideoCommand->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Form->FVideoFileName, other);
  EXPECT_FALSE(Form->Video()->Playing());
  ASSERT_TRUE(WaitForPollToEnd());
  // The statistics found beside the new video were loaded, and the two move together again.
  EXPECT_EQ(Memo().Text(), Bytes(FixturePath(QStringLiteral("video_bf0.pass"))));
  ExpectConsistent();
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_Right, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->Video()->CurrentFrame(), Form->Graph()->Model().Cursor());
  EXPECT_EQ(Form->Video()->Player().Position(), Form->Graph()->Model().Cursor());
  EXPECT_TRUE(Scripted().Messages.empty());
}

TEST_F(DuringPlayback, AVideoThatFailsToOpenLeavesAWindowThatStillWorks) {
  StartPlaying();
  RunGuarded([this] { Form->OpenFile(FixturePath(QStringLiteral("video_not_avi.avi"))); });
  EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Invalid data found when processing input.")});
  Scripted().Messages.clear();
  // The poll, the buttons, the keys and the graph's cursor moves are all safe afterwards.
  ASSERT_TRUE(WaitForPollToEnd());
  Form->Video()->PlayButtonClick(TVideoControls(*Form->Video()).PlayButton);
  QTest::keyClick(Form->Video(), Qt::Key_Right);
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_Right);
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_End);
  QCoreApplication::processEvents();
  ExpectConsistent();
  EXPECT_TRUE(Scripted().Messages.empty()) << MessageTexts().join(QLatin1Char('|')).toStdString();
  // And the next video opens and follows the cursor.
  Form->OpenFile(FixturePath(QStringLiteral("video_bf2.avi")));
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_Right);
  EXPECT_EQ(Form->Video()->CurrentFrame(), Form->Graph()->Model().Cursor());
}

TEST_F(DuringPlayback, TheOptionsDialogWhileThePollRuns) {
  StartPlaying();
  bool answered = false;
  Scripted().ModalAnswers.push_back([&](QDialog* d) {
    auto& dialog = *static_cast<TGraphOptionsForm*>(d);
    dialog.show();
    // While the dialog is up the video plays on and the cursor follows it.
    const int32_t cursor = Form->Graph()->Model().Cursor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->Graph()->Model().Cursor() >= cursor + 3; }, Patience));
    dialog.FUi->FpsComboBox->setCurrentText(QStringLiteral("50"));
    QTest::mouseClick(dialog.FUi->OKButton, Qt::LeftButton);
    answered = true;
    const int result = dialog.result();
    dialog.hide();
    return result;
  });
  Form->Graph()->findChild<QToolButton*>(QStringLiteral("OptionsButton"))->click();
  ASSERT_TRUE(answered);
  EXPECT_EQ(Form->Graph()->Model().Fps(), 50);
  EXPECT_TRUE(Scripted().Messages.empty());
  Form->Video()->StopButtonClick(TVideoControls(*Form->Video()).StopButton);
  ASSERT_TRUE(WaitForPollToEnd());
  ExpectConsistent();
  EXPECT_EQ(Form->Video()->CurrentFrame(), Form->Graph()->Model().Cursor());
}

}  // namespace
