// The video window: its form, the guards before any video, opening and fitting, seeking with
// clamping, the play range armed again after every stop, the poll, and the keyboard.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <utility>

#include "core/Exceptions.h"
#include "media/MediaPlayer.h"
#include "platform/WindowPlacement.h"
#include "tests/video/VideoControls.h"
#include "tests/video/VideoFixtures.h"
#include "video/VideoPlayerForm.h"

namespace {

// The tests drive a real TVideoPlayerForm over AVI fixtures, partly by calling its click and key
// handlers and partly through simulated mouse and keyboard input. The fixture records the frame of
// each PositionChange in Reported, and tests clear that list before the step they examine. During
// playback the window's frame moves on the poll's ticks, so tests run the event loop until a frame
// is reached or the poll ends before they look at buttons, frames and the play range. Several
// tests open a video, make a later open fail and check what the window keeps without one.
constexpr int Patience = 20000;  // ms

class TVideoFormTest : public testing::Test {
protected:
  // The window sets its current frame before it fires the event, so reading CurrentFrame() inside
  // the handler gives the frame being reported.
  void SetUp() override {
    QObject::connect(&Form, &TVideoPlayerForm::PositionChange, [this](QObject* sender) {
      EXPECT_EQ(sender, &Form);
      Reported.push_back(Form.CurrentFrame());
    });
  }
  // Takes the fixture's base name and adds the extension, so a test passes "video_bf0", not
  // "video_bf0.avi".
  void Open(const char* name = "video_bf2") {
    Form.OpenVideo(FixturePath(QString::fromLatin1(name) + QStringLiteral(".avi")));
  }
  // The poll runs while playing and switches itself off at the first tick that finds the
  // player not playing.
  bool WaitForPollToEnd() {
    // The wait processes events, without which the timer could not tick. It returns false when the
    // time runs out, so callers assert on the result.
    return QTest::qWaitFor([this] { return !Form.Polling(); }, Patience);
  }
  // Waits for the poll to pick the frame up, not merely for the player to reach it. A tick can
  // skip frames, so the frame may already be past atLeast on return.
  bool WaitForPolledFrame(int32_t atLeast) {
    return QTest::qWaitFor([&] { return Form.CurrentFrame() >= atLeast; }, Patience);
  }
  // Leaves the window without a video at a frame: the video before stood there when a later
  // open failed.
  void LeaveWithoutVideoAt(int32_t frame) {
    // The seek needs an open video, since without one it would put the frame back to 0. The
    // failing open then clears the opened state but leaves the frame and the play range alone.
    Open();
    Form.SeekFrame(frame);
    EXPECT_THROW(Form.OpenVideo(FixturePath(QStringLiteral("no_such_video.avi"))), EMCIDeviceError);
    ASSERT_FALSE(Form.Opened());
    ASSERT_EQ(Form.CurrentFrame(), frame);
    // Drops the event of the seek above, so that callers start from an empty list.
    Reported.clear();
  }
  // The frame last reported is 0: the first poll of the next video, which stands at frame 0,
  // reports nothing.
  void ExpectReportedFrameZero() {
    // The first tick reads position 0 and compares it with the frame last reported. Had that
    // stayed at 3, say, the two would differ and an event would land in Reported, so the list has
    // to be empty beforehand.
    ASSERT_TRUE(Reported.empty());
    Open();
    ASSERT_TRUE(WaitForPollToEnd());
    EXPECT_TRUE(Reported.empty()) << "the frame reported last was not 0";
  }
  TVideoControls Ui() const { return TVideoControls(Form); }
  TVideoPlayerForm Form;
  // Frames in the order they were reported, repeats included.
  std::vector<int32_t> Reported;
};

TEST_F(TVideoFormTest, FormHasItsControls) {
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Video"));
  EXPECT_EQ(WindowBounds(Form), (TBounds{396, 264, 1088, 750}));  // the outer frame
  EXPECT_EQ(Form.font().family(), QStringLiteral("MS Shell Dlg"));
  EXPECT_EQ(Form.font().pixelSize(), 11);
  // The three check buttons mirror the player's mode, set by the poll; the four step buttons have
  // no state to show.
  const struct {
    QToolButton* Button;
    const char* Caption;
    bool Checkable;
  } buttons[] = {{Ui().PlayButton, "&Play", true}, {Ui().PauseButton, "P&ause", true},
                 {Ui().StopButton, "&Stop", true}, {Ui().Back10Button, "<<", false},
                 {Ui().BackButton, "<", false},    {Ui().NextButton, ">", false},
                 {Ui().Next10Button, ">>", false}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.Button->text(), QString::fromLatin1(b.Caption));
    EXPECT_EQ(b.Button->isCheckable(), b.Checkable) << b.Caption;
    EXPECT_EQ(b.Button->size(), QSize(43, 21)) << b.Caption;
    EXPECT_TRUE(b.Button->autoRaise()) << b.Caption;
  }
  EXPECT_EQ(Form.PollInterval(), 100);
  EXPECT_FALSE(Form.Polling());
  EXPECT_EQ(Ui().DisplayPanel->frameWidth(), 1);
  EXPECT_FALSE(Form.Opened());
}

// Closing must leave the window usable: it is hidden, not destroyed, and a second show reports
// Shown again.
TEST_F(TVideoFormTest, ClosingOnlyHidesAndReportsShowAndHide) {
  int shows = 0, hides = 0;
  QObject::connect(&Form, &TVideoPlayerForm::Shown, [&](QObject* sender) {
    EXPECT_EQ(sender, &Form);
    ++shows;
  });
  QObject::connect(&Form, &TVideoPlayerForm::Hidden, [&](QObject*) { ++hides; });
  Form.show();
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(Form.close());
  EXPECT_TRUE(Form.isHidden());
  EXPECT_EQ(hides, 1);
  Form.show();
  EXPECT_EQ(shows, 2);
}

TEST_F(TVideoFormTest, BeforeAnyVideoButtonsAndKeysDoNothing) {
  // Without a video the handlers return at once and no poll runs to set the buttons from the
  // player's mode, so the checked state is just what the click made of it.
  for (QToolButton* b : {Ui().PlayButton, Ui().PauseButton, Ui().StopButton}) {
    b->click();
    EXPECT_TRUE(b->isChecked()) << "a click on a check button merely toggles it";
    b->click();
    EXPECT_FALSE(b->isChecked());
  }
  EXPECT_FALSE(Form.Polling());
  // Before any video, and after a failed open that left the window at frame 7: the step
  // buttons only put the frame back to 0, and no key is taken.
  for (bool leftAtSeven : {false, true}) {
    // The second pass starts at frame 7, so the first step button has something to reset; in the
    // first pass the frame is 0 already.
    if (leftAtSeven) LeaveWithoutVideoAt(7);
    for (QToolButton* b : {Ui().Back10Button, Ui().BackButton, Ui().NextButton, Ui().Next10Button}) {
      b->click();
      EXPECT_EQ(Form.CurrentFrame(), 0);
    }
    for (uint16_t key : {VK_SPACE, VK_LEFT, VK_RIGHT, VK_OEM_4, VK_OEM_6, VK_HOME}) {
      for (TShiftState shift : {ssNone, ssCtrl, ssShift}) {
        // FormKeyDown takes the key by reference and zeroes it when it uses it, so each call gets
        // a fresh copy to compare with the original.
        uint16_t k = key;
        Form.FormKeyDown(&Form, k, shift);
        EXPECT_EQ(k, key) << "a key is consumed without a video";
      }
    }
    // Putting the frame back to 0 without a video is silent: SeekFrame returns before it fires the
    // event.
    EXPECT_TRUE(Reported.empty());
    EXPECT_FALSE(Form.Polling());
  }
}

TEST_F(TVideoFormTest, WithoutVideoTheRangeAndSeekOnlyResetTheirFields) {
  // The range is set while a video is open, so that there are values other than 0 to reset later.
  Open();
  Form.SetPlayStart(5);
  Form.SetPlayEnd(9);
  LeaveWithoutVideoAt(3);
  // Opening a video, whether it succeeds or fails, does not touch the play range.
  ASSERT_EQ(Form.PlayStart(), 5);
  ASSERT_EQ(Form.PlayEnd(), 9);
  // Without a video there is no length to clamp to, so 40 is ignored and the start becomes 0,
  // along with the current and the reported frame.
  Form.SetPlayStart(40);
  EXPECT_EQ(Form.PlayStart(), 0);
  EXPECT_EQ(Form.CurrentFrame(), 0);
  Form.SetPlayEnd(50);
  EXPECT_EQ(Form.PlayEnd(), 0);
  // The seek to 3 had left 3 as the reported frame; this shows that SetPlayStart reset it as well,
  // which no getter reveals.
  ExpectReportedFrameZero();
  // The same check for SeekFrame needs a frame other than 0 again, since the step before has just
  // brought everything to 0.
  LeaveWithoutVideoAt(3);
  Form.SeekFrame(20);
  EXPECT_EQ(Form.CurrentFrame(), 0);
  Form.PauseVideo();
  EXPECT_TRUE(Reported.empty());
  ExpectReportedFrameZero();
}

TEST_F(TVideoFormTest, OpenFitsThePanelToTheFrameAndStartsThePoll) {
  Open();
  EXPECT_TRUE(Form.Opened());
  EXPECT_TRUE(Form.Polling());
  // The window has not been shown yet, but OpenVideo activates the layout itself, so the panel
  // already has its final size.
  EXPECT_EQ(Ui().DisplayPanel->contentsRect().size(), QSize(320, 240));
  EXPECT_EQ(Form.pos(), QPoint(396, 264));
  // The first tick finds the player stopped at frame 0, the frame already reported.
  ASSERT_TRUE(WaitForPollToEnd());
  // The tick that ends the poll also sets the three check buttons from the player's mode, so they
  // can be checked once the poll is over.
  EXPECT_TRUE(Ui().StopButton->isChecked());
  EXPECT_FALSE(Ui().PlayButton->isChecked());
  EXPECT_TRUE(Reported.empty());
}

TEST_F(TVideoFormTest, PictureScalesToTheResizedPanelKeepingItsShape) {
  Open();
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  EXPECT_EQ(Form.Player().DisplayRect(), QRect(0, 0, 320, 240));
  Form.resize(Form.width() + 200, Form.height());
  // The panel is now 520 by 240. The height still limits the picture to 320 by 240, and the spare
  // 200 pixels are split into 100 on each side.
  EXPECT_EQ(Form.Player().DisplayRect(), QRect(100, 0, 320, 240));
  // Takes back the 200 and adds one whole picture in each direction: 640 by 480 has the video's
  // shape, so it is filled with no border.
  Form.resize(Form.width() - 200 + 320, Form.height() + 240);
  EXPECT_EQ(Form.Player().DisplayRect(), QRect(0, 0, 640, 480));
}

TEST_F(TVideoFormTest, FailedFirstOpenChangesNothing) {
  const QSize size = Form.size();
  try {
    Form.OpenVideo(FixturePath(QStringLiteral("video_sound_only.avi")));
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    // The file itself can be read, so the check that names files which cannot be opened passes and
    // the player's own error comes through unchanged.
    EXPECT_EQ(e.Message, "Stream not found");
  }
  EXPECT_FALSE(Form.Opened());
  EXPECT_FALSE(Form.Polling());
  // The window is fitted to the picture after a successful open, so a failure must leave its size
  // as it was.
  EXPECT_EQ(Form.size(), size);
}

TEST_F(TVideoFormTest, FailedOpenAfterAVideoLeavesAWindowWithoutVideo) {
  Open();
  Form.SeekFrame(30);
  EXPECT_THROW(Form.OpenVideo(FixturePath(QStringLiteral("no_such_video.avi"))), EMCIDeviceError);
  EXPECT_FALSE(Form.Opened());
  EXPECT_FALSE(Form.Polling());
  EXPECT_FALSE(Form.Player().IsOpen());
  // The seek to 30 was reported; without this the check below would count it against the clicks.
  Reported.clear();
  Ui().PlayButton->click();
  Ui().NextButton->click();
  uint16_t key = VK_SPACE;
  Form.FormKeyDown(&Form, key, ssNone);
  EXPECT_EQ(key, VK_SPACE);
  EXPECT_FALSE(Form.Polling());
  EXPECT_TRUE(Reported.empty());
  // A later open works again.
  Open("video_bf0");
  EXPECT_TRUE(Form.Opened());
}

TEST_F(TVideoFormTest, VideoWithoutFramesOpensAndItsCommandsClampToFrameZero) {
  Open("video_zero");
  EXPECT_EQ(Form.Player().Length(), 0);
  // With a length of 0 the upper bound is -1, so 5 becomes -1 and then 0. The lower bound is
  // applied last, which keeps the frame from going negative.
  Form.SeekFrame(5);
  EXPECT_EQ(Form.CurrentFrame(), 0);
  Form.SetPlayStart(5);
  Form.SetPlayEnd(5);
  EXPECT_EQ(Form.PlayStart(), 0);
  EXPECT_EQ(Form.PlayEnd(), 0);
  // Playing nothing must end in the stopped mode, or the poll would go on and the wait below would
  // time out.
  Form.PlayButtonClick(Ui().PlayButton);
  ASSERT_TRUE(WaitForPollToEnd());
  EXPECT_EQ(Form.Player().Mode(), mpStopped);
  EXPECT_TRUE(Form.Player().Picture().isNull());
  EXPECT_TRUE(Reported.empty());
}

TEST_F(TVideoFormTest, SeekFrameClampsAndReportsOnce) {
  Open();
  const int32_t length = Form.Player().Length();
  const struct {
    int32_t Asked;
    int32_t Expected;
  } cases[] = {{10, 10}, {-5, 0}, {length + 3, length - 1}, {length - 2, length - 2}};
  for (const auto& c : cases) {
    Reported.clear();
    Form.SeekFrame(c.Asked);
    EXPECT_EQ(Form.CurrentFrame(), c.Expected);
    EXPECT_EQ(Form.Player().Position(), c.Expected);
    // The frame is taken as reported: the poll's next tick reports it no second time.
    Form.TimerTimer(&Form);
    EXPECT_EQ(Reported, std::vector<int32_t>{c.Expected}) << "asked " << c.Asked;
  }
}

TEST_F(TVideoFormTest, SeekFrameToTheCurrentFrameDoesNothingAtAll) {
  Open();
  Form.SeekFrame(20);
  Form.PlayButtonClick(Ui().PlayButton);
  ASSERT_EQ(Form.Player().Mode(), mpPlaying);
  Reported.clear();
  // No events are processed after Play, so the current frame is still 20 although the player is
  // running. The seek must return before it pauses the player.
  Form.SeekFrame(Form.CurrentFrame());
  EXPECT_EQ(Form.Player().Mode(), mpPlaying) << "no pause";
  EXPECT_TRUE(Reported.empty()) << "no event";
}

TEST_F(TVideoFormTest, CursorAndVideoLoopEndsAtOnce) {
  Open();
  int events = 0;
  // As the main window and the graph do: the reported frame comes straight back as a seek.
  QObject::disconnect(&Form, &TVideoPlayerForm::PositionChange, nullptr, nullptr);
  QObject::connect(&Form, &TVideoPlayerForm::PositionChange, [&](QObject*) {
    ++events;
    Form.SeekFrame(Form.CurrentFrame());
  });
  // SeekFrame stores 50 before it fires the event, so the handler's SeekFrame(50) finds the frame
  // unchanged and returns. Storing it afterwards would recurse without end.
  Form.SeekFrame(50);
  EXPECT_EQ(events, 1);
  Form.NextButtonClick(Ui().NextButton);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(Form.CurrentFrame(), 51);
}

TEST_F(TVideoFormTest, PlayRangeClampsToTheVideo) {
  Open();
  const int32_t length = Form.Player().Length();
  // Setting the start also moves the player and the current frame there, so it has to be a frame
  // that exists: at most length - 1.
  Form.SetPlayStart(length + 10);
  EXPECT_EQ(Form.PlayStart(), length - 1);
  EXPECT_EQ(Form.CurrentFrame(), length - 1);
  EXPECT_EQ(Form.Player().Position(), length - 1);
  // Taken as reported: the poll's next tick reports nothing.
  Form.TimerTimer(&Form);
  Form.SetPlayEnd(length + 10);
  // The end may stand one past the last frame, which is where playing to the end stops.
  EXPECT_EQ(Form.PlayEnd(), length);
  Form.SetPlayStart(-4);
  EXPECT_EQ(Form.PlayStart(), 0);
  // The end becomes 0, equal to the start. PlayEnd() keeps that 0, while the player is given the
  // video's length as its end.
  Form.SetPlayEnd(-4);
  EXPECT_EQ(Form.PlayEnd(), 0);
  EXPECT_TRUE(Reported.empty()) << "setting the range reports no position";
}

TEST_F(TVideoFormTest, ClickedFramePlaysToTheEndAgainAfterEveryStop) {
  Open();
  const int32_t length = Form.Player().Length();
  // Close to the end, so that each round plays just a few frames.
  const int32_t c = length - 6;
  // A graph click: an empty selection at c.
  Form.PauseVideo();
  Form.SetPlayStart(c);
  // An end equal to the start means no selection, and the player gets the video's length as its
  // end instead of c.
  Form.SetPlayEnd(c);
  // The second round depends on the tick that found the player stopped: it hands the start and end
  // to the player again.
  for (int round = 0; round < 2; ++round) {
    Reported.clear();
    Form.PlayButtonClick(Ui().PlayButton);
    EXPECT_EQ(Form.Player().Position(), c) << "round " << round;
    ASSERT_TRUE(WaitForPollToEnd());
    EXPECT_EQ(Form.Player().Mode(), mpStopped);
    // The poll takes over the player's position unclamped, so after playing out the frame is
    // length, one more than a seek can reach.
    EXPECT_EQ(Form.CurrentFrame(), length);
    ASSERT_FALSE(Reported.empty());
    EXPECT_EQ(Reported.back(), length);
    EXPECT_TRUE(Ui().StopButton->isChecked());
  }
  // Stopped in the middle: Play starts at c again.
  Form.PlayButtonClick(Ui().PlayButton);
  ASSERT_TRUE(WaitForPolledFrame(c + 1));
  Form.StopButtonClick(Ui().StopButton);
  // Play must not come before this tick, because the tick is what arms the range again after a
  // stop.
  ASSERT_TRUE(WaitForPollToEnd());
  Form.PlayButtonClick(Ui().PlayButton);
  EXPECT_EQ(Form.Player().Position(), c);
  Form.StopButtonClick(Ui().StopButton);
}

TEST_F(TVideoFormTest, SelectionPlaysUpToItsEndAndAgainFromItsStart) {
  Open();
  Form.PauseVideo();
  Form.SetPlayStart(100);
  // Differs from the start, so it goes to the player as it is and playback stops at 112, not at
  // the end of the video.
  Form.SetPlayEnd(112);
  for (int round = 0; round < 2; ++round) {
    Reported.clear();
    Form.PlayButtonClick(Ui().PlayButton);
    EXPECT_EQ(Form.Player().Position(), 100);
    ASSERT_TRUE(WaitForPollToEnd());
    EXPECT_EQ(Form.CurrentFrame(), 112);
    // The poll may skip frames, so the exact list is not fixed; what counts is that no frame
    // outside the selection is reported.
    for (int32_t f : Reported) {
      EXPECT_GE(f, 100);
      EXPECT_LE(f, 112);
    }
  }
}

TEST_F(TVideoFormTest, NextWhilePlayingPausesOneFrameOnFromThePolledFrame) {
  Open();
  Form.PlayButtonClick(Ui().PlayButton);
  ASSERT_TRUE(WaitForPolledFrame(3));
  // The player may already be further on. The step counts from the frame the window last showed,
  // so from 3 it goes to 4 wherever the player is.
  const int32_t polled = Form.CurrentFrame();
  Reported.clear();
  Form.NextButtonClick(Ui().NextButton);
  EXPECT_EQ(Form.CurrentFrame(), polled + 1);
  EXPECT_EQ(Form.Player().Position(), polled + 1);
  EXPECT_EQ(Reported, std::vector<int32_t>{polled + 1});
  EXPECT_NE(Form.Player().Mode(), mpPlaying);
  ASSERT_TRUE(WaitForPollToEnd());
  EXPECT_TRUE(Ui().StopButton->isChecked());
  EXPECT_FALSE(Ui().PlayButton->isChecked());
  EXPECT_FALSE(Ui().PauseButton->isChecked());
  // The tick that found the player stopped also set the play range again, and that must not move
  // the frame.
  EXPECT_EQ(Form.CurrentFrame(), polled + 1);
}

TEST_F(TVideoFormTest, SpacePausesAndPlaysOnAndTheCursorFollows) {
  Open();
  Form.PlayButtonClick(Ui().PlayButton);
  ASSERT_TRUE(WaitForPolledFrame(3));
  QTest::keyClick(&Form, Qt::Key_Space);
  EXPECT_EQ(Form.Player().Mode(), mpPaused);
  ASSERT_TRUE(WaitForPollToEnd());
  EXPECT_TRUE(Ui().PauseButton->isChecked());
  // Read after the poll has ended, so it is the frame the player rests on and not an older tick's.
  const int32_t paused = Form.CurrentFrame();
  QTest::keyClick(&Form, Qt::Key_Space);
  EXPECT_EQ(Form.Player().Mode(), mpPlaying);
  EXPECT_TRUE(Form.Polling());
  Reported.clear();
  ASSERT_TRUE(WaitForPolledFrame(paused + 3));
  EXPECT_FALSE(Reported.empty());
  // Playing on starts where it paused; a first report before that frame would mean it had gone
  // back to the start.
  EXPECT_GT(Reported.front(), paused - 1);
  Form.StopButtonClick(Ui().StopButton);
}

TEST_F(TVideoFormTest, ClickOnThePictureTogglesPause) {
  Open();
  Form.show();
  Form.PlayButtonClick(Ui().PlayButton);
  // Sent to the panel, not to the window, because the picture is what reacts to the click.
  QTest::mouseClick(Ui().DisplayPanel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(Form.Player().Mode(), mpPaused);
  QTest::mouseClick(Ui().DisplayPanel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(Form.Player().Mode(), mpPlaying);
  Form.StopButtonClick(Ui().StopButton);
}

TEST_F(TVideoFormTest, DoubleClickOnThePictureIsOneClick) {
  Open();
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  Form.PlayButtonClick(Ui().PlayButton);
  // Through the window system, which makes press, release, double click and release of it.
  QTest::mouseDClick(Form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                     Ui().DisplayPanel->mapTo(&Form, QPoint(50, 50)));
  // Were both presses of the double click counted, the second would undo the first and the player
  // would be playing.
  EXPECT_EQ(Form.Player().Mode(), mpPaused);
  QTest::mouseClick(Ui().DisplayPanel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(Form.Player().Mode(), mpPlaying);
  Form.StopButtonClick(Ui().StopButton);
}

// Play, Pause, Space and opening a video enable the poll; one that runs goes on as it is, so
// its next tick is not put off (a restart would wait its whole interval again).
TEST_F(TVideoFormTest, EnablingTheRunningPollLeavesItRunning) {
  Open();
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"Play", [&] { Form.PlayButtonClick(Ui().PlayButton); }},
      {"Pause", [&] { Form.PauseButtonClick(Ui().PauseButton); }},
      {"Space", [&] { QTest::keyClick(&Form, Qt::Key_Space); }},
      {"Open", [&] { Open(); }},
  };
  for (const auto& [name, command] : commands) {
    // Pause and Space leave the player paused, and the poll would then end at its next tick; each
    // command has to meet a running poll.
    if (Form.Player().Mode() != mpPlaying) Form.PlayButtonClick(Ui().PlayButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The remaining time is -1 when the timer is off, hence the lower bound. With at most 40
          // of the 100 ms left, a restart is easy to tell from a poll that simply goes on.
          const int left = Form.NextPollIn();
          return left >= 0 && left <= 40;
        },
        Patience));
    command();
    EXPECT_TRUE(Form.Polling()) << name;
    // A restarted poll would have about 100 ms left, well above this limit.
    EXPECT_LE(Form.NextPollIn(), 50) << name;
  }
  Form.StopButtonClick(Ui().StopButton);
}

TEST_F(TVideoFormTest, WhileSpaceIsHeldPositionsAreReported) {
  Open();
  Form.show();
  Form.PlayButtonClick(Ui().PlayButton);
  Reported.clear();
  // The keyboard's repeat: a Space every 70 ms (each one pauses or plays on) for as long as the
  // test waits; a poll restarted by each would never tick.
  QTimer repeat;
  // Shorter than the poll's 100 ms, so restarting the poll on each Space would put its tick off
  // for good.
  repeat.setInterval(70);
  // Presses without releases, as a held key sends them.
  QObject::connect(&repeat, &QTimer::timeout, &Form,
                   [&] { QTest::keyPress(&Form, Qt::Key_Space, Qt::NoModifier); });
  repeat.start();
  // A tick that finds the player paused ends the poll, and the next Space starts it again. Two
  // reports show that positions keep coming rather than slipping through once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Reported.size() >= 2; }, Patience));
  repeat.stop();
  Form.StopButtonClick(Ui().StopButton);
}

TEST_F(TVideoFormTest, AFileThatCannotBeOpenedIsNamed) {
  const QString missing = FixturePath(QStringLiteral("no_such_video.avi"));
  // An empty name gives the fixture folder itself, which exists but cannot be opened as a video.
  const QString folder = QDir(FixturePath(QString())).absolutePath();
  const std::pair<QString, const char*> cases[] = {{missing, "No such file or directory"},
                                                   {folder, "Is a directory"}};
  for (const auto& [name, reason] : cases) {
    try {
      Form.OpenVideo(name);
      ADD_FAILURE() << "opened " << name.toStdString();
    } catch (const EMCIDeviceError& e) {
      // The message carries the absolute path and the system's text for the error, whatever form
      // the name was passed in.
      EXPECT_EQ(e.Message, QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(QFileInfo(name).absoluteFilePath(), QString::fromLatin1(reason))
                               .toStdString());
    }
  }
}

// One key press with its modifiers and what it must do to a window standing at frame 100 with the
// play range 40 to 60.
struct TKeyCase {
  const char* Name;
  uint16_t Key;
  TShiftState Shift;
  int32_t Expected;  // the frame after the key, from 100; -1 for the last frame
  // Whether FormKeyDown sets the key to 0, which marks it as used.
  bool Consumed;
};
// GoogleTest finds this by argument lookup and prints the case's name on a failure instead of the
// struct's raw bytes.
void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name; }

class TVideoKeyTest : public TVideoFormTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(TVideoKeyTest, KeyMovesByTheTableOfExactModifiers) {
  Open();
  // The seek has to come last, since setting the start moves the frame to 40. The values are
  // chosen so that the brackets' targets, 40 and 60, cannot be mistaken for an arrow's.
  Form.SetPlayStart(40);
  Form.SetPlayEnd(60);
  Form.SeekFrame(100);
  Reported.clear();
  uint16_t key = GetParam().Key;
  Form.FormKeyDown(&Form, key, GetParam().Shift);
  // The last frame depends on the video's length, which is not known when the table is built, so
  // -1 stands in for it until here.
  const int32_t expected = GetParam().Expected < 0 ? Form.Player().Length() - 1 : GetParam().Expected;
  EXPECT_EQ(Form.CurrentFrame(), expected);
  EXPECT_EQ(key == 0, GetParam().Consumed);
  // An event is due exactly when the frame moved; a key that leaves it at 100 must stay silent.
  EXPECT_EQ(Reported.empty(), expected == 100);
}

// An arrow takes no modifier, Shift alone or Ctrl alone; Alt or a pair of modifiers makes it do
// nothing. The brackets move the frame and yet are not consumed, so moving and consuming are
// checked separately.
INSTANTIATE_TEST_SUITE_P(Keys, TVideoKeyTest,
                         testing::Values(TKeyCase{"Left", VK_LEFT, ssNone, 99, true},
                                         TKeyCase{"ShiftLeft", VK_LEFT, ssShift, 90, true},
                                         TKeyCase{"CtrlLeft", VK_LEFT, ssCtrl, 0, true},
                                         TKeyCase{"AltLeft", VK_LEFT, ssAlt, 100, false},
                                         TKeyCase{"CtrlShiftLeft", VK_LEFT, ssCtrl | ssShift, 100, false},
                                         TKeyCase{"Right", VK_RIGHT, ssNone, 101, true},
                                         TKeyCase{"ShiftRight", VK_RIGHT, ssShift, 110, true},
                                         TKeyCase{"CtrlRight", VK_RIGHT, ssCtrl, -1, true},
                                         TKeyCase{"AltRight", VK_RIGHT, ssAlt, 100, false},
                                         TKeyCase{"CtrlAltRight", VK_RIGHT, ssCtrl | ssAlt, 100, false},
                                         TKeyCase{"OpenBracket", VK_OEM_4, ssNone, 40, false},
                                         TKeyCase{"CloseBracket", VK_OEM_6, ssShift, 60, false},
                                         TKeyCase{"Home", VK_HOME, ssNone, 100, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TVideoFormTest, CloseBracketAtTheEndOfTheVideoGoesToTheLastFrame) {
  Open();
  Form.SetPlayStart(10);
  // The end clamps to the length, one past the last frame, while a seek reaches length - 1 at
  // most, so the key lands one frame before the stored end.
  Form.SetPlayEnd(Form.Player().Length() + 5);
  uint16_t key = VK_OEM_6;
  Form.FormKeyDown(&Form, key, ssNone);
  EXPECT_EQ(Form.CurrentFrame(), Form.Player().Length() - 1);
}

TEST_F(TVideoFormTest, WindowSeesKeysBeforeTheFocusedControl) {
  Open();
  Form.show();
  Form.SeekFrame(100);
  // Lets the panel hold the focus, so that the key goes to a child first and the window has to
  // catch it there: Shift+Right from 100 gives 110.
  Ui().DisplayPanel->setFocusPolicy(Qt::StrongFocus);
  Ui().DisplayPanel->setFocus();
  QTest::keyClick(Ui().DisplayPanel, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Form.CurrentFrame(), 110);
  QTest::keyClick(&Form, Qt::Key_Left);
  EXPECT_EQ(Form.CurrentFrame(), 109);
  // Alt+Left is not one of the window's keys, so the frame stays at 109.
  QTest::keyClick(&Form, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(Form.CurrentFrame(), 109);
}

}  // namespace
