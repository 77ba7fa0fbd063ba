// The video window's commands: opening, the play range, seeking, the buttons and the poll.

#include <QLayout>
#include <QTimer>
#include <algorithm>

#include "media/MediaPlayer.h"
#include "platform/Application.h"
#include "ui_VideoPlayerForm.h"
#include "video/VideoPlayerForm.h"

void TVideoPlayerForm::OpenVideo(const QString& FileName) {
  MediaPlayer->FileName = FileName;
  // A video whose frames are read first shows how far that has come in the caption; the poll
  // of the video closed meanwhile must not run.
  Timer->stop();
  const QMetaObject::Connection progress =
      connect(MediaPlayer, &TMediaPlayer::ScanProgress, this, Guarded([this](int percent) {
                setWindowTitle(QStringLiteral("Video (reading the frames: %1%)").arg(percent));
              }));
  try {
    MediaPlayer->Open();
    disconnect(progress);
    setWindowTitle(QStringLiteral("Video"));
  } catch (...) {
    disconnect(progress);
    setWindowTitle(QStringLiteral("Video"));
    // The player has already closed the earlier video: the window shows nothing and its
    // commands do nothing, rather than polling a closed player.
    if (FOpened) {
      FOpened = false;
      Timer->stop();
    }
    throw;
  }
  Timer->start();
  FOpened = true;
  // Fit the window so that the panel's client area takes the video's frame size.
  const QRect r = MediaPlayer->DisplayRect();
  layout()->activate();
  const QRect client = FUi->DisplayPanel->contentsRect();
  resize(width() - client.width() + r.width(), height() - client.height() + r.height());
  // A hidden window lays out only when shown; the panel takes its size now.
  layout()->invalidate();
  layout()->activate();
}

double TVideoPlayerForm::VideoFrameRate() const { return MediaPlayer->IsOpen() ? MediaPlayer->FrameRate() : 0; }

void TVideoPlayerForm::PauseVideo() {
  if (FOpened) MediaPlayer->PauseOnly();
}

void TVideoPlayerForm::SetPlayStart(int32_t n) {
  if (!FOpened) {
    FPlayStart = 0;
    FReportedFrame = 0;
    FCurrentFrame = 0;
    return;
  }
  const int32_t f = std::max(0, std::min(MediaPlayer->Length() - 1, n));
  FPlayStart = f;
  MediaPlayer->SetStartPos(f);
  MediaPlayer->SetPosition(f);
  FReportedFrame = f;
  FCurrentFrame = f;
}

void TVideoPlayerForm::SetPlayEnd(int32_t n) {
  if (!FOpened) {
    FPlayEnd = 0;
    return;
  }
  const int32_t f = std::max(0, std::min(MediaPlayer->Length(), n));
  FPlayEnd = f;
  MediaPlayer->SetEndPos(f == FPlayStart ? MediaPlayer->Length() : f);
}

void TVideoPlayerForm::SeekFrame(int32_t n) {
  if (!FOpened) {
    FCurrentFrame = 0;
    FReportedFrame = 0;
    return;
  }
  const int32_t f = std::max(0, std::min(MediaPlayer->Length() - 1, n));
  if (f == FCurrentFrame) return;
  // The frame is taken before the event fires: the event comes back through the graph with
  // the same frame and must end here at once.
  FCurrentFrame = f;
  MediaPlayer->PauseOnly();
  MediaPlayer->SetPosition(f);
  DoPositionChange();
  FReportedFrame = f;
}

void TVideoPlayerForm::PlayButtonClick(QObject* /*Sender*/) {
  if (!FOpened) return;
  MediaPlayer->Play();
  Timer->start();
}

void TVideoPlayerForm::PauseButtonClick(QObject* /*Sender*/) {
  if (!FOpened) return;
  MediaPlayer->Pause();
  Timer->start();
}

void TVideoPlayerForm::StopButtonClick(QObject* /*Sender*/) {
  if (FOpened) MediaPlayer->Stop();
}

void TVideoPlayerForm::Back10ButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame - 10); }
void TVideoPlayerForm::BackButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame - 1); }
void TVideoPlayerForm::NextButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame + 1); }
void TVideoPlayerForm::Next10ButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame + 10); }

void TVideoPlayerForm::TimerTimer(QObject* /*Sender*/) {
  FCurrentFrame = MediaPlayer->Position();
  if (FCurrentFrame != FReportedFrame) {
    DoPositionChange();
    FReportedFrame = FCurrentFrame;
  }
  const TMPModes mode = MediaPlayer->Mode();
  FUi->PlayButton->setChecked(mode == mpPlaying);
  if (mode != mpPlaying) Timer->stop();
  FUi->PauseButton->setChecked(mode == mpPaused);
  FUi->StopButton->setChecked(mode == mpStopped);
  if (mode == mpStopped) {
    MediaPlayer->SetStartPos(FPlayStart);
    MediaPlayer->SetEndPos(FPlayEnd == FPlayStart ? MediaPlayer->Length() : FPlayEnd);
  }
}
