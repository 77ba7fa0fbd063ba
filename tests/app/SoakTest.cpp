// A long run of pseudo-random user input over the real windows with a real statistics file and
// its AVI loaded: keys, clicks, drags and wheel turns on the plot, the zoom and mode buttons,
// Go to texts, the options dialog and the video window's keys. After every step the data
// model's invariants hold and nothing but the refusals of bad Go to texts reached the error
// handler. The seed is printed; BREVANTIS_SOAK_SEED replays another one.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <random>

#include "graph/GraphForm.h"
#include "options/GraphOptionsForm.h"
#include "platform/ColorBox.h"
#include "platform/PaintScrollBox.h"
#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "media/MediaPlayer.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/video/VideoControls.h"
#include "ui_BrevantisForm.h"
#include "ui_GraphForm.h"
#include "ui_GraphOptionsForm.h"

namespace {

constexpr int Steps = 10000;
constexpr unsigned DefaultSeed = 20261222;

// An unset variable reads as an empty text, which toUInt reports as a failure through ok, so the
// default applies. The same happens to a text that is no number or does not fit an unsigned, while
// 0 is accepted as a seed.
unsigned SoakSeed() {
  bool ok = false;
  const unsigned seed = qEnvironmentVariable("BREVANTIS_SOAK_SEED").toUInt(&ok);
  return ok ? seed : DefaultSeed;
}

// What the default error handler shows for a failure's message.
QString Shown(const std::string& Message) {
  // The full stop is added only after a character that sorts above it: "abc" becomes "abc.", while
  // a message ending in a full stop, a closing bracket or a double quote stays as it is.
  QString text = QString::fromStdString(Message);
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
  return text;
}

// Step draws one action, which leaves its description in Action and any refusal it should cause in
// ExpectedMessages; Invariants then compares, reports with that description and clears the
// messages for the next step. Every choice is drawn from Random, so adding, removing or reordering
// a draw changes what a given seed replays.
class SoakTest : public MainWindowTest {
protected:
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
  // Pick includes both ends, so the draw has 100 values and a Percent of 35 is met by 0 to 34.
  bool Chance(int Percent) { return Pick(0, 99) < Percent; }
  Qt::KeyboardModifiers Modifiers() {
    Qt::KeyboardModifiers mods;
    if (Chance(35)) mods |= Qt::ShiftModifier;
    if (Chance(25)) mods |= Qt::ControlModifier;
    if (Chance(10)) mods |= Qt::AltModifier;
    return mods;
  }
  TPaintScrollBox& Plot() { return *Form->Graph()->Surface(); }
  QWidget& Surface() { return *Plot().viewport(); }
  QPoint SurfacePoint() {
    const QSize size = Surface().size();
    // The point can lie up to 40 pixels beyond the left and right edges and 20 beyond the top and
    // bottom, so presses, moves and releases outside the surface are covered too. The braces fix
    // the order of the draws, x before y.
    return {Pick(-40, size.width() + 40), Pick(-20, size.height() + 20)};
  }

  void PlotKey() {
    static const Qt::Key keys[] = {Qt::Key_Left,        Qt::Key_Right,        Qt::Key_Up,   Qt::Key_Down,
                                   Qt::Key_PageUp,      Qt::Key_PageDown,     Qt::Key_Home, Qt::Key_End,
                                   Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_Plus, Qt::Key_Minus};
    const Qt::Key key = keys[Pick(0, std::size(keys) - 1)];
    Qt::KeyboardModifiers mods = Modifiers();
    // Plus and minus are sent as keys of the numeric pad, whatever other modifiers were drawn.
    if (key == Qt::Key_Plus || key == Qt::Key_Minus) mods |= Qt::KeypadModifier;
    Action = "plot key " + QKeySequence(key | mods).toString().toStdString();
    QTest::keyClick(&Plot(), key, mods);
  }
  void Click() {
    const QPoint at = SurfacePoint();
    Action = "click at " + std::to_string(at.x());
    QTest::mouseClick(&Surface(), Chance(85) ? Qt::LeftButton : Qt::RightButton, Modifiers(), at);
  }
  void Drag() {
    const Qt::KeyboardModifiers mods = Chance(30) ? Qt::ShiftModifier : Qt::NoModifier;
    Action = "drag";
    QTest::mousePress(&Surface(), Qt::LeftButton, mods, SurfacePoint());
    // The count is drawn once, in the loop's initialiser, giving one to six moves. The modifiers
    // are drawn once as well, so the press and the release agree on Shift.
    for (int i = Pick(1, 6); i > 0; --i) QTest::mouseMove(&Surface(), SurfacePoint());
    QTest::mouseRelease(&Surface(), Qt::LeftButton, mods, SurfacePoint());
  }
  void Wheel() {
    const QPointF at = Surface().rect().center();
    // Qt reports one notch of a common wheel as 120, so this is up to three notches either way; 0
    // sends an event without any turn.
    const int delta = Pick(-3, 3) * 120;
    Action = "wheel " + std::to_string(delta);
    QWheelEvent event(at, Surface().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Modifiers(),
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Surface(), &event);
  }
  void ScrollBar() {
    QScrollBar* bar = Plot().horizontalScrollBar();
    // The value may be five beyond either end; QScrollBar itself brings it back into its range.
    const int value = Pick(bar->minimum() - 5, bar->maximum() + 5);
    Action = "scroll bar to " + std::to_string(value);
    bar->setValue(value);
  }
  void Buttons() {
    const char* const names[] = {"ZoomInButton", "ZoomOutButton", "FrameSizeModeButton", "BitrateModeButton"};
    // The button is looked up by its object name, so a name changed in the form must be changed
    // here too: findChild would return null and the next line would dereference it.
    auto* button =
        Form->Graph()->findChild<QAbstractButton*>(QString::fromLatin1(names[Pick(0, std::size(names) - 1)]));
    Action = "graph button " + button->objectName().toStdString();
    button->click();
  }
  void GoTo() {
    QString text;
    // Four equally likely kinds of text: a number in or just outside the frames, a frame number
    // with a leading space, a text from the list of odd ones, and a number that is mostly far out
    // of range.
    switch (Pick(0, 3)) {
      case 0:
        text = QString::number(Pick(-20, Form->Graph()->Model().FrameCount() + 20));
        break;
      case 1:
        text = QStringLiteral(" %1").arg(Pick(0, Form->Graph()->Model().LastFrame()));
        break;
      case 2: {
        static const char* const bad[] = {"", "abc", "12x", "99999999999", "-", "1.5", "0x10 "};
        text = QString::fromLatin1(bad[Pick(0, std::size(bad) - 1)]);
        break;
      }
      default:
        text = QString::number(Pick(INT32_MIN / 2, INT32_MAX / 2));
    }
    // StrToInt itself decides whether the text is refused, so no second list of bad texts has to
    // be kept in step with it. A text that throws adds one expected message; a number out of the
    // frame range converts and must therefore bring up none.
    try {
      (void)StrToInt(text.toStdString());
    } catch (const EConvertError& e) {
      ExpectedMessages.push_back(Shown(e.Message));
      ++Refused;
    }
    Action = "go to \"" + text.toStdString() + "\"";
    Form->Graph()->findChild<QLineEdit*>(QStringLiteral("GotoEdit"))->setText(text);
    // The button and the Return key are two ways to the same action, and both must refuse the same
    // texts.
    if (Chance(50)) {
      Form->Graph()->findChild<QToolButton*>(QStringLiteral("GoButton"))->click();
    } else {
      QTest::keyClick(Form->Graph()->findChild<QLineEdit*>(QStringLiteral("GotoEdit")), Qt::Key_Return);
    }
  }
  void Options() {
    const bool confirm = Chance(60);
    const int fps = Pick(0, 20), threshold = Pick(1, 60000), unit = Pick(0, 1);
    const TColor color = static_cast<TColor>(Pick(0, 0xFFFFFF));
    Action = confirm ? "options, OK" : "options, Cancel";
    ++OptionsRuns;
    // The answer has to be queued before the click below opens the dialog. It captures the drawn
    // values by copy, and Invariants fails the step if it is still queued afterwards.
    Scripted().ModalAnswers.push_back([=](QDialog* d) {
      auto& dialog = *static_cast<TGraphOptionsForm*>(d);
      dialog.show();
      Ui::GraphOptionsForm& ui = *dialog.FUi;
      // The remainder fits the draw to however many entries the list has: 20 with 8 entries
      // selects index 4. The check keeps an empty list from causing a division by zero.
      if (ui.FpsComboBox->count() > 0) ui.FpsComboBox->setCurrentIndex(fps % ui.FpsComboBox->count());
      ui.BitrateUnitComboBox->setCurrentIndex(unit % ui.BitrateUnitComboBox->count());
      ui.BitrateThresholdEdit->setText(QString::number(threshold));
      ui.DataColorBox->SetSelected(color);
      QTest::mouseClick(confirm ? ui.OKButton : ui.CancelButton, Qt::LeftButton);
      // The click on OK or Cancel has set the dialog's result by now; it is handed back as the
      // outcome of the modal run.
      const int result = dialog.result();
      dialog.hide();
      return result;
    });
    Form->Graph()->findChild<QToolButton*>(QStringLiteral("OptionsButton"))->click();
  }
  void VideoKey() {
    static const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_BracketLeft,
                                   Qt::Key_BracketRight};
    const Qt::Key key = keys[Pick(0, std::size(keys) - 1)];
    const Qt::KeyboardModifiers mods = Modifiers();
    Action = "video key " + QKeySequence(key | mods).toString().toStdString();
    QTest::keyClick(Form->Video(), key, mods);
  }
  void VideoButton() {
    const TVideoControls ui(*Form->Video());
    QAbstractButton* buttons[] = {ui.PlayButton, ui.PauseButton, ui.StopButton,  ui.Back10Button,
                                  ui.BackButton, ui.NextButton,  ui.Next10Button};
    QAbstractButton* button = buttons[Pick(0, std::size(buttons) - 1)];
    Action = "video button " + button->objectName().toStdString();
    button->click();
  }

  // The limits are cumulative, so each action's share in percent is its limit less the one before:
  // 34 for plot keys, 10 for clicks, 8 for drags, and so on. A draw of 57 is a wheel turn. Options
  // gets only the value 80, about 100 dialogs in 10000 steps.
  void Step() {
    const int kind = Pick(0, 99);
    if (kind < 34) {
      PlotKey();
    } else if (kind < 44) {
      Click();
    } else if (kind < 52) {
      Drag();
    } else if (kind < 58) {
      Wheel();
    } else if (kind < 62) {
      ScrollBar();
    } else if (kind < 72) {
      Buttons();
    } else if (kind < 80) {
      GoTo();
    } else if (kind < 81) {
      Options();
    } else if (kind < 93) {
      VideoKey();
    } else {
      VideoButton();
    }
  }

  // The checks after a step; false at the first one that fails.
  bool Invariants(int StepNumber) {
    // The plot surface reports a failed paint after the paint: let every paint happen first.
    QCoreApplication::processEvents();
    // The second round delivers what the paints of the first one posted, so a failed paint is
    // charged to the step that caused it.
    QCoreApplication::processEvents();
    const TGraphForm& g = *Form->Graph();
    const std::string at = "step " + std::to_string(StepNumber) + ": " + Action;
    // With no frames the limit stays at 0, where the cursor is still allowed to be.
    const int32_t lastFrame = std::max(0, g.Model().LastFrame());
    EXPECT_GE(g.Model().Cursor(), 0) << at;
    EXPECT_LE(g.Model().Cursor(), lastFrame) << at;
    EXPECT_GE(g.Model().SelEnd(), 0) << at;
    // An end of the selection may equal the frame count, whereas the cursor is held to the last
    // frame.
    EXPECT_LE(g.Model().SelEnd(), g.Model().FrameCount()) << at;
    EXPECT_GE(g.Model().SelStart(), 0) << at;
    EXPECT_LE(g.Model().SelStart(), g.Model().FrameCount()) << at;
    EXPECT_GE(g.Model().Zoom(), 1) << at;
    MaxZoom = std::max(MaxZoom, g.Model().Zoom());
    EXPECT_GE(g.Geometry().ScrollPos, 0) << at;
    // When the view is wider than the range, the difference is negative and only position 0 is
    // allowed: a range of 500 in a view of 640 gives -140, raised to 0.
    EXPECT_LE(g.Geometry().ScrollPos, std::max(0, g.Geometry().ScrollRange - g.Geometry().ViewWidth)) << at;

    // Standing still, the video shows the graph's cursor, or after a selection the frame the
    // selection starts on.
    const TVideoPlayerForm& v = *Form->Video();
    const int32_t length = v.Player().Length();
    if (v.Player().Mode() == mpPlaying) ++PlayingSteps;
    if (v.Player().Mode() == mpStopped && !v.Polling()) {
      // The selection's start is clamped to the video's frames, but the cursor is not: with a
      // video of 250 frames, a cursor at 255 fails the test below and the step is not compared.
      const int32_t expected =
          AfterSelection ? std::clamp(g.Model().SelStart(), 0, length - 1) : g.Model().Cursor();
      if (expected < length) {
        EXPECT_EQ(v.CurrentFrame(), expected) << at << (AfterSelection ? " after a selection" : "");
        EXPECT_EQ(v.Player().Position(), v.CurrentFrame()) << at;
      }
    }

    std::vector<QString> shown;
    for (const TShownMessage& m : Scripted().Messages) shown.push_back(m.Text);
    Scripted().Messages.clear();
    // The lists must agree in number, order and text, so a missing refusal fails as much as an
    // unexpected error. Both are emptied each step, which ties a message to its own step.
    EXPECT_EQ(shown, ExpectedMessages) << at;
    ExpectedMessages.clear();
    EXPECT_TRUE(Scripted().ModalAnswers.empty()) << at;
    // HasFailure covers the whole test so far, so a failure raised while the action ran also ends
    // the run.
    return !testing::Test::HasFailure();
  }

  std::mt19937 Random;
  std::string Action;
  int Refused = 0, OptionsRuns = 0, MaxZoom = 1, PlayingSteps = 0;
  std::vector<QString> ExpectedMessages;
  // Set by the signal handlers that the test connects, and read by Invariants to choose which
  // frame the video should show.
  bool AfterSelection = false;
};

TEST_F(SoakTest, RandomInputKeepsTheModelConsistent) {
  const unsigned seed = SoakSeed();
  std::cout << "soak seed " << seed << " (BREVANTIS_SOAK_SEED replays another)\n";
  // The property is an int, so a seed above INT_MAX is recorded as a negative number; the printed
  // line has the value to replay.
  RecordProperty("seed", static_cast<int>(seed));
  Random.seed(seed);

  const QString stats = FixturePath(QStringLiteral("video_bf2.pass"));
  const QString video = FixturePath(QStringLiteral("video_bf2.avi"));
  Start({stats, video});
  // Messages left from loading would be counted against the first step.
  ASSERT_TRUE(Scripted().Messages.empty());
  ASSERT_GT(Form->Graph()->Model().FrameCount(), 0);
  ASSERT_TRUE(Form->Video()->Opened());
  // A small plot keeps every full paint cheap.
  Form->Graph()->resize(640, 360);
  QCoreApplication::processEvents();

  // Which of the cursor (or the video itself) or the selection moved the video last.
  // Each runs after the main window's own handler, which moves the video synchronously.
  QObject::connect(Form->Graph(), &TGraphForm::SelectionChange, [&](QObject*) { AfterSelection = true; });
  QObject::connect(Form->Graph(), &TGraphForm::CursorMove, [&](QObject*) { AfterSelection = false; });
  QObject::connect(Form->Video(), &TVideoPlayerForm::PositionChange, [&](QObject*) { AfterSelection = false; });

  for (int step = 1; step <= Steps; ++step) {
    Step();
    // The run stops at the first bad step, since later ones would only report the consequences of
    // a state already broken.
    ASSERT_TRUE(Invariants(step)) << "seed " << seed;
  }
  std::cout << "soak: " << Steps << " steps, " << Refused << " Go to texts refused, " << OptionsRuns
            << " options dialogs, " << PlayingSteps << " steps ending with the video playing, zoom up to "
            << MaxZoom << "\n";
}

}  // namespace
