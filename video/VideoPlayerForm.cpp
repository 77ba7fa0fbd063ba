// The video window: the window, its controls, the keyboard and the show and hide events.
// The commands that drive the player are in VideoPlayerCommands.cpp.

#include "video/VideoPlayerForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <utility>

#include "platform/Application.h"
#include "platform/WindowPlacement.h"
#include "media/MediaPlayer.h"
#include "ui_VideoPlayerForm.h"

TVideoPlayerForm::TVideoPlayerForm(QWidget* Owner)
    : QWidget(Owner, Qt::Window), FUi(std::make_unique<Ui::VideoPlayerForm>()) {
  FUi->setupUi(this);
  // The placement until the stored one applies, as an outer frame.
  SetWindowBounds(*this, {396, 264, 1088, 750});
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(11);
  setFont(font);
  setAttribute(Qt::WA_QuitOnClose, false);

  // Tool buttons never take the focus, as on a tool bar: the keys go to the window.
  const std::pair<QToolButton*, void (TVideoPlayerForm::*)(QObject*)> buttons[] = {
      {FUi->PlayButton, &TVideoPlayerForm::PlayButtonClick},
      {FUi->PauseButton, &TVideoPlayerForm::PauseButtonClick},
      {FUi->StopButton, &TVideoPlayerForm::StopButtonClick},
      {FUi->Back10Button, &TVideoPlayerForm::Back10ButtonClick},
      {FUi->BackButton, &TVideoPlayerForm::BackButtonClick},
      {FUi->NextButton, &TVideoPlayerForm::NextButtonClick},
      {FUi->Next10Button, &TVideoPlayerForm::Next10ButtonClick},
  };
  for (auto [button, handler] : buttons) {
    button->setFixedSize(43, 21);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this,
            Guarded([this, button = button, handler = handler](bool) { (this->*handler)(button); }));
  }

  FPlayer = new TMediaPlayer(this);
  FPlayer->SetDisplay(FUi->DisplayPanel);
  FPlayer->AutoRewind = true;
  // A video that cannot be decoded in real time plays with pictures left out, and says so.
  connect(
      FPlayer, &TMediaPlayer::PicturesDropped, this, Guarded([this](int count) {
        setWindowTitle(
            count > 0
                ? QStringLiteral("Video (%1 pictures dropped: decoding is slower than real time)").arg(count)
                : QStringLiteral("Video"));
      }));

  // A frame without a picture to show says why in the caption until the next picture.
  connect(FPlayer, &TMediaPlayer::PictureFailed, this, Guarded([this](int, const QString& message) {
            setWindowTitle(QStringLiteral("Video (%1)").arg(message));
          }));
  connect(FPlayer, &TMediaPlayer::PictureShown, this, Guarded([this](int) {
            if (windowTitle().startsWith(QLatin1String("Video (Frame ")))
              setWindowTitle(QStringLiteral("Video"));
          }));

  FTimer = new QTimer(this);
  FTimer->setInterval(100);
  FTimer->setTimerType(Qt::PreciseTimer);
  connect(FTimer, &QTimer::timeout, this, Guarded([this](auto&&...) { TimerTimer(FTimer); }));

  // Key preview: the window sees every key before the control that has the focus.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

TVideoPlayerForm::~TVideoPlayerForm() {
  FTimer->stop();
  // The player closes its video and stops its worker before the panel it draws into goes.
  delete FPlayer;
  FPlayer = nullptr;
}

void TVideoPlayerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) emit Shown(this);
}

void TVideoPlayerForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closing the window while a video's frames are read cancels that open.
  if (!event->spontaneous()) {
    Guard([this] { CancelOpen(); });
    emit Hidden(this);
  }
}

bool TVideoPlayerForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    // A key travels from the focused control up to the window; preview it once, at the
    // control that receives it first.
    QWidget* first = QApplication::focusWidget();
    if (first == nullptr || first->window() != this) first = this;
    if (Watched != first) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(Event);
    uint16_t key = VirtualKeyOf(*keyEvent);
    if (key == 0) return false;
    Guard([&] { FormKeyDown(this, key, ShiftStateOf(*keyEvent)); });
    return key == 0;
  }
  if (Watched == FUi->DisplayPanel && Event->type() == QEvent::MouseButtonDblClick) {
    // The release that ends a double click is no second click.
    FDoubleClicked = true;
    return false;
  }
  if (Watched == FUi->DisplayPanel && Event->type() == QEvent::MouseButtonRelease) {
    if (std::exchange(FDoubleClicked, false)) return false;
    auto* mouseEvent = static_cast<QMouseEvent*>(Event);
    if (mouseEvent->button() == Qt::LeftButton &&
        FUi->DisplayPanel->rect().contains(mouseEvent->position().toPoint()))
      Guard([this] { PauseButtonClick(FUi->DisplayPanel); });
    return false;
  }
  return QWidget::eventFilter(Watched, Event);
}

const TKeyBinding<TVideoPlayerForm> TVideoPlayerForm::FWindowKeys[] = {
    {VK_SPACE, ssAny,
     [](TVideoPlayerForm& F) {
       F.FPlayer->Pause();
       F.EnableTimer();
       return true;
     },
     "pause, or play on"},
    {VK_LEFT, ssNone, [](TVideoPlayerForm& F) { return F.BackButtonClick(F.FUi->BackButton), true; },
     "one frame back"},
    {VK_RIGHT, ssNone, [](TVideoPlayerForm& F) { return F.NextButtonClick(F.FUi->NextButton), true; },
     "one frame on"},
    {VK_LEFT, ssShift, [](TVideoPlayerForm& F) { return F.Back10ButtonClick(F.FUi->Back10Button), true; },
     "ten frames back"},
    {VK_RIGHT, ssShift, [](TVideoPlayerForm& F) { return F.Next10ButtonClick(F.FUi->Next10Button), true; },
     "ten frames on"},
    {VK_LEFT, ssCtrl, [](TVideoPlayerForm& F) { return F.SeekFrame(0), true; }, "the first frame"},
    {VK_RIGHT, ssCtrl, [](TVideoPlayerForm& F) { return F.SeekFrame(F.FPlayer->Length() - 1), true; },
     "the last frame"},
    {VK_OEM_4, ssAny, [](TVideoPlayerForm& F) { return F.SeekFrame(F.FPlayStart), false; },
     "the start of the play range"},
    {VK_OEM_6, ssAny, [](TVideoPlayerForm& F) { return F.SeekFrame(F.FPlayEnd), false; },
     "the end of the play range"},
};

std::span<const TKeyBinding<TVideoPlayerForm>> TVideoPlayerForm::WindowKeys() { return FWindowKeys; }

void TVideoPlayerForm::FormKeyDown(QObject* /*Sender*/, uint16_t& Key, TShiftState Shift) {
  if (FOpened) RunKey(WindowKeys(), *this, Key, Shift);
}

void TVideoPlayerForm::DoPositionChange() { emit PositionChange(this); }
