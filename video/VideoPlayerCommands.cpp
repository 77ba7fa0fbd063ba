// The video window's commands: opening, the play range, seeking, the buttons and the poll.

#include <QFile>
#include <QLayout>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Busy.h"
#include "core/Exceptions.h"

#include "media/MediaPlayer.h"
#include "platform/Application.h"
#include "platform/FileNames.h"
#include "platform/WindowPlacement.h"
#include "ui_VideoPlayerForm.h"
#include "video/VideoPlayerForm.h"

namespace {

// A file that cannot be opened is named in the message, as the listing names it, so that among
// the failures of several arguments each tells which file it was.
void RaiseIfNotOpenable(const QString& FileName) {
  const QByteArray path = QFile::encodeName(FileName);
  struct stat st;
  int error = 0;
  if (::stat(path.constData(), &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (S_ISREG(st.st_mode)) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      error = errno;
    else
      ::close(fd);
  }
  // A FIFO or a device, refused before anything opened it, is named too.
  const bool special = error == 0 && !S_ISREG(st.st_mode);
  if (error != 0 || special)
    throw EMCIDeviceError("Cannot open file \"" + ExpandUNCFileName(FileName).toStdString() + "\". " +
                          (special ? std::string("File access denied") : std::string(std::strerror(error))));
}

}  // namespace

void TVideoPlayerForm::OpenVideo(const QString& FileName) {
  FPlayer->FileName = FileName;
  const quint64 open = ++FOpenSerial;
  // The player closes the earlier video first: the window's commands do nothing and the poll
  // leaves the player be until this one is open, yet a running poll goes on.
  FOpened = false;
  // A video whose frames are read first shows the window with how far that has come in the
  // caption, so that the read can be watched and cancelled by closing the window.
  const QMetaObject::Connection progress =
      connect(FPlayer, &TMediaPlayer::ScanProgress, this, Guarded([this, open](int percent) {
                if (open != FOpenSerial || !FPlayer->IsOpening()) return;
                setWindowTitle(QStringLiteral("Video (reading the frames: %1%)").arg(percent));
                if (!isVisible()) {
                  FShownForRead = true;
                  show();
                }
              }));
  try {
    FPlayer->Open();
  } catch (...) {
    disconnect(progress);
    // A later open has taken the window over; otherwise it is left as it was before the read.
    if (open != FOpenSerial) throw;
    setWindowTitle(QStringLiteral("Video"));
    // The window shows nothing and its commands do nothing, rather than polling a closed player.
    FTimer->stop();
    if (std::exchange(FShownForRead, false)) hide();
    RaiseIfNotOpenable(FileName);
    throw;
  }
  disconnect(progress);
  FShownForRead = false;
  setWindowTitle(QStringLiteral("Video"));
  EnableTimer();
  FOpened = true;
  // Fit the window so that the panel's client area takes the video's frame size, or as much
  // of it as the screen has room for.
  const QRect r = FPlayer->DisplayRect();
  layout()->activate();
  const QRect client = FUi->DisplayPanel->contentsRect();
  SetWindowContentSize(*this, QSize(width() - client.width(), height() - client.height()), r.size());
  // A hidden window lays out only when shown; the panel takes its size now.
  layout()->invalidate();
  layout()->activate();
}

bool TVideoPlayerForm::IsOpening() const { return TBusy::Running(TWork::VideoOpen); }

void TVideoPlayerForm::CancelOpen() {
  FPlayer->CancelOpen();
}

double TVideoPlayerForm::VideoFrameRate() const { return FPlayer->IsOpen() ? FPlayer->FrameRate() : 0; }

void TVideoPlayerForm::PauseVideo() {
  if (FOpened) FPlayer->PauseOnly();
}

void TVideoPlayerForm::SetPlayStart(int32_t n) {
  if (!FOpened) {
    FPlayStart = 0;
    FReportedFrame = 0;
    FCurrentFrame = 0;
    return;
  }
  const int32_t f = std::max(0, std::min(FPlayer->Length() - 1, n));
  FPlayStart = f;
  FPlayer->SetStartPos(f);
  FPlayer->SetPosition(f);
  FReportedFrame = f;
  FCurrentFrame = f;
}

void TVideoPlayerForm::SetPlayEnd(int32_t n) {
  if (!FOpened) {
    FPlayEnd = 0;
    return;
  }
  const int32_t f = std::max(0, std::min(FPlayer->Length(), n));
  FPlayEnd = f;
  FPlayer->SetEndPos(f == FPlayStart ? FPlayer->Length() : f);
}

void TVideoPlayerForm::SeekFrame(int32_t n) {
  if (!FOpened) {
    FCurrentFrame = 0;
    FReportedFrame = 0;
    return;
  }
  const int32_t f = std::max(0, std::min(FPlayer->Length() - 1, n));
  if (f == FCurrentFrame) return;
  // The frame is taken before the event fires: the event comes back through the graph with
  // the same frame and must end here at once.
  FCurrentFrame = f;
  FPlayer->PauseOnly();
  FPlayer->SetPosition(f);
  DoPositionChange();
  FReportedFrame = f;
}

void TVideoPlayerForm::EnableTimer() {
  // Enabling the poll while it runs leaves it running: restarting it on every Space of a held
  // key would keep its first tick from ever coming.
  if (!FTimer->isActive()) FTimer->start();
}

bool TVideoPlayerForm::Polling() const { return FTimer->isActive(); }
int TVideoPlayerForm::PollInterval() const { return FTimer->interval(); }
int TVideoPlayerForm::NextPollIn() const { return FTimer->remainingTime(); }

void TVideoPlayerForm::PlayButtonClick(QObject* /*Sender*/) {
  if (!FOpened) return;
  FPlayer->Play();
  EnableTimer();
}

void TVideoPlayerForm::PauseButtonClick(QObject* /*Sender*/) {
  if (!FOpened) return;
  FPlayer->Pause();
  EnableTimer();
}

void TVideoPlayerForm::StopButtonClick(QObject* /*Sender*/) {
  if (FOpened) FPlayer->Stop();
}

bool TVideoPlayerForm::Playing() const { return FOpened && FPlayer->Mode() == mpPlaying; }

int32_t TVideoPlayerForm::VideoLength() const { return FOpened ? FPlayer->Length() : 0; }

QImage TVideoPlayerForm::ShownPicture(int32_t& Frame) const {
  Frame = FOpened ? FPlayer->PictureFrame() : -1;
  return FOpened ? FPlayer->Picture() : QImage();
}

void TVideoPlayerForm::Back10ButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame - 10); }
void TVideoPlayerForm::BackButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame - 1); }
void TVideoPlayerForm::NextButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame + 1); }
void TVideoPlayerForm::Next10ButtonClick(QObject* /*Sender*/) { SeekFrame(FCurrentFrame + 10); }

void TVideoPlayerForm::TimerTimer(QObject* /*Sender*/) {
  if (TBusy::Running(TWork::VideoOpen)) return;
  FCurrentFrame = FPlayer->Position();
  if (FCurrentFrame != FReportedFrame) {
    DoPositionChange();
    FReportedFrame = FCurrentFrame;
  }
  const TMPModes mode = FPlayer->Mode();
  FUi->PlayButton->setChecked(mode == mpPlaying);
  if (mode != mpPlaying) FTimer->stop();
  FUi->PauseButton->setChecked(mode == mpPaused);
  FUi->StopButton->setChecked(mode == mpStopped);
  if (mode == mpStopped) {
    FPlayer->SetStartPos(FPlayStart);
    FPlayer->SetEndPos(FPlayEnd == FPlayStart ? FPlayer->Length() : FPlayEnd);
  }
}
