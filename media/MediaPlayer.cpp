// The media player: the user-interface side. It keeps the position, the mode and the armed
// range, asks the worker for pictures and shows them, while playing each at its due time on
// a steady clock.

#include "media/MediaPlayer.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/Busy.h"
#include "core/Exceptions.h"
#include "media/AudioOutput.h"
#include "media/FrameCache.h"
#include "media/MediaWorker.h"
#include "platform/Application.h"

namespace {
// Decoded pictures kept around the position: about 70 frames at 1280 x 720.
constexpr int64_t CacheBudget = int64_t(256) << 20;
}  // namespace

// The worker's signals are queued, so they are handled later on this object's thread, possibly
// after a newer request has gone out. That is why the handlers for pictures, sound and the end of
// a play compare the serial they carry with FSerial; scan progress is passed on without that
// check.
TMediaPlayer::TMediaPlayer(QObject* Owner)
    : QObject(Owner), FCache(std::make_shared<TFrameCache>(CacheBudget)) {
  FWorker = std::make_unique<TMediaWorker>(FCache);
  connect(FWorker.get(), &TMediaWorker::SeekPicture, this,
          Guarded([this](quint64 serial, int frame, const QImage& picture) {
            OnSeekPicture(serial, frame, picture);
          }),
          Qt::QueuedConnection);
  connect(FWorker.get(), &TMediaWorker::SeekFailed, this,
          Guarded([this](quint64 serial, int frame, const QString& message) {
            OnSeekFailed(serial, frame, message);
          }),
          Qt::QueuedConnection);
  connect(FWorker.get(), &TMediaWorker::PlayPicture, this,
          Guarded([this](quint64 serial, int frame, const QImage& picture) {
            OnPlayPicture(serial, frame, picture);
          }),
          Qt::QueuedConnection);
  connect(FWorker.get(), &TMediaWorker::PlayEnded, this,
          Guarded([this](quint64 serial, int end) { OnPlayEnded(serial, end); }), Qt::QueuedConnection);
  connect(FWorker.get(), &TMediaWorker::SoundData, this,
          Guarded([this](quint64 serial, const QByteArray& data) { OnSoundData(serial, data); }),
          Qt::QueuedConnection);
  connect(FWorker.get(), &TMediaWorker::ScanProgress, this,
          Guarded([this](quint64, int percent) { emit ScanProgress(percent); }), Qt::QueuedConnection);
  FDueTimer = new QTimer(this);
  FDueTimer->setSingleShot(true);
  // Qt's default coarse timer may be off by some percent of the interval, which would show as
  // uneven playing.
  FDueTimer->setTimerType(Qt::PreciseTimer);
  connect(FDueTimer, &QTimer::timeout, this, Guarded([this](auto&&...) { ShowDuePictures(); }));
}

TMediaPlayer::~TMediaPlayer() {
  // The worker's thread ends before anything it reports to goes away.
  FWorker.reset();
  if (FDisplay != nullptr) FDisplay->removeEventFilter(this);
}

void TMediaPlayer::SetDisplay(QWidget* Display) {
  if (FDisplay != nullptr) FDisplay->removeEventFilter(this);
  FDisplay = Display;
  if (FDisplay != nullptr) {
    FDisplay->installEventFilter(this);
    FDisplay->update();
  }
}

void TMediaPlayer::Open() {
  // An open under way (its frames being read below this call on the stack) is superseded: the
  // worker's next request cancels its scan.
  const quint64 open = ++FOpenSerial;
  Close();
  FOpening = true;
  TOpenResult result;
  {
    const TBusyScope opening(TWork::VideoOpen);
    try {
      result = FWorker->Open(FileName);
    } catch (...) {
      // Only the newest Open may clear the flag; an older one failing late would otherwise clear
      // it for the open that replaced it.
      if (open == FOpenSerial) FOpening = false;
      throw;
    }
  }
  // If Open number 1 is overtaken by number 2 while it waits, it finds 1 != 2 here and leaves
  // without touching the state the newer one has set.
  if (open != FOpenSerial) throw EAbort();
  FOpening = false;
  if (!result.Error.isEmpty()) throw EMCIDeviceError(result.Error.toStdString());
  FInfo = std::make_unique<TMediaInfo>(result.Info);
  FMode = mpStopped;
  FPosition = 0;
  FStartPos.reset();
  FEndPos.reset();
  FDisplayRect = QRect(QPoint(0, 0), FInfo->FrameSize);
  // The output is created once, at the first video with sound, and kept for later ones. FSound may
  // stay null, and then videos play silently.
  if (FInfo->AudioStream >= 0 && !FSoundChecked) {
    FSoundChecked = true;
    FSound = TAudioOutput::Create();
  }
  if (FInfo->Length > 0) RequestPicture();
}

// Raising the serial makes the waiting Open end with EAbort. The flag has to be cleared here,
// because that Open no longer matches the serial and will not do it.
void TMediaPlayer::CancelOpen() {
  if (!FOpening) return;
  ++FOpenSerial;
  FOpening = false;
  FSerial = FWorker->Close();
}

void TMediaPlayer::Close() {
  if (!FInfo) return;
  StopSound();
  FDueTimer->stop();
  FQueue.clear();
  // The new serial turns results still queued from the closed video into stale ones, which the
  // handlers drop.
  FSerial = FWorker->Close();
  FInfo.reset();
  FMode = mpNotReady;
  FPosition = 0;
  FStartPos.reset();
  FEndPos.reset();
  FDisplayRect = QRect();
  FPicture = QImage();
  FPictureFrame = -1;
  if (FDisplay != nullptr) FDisplay->update();
}

void TMediaPlayer::RequireOpen() const {
  if (!FInfo) throw EMCIDeviceError("No MCI device open");
}

QRect TMediaPlayer::DisplayRect() const {
  RequireOpen();
  return FDisplayRect;
}

int32_t TMediaPlayer::Length() const {
  RequireOpen();
  return FInfo->Length;
}

int32_t TMediaPlayer::Position() const { return FPosition; }

double TMediaPlayer::FrameRate() const {
  RequireOpen();
  return FInfo->FrameRate;
}

void TMediaPlayer::SetPosition(int32_t f) {
  RequireOpen();
  StopSound();
  FDueTimer->stop();
  FQueue.clear();
  FMode = mpStopped;
  // With 100 frames, 250 becomes 99; with none, the inner max keeps the upper bound at 0, so the
  // clamp stays valid.
  FPosition = std::clamp(f, 0, std::max(0, FInfo->Length - 1));
  if (FInfo->Length > 0) RequestPicture();
}

// Both ends are stored unchecked; Play clamps them to the video and uses them for one play only.
void TMediaPlayer::SetStartPos(int32_t f) { FStartPos = f; }
void TMediaPlayer::SetEndPos(int32_t f) { FEndPos = f; }

// The position must lie below Length, which the callers check. The worker is asked even when the
// cache has the picture: the new serial retires earlier requests, and the cached picture merely
// shows sooner. OnSeekPicture then ignores the same frame arriving again.
void TMediaPlayer::RequestPicture() {
  FSerial = FWorker->Seek(FPosition);
  if (FPictureFrame != FPosition) {
    const QImage cached = FCache->Get(FPosition);
    if (!cached.isNull()) ShowPicture(FPosition, cached);
  }
}

// The range excludes its end: start 10 and end 5 are swapped and play frames 5 to 9. Armed ends
// are spent even when the range turns out empty, and in that case the mode and position stay as
// they were.
void TMediaPlayer::Play() {
  RequireOpen();
  const int32_t length = FInfo->Length;
  int32_t from = FStartPos.value_or(FPosition);
  int32_t to = FEndPos.value_or(length);
  // A play to the end leaves the position at Length, one past the last frame, so this test
  // recognises it.
  if (AutoRewind && !FStartPos && !FEndPos && FPosition >= length) from = 0;
  FStartPos.reset();
  FEndPos.reset();
  from = std::clamp(from, 0, length);
  to = std::clamp(to, 0, length);
  // A reversed range plays the frames between its ends, in order.
  if (to < from) std::swap(from, to);
  if (from >= to) return;
  StartPlaying(from, to);
}

void TMediaPlayer::StartPlaying(int32_t From, int32_t To) {
  FDueTimer->stop();
  FQueue.clear();
  FMode = mpPlaying;
  FPlayFrom = From;
  FPlayTo = To;
  FPosition = From;
  // The clock waits for the first picture, or for the end of decoding if none comes; until then
  // ShowDuePictures does nothing.
  FClockStarted = false;
  FDecodeEnded = false;
  FLastPlayed = -1;
  if (FDropped != 0) {
    FDropped = 0;
    emit PicturesDropped(0);
  }
  StopSound();
  FSerial = FWorker->Play(From, To, SoundActive() ? std::optional(FSound->Format()) : std::nullopt);
}

// Works as a toggle: a second call resumes from the current position to the same FPlayTo, or stops
// when no frames of the range are left.
void TMediaPlayer::Pause() {
  RequireOpen();
  if (FMode == mpPlaying) {
    EndPlaying(mpPaused);
  } else if (FMode == mpPaused) {
    if (FPosition < FPlayTo) {
      StartPlaying(FPosition, FPlayTo);
    } else {
      FMode = mpStopped;
    }
  }
}

void TMediaPlayer::PauseOnly() {
  RequireOpen();
  if (FMode == mpPlaying) EndPlaying(mpPaused);
}

void TMediaPlayer::Stop() {
  RequireOpen();
  if (FMode == mpPlaying || FMode == mpPaused) EndPlaying(mpStopped);
}

// FPlayTo is left alone so that Pause can resume the range.
void TMediaPlayer::EndPlaying(TMPModes Mode) {
  StopSound();
  FDueTimer->stop();
  FQueue.clear();
  FMode = Mode;
  // The position may be ahead of the picture when the play had not shown its first frame.
  if (FPosition < FInfo->Length) RequestPicture();
}

void TMediaPlayer::OnSeekPicture(quint64 Serial, int Frame, const QImage& Image) {
  if (Serial != FSerial || !FInfo || Frame != FPosition) return;
  if (FPictureFrame != Frame) ShowPicture(Frame, Image);
}

void TMediaPlayer::OnSeekFailed(quint64 Serial, int Frame, const QString& Message) {
  if (Serial != FSerial || !FInfo || Frame != FPosition) return;
  // Another frame's picture would pass for this one's.
  FPicture = QImage();
  FPictureFrame = -1;
  if (FDisplay != nullptr) FDisplay->update();
  emit PictureFailed(Frame, Message);
}

void TMediaPlayer::OnPlayPicture(quint64 Serial, int Frame, const QImage& Image) {
  if (Serial != FSerial || FMode != mpPlaying) return;
  if (!FClockStarted) {
    // The clock starts with the first picture, so the seek to the start costs no frames.
    FClockStarted = true;
    FClock.start();
    // Due times count from the frame that really came first, which is therefore due at once.
    FPlayFrom = Frame;
    if (SoundActive()) FSound->Start();
  }
  FQueue.push_back({Frame, Image});
  ShowDuePictures();
}

void TMediaPlayer::OnPlayEnded(quint64 Serial, int End) {
  if (Serial != FSerial || FMode != mpPlaying) return;
  FDecodeEnded = true;
  FPlayTo = End;
  // A play that gave no picture has no clock yet, and without one ShowDuePictures would return
  // early and the mode would stay mpPlaying.
  if (!FClockStarted) {
    FClockStarted = true;
    FClock.start();
  }
  ShowDuePictures();
}

void TMediaPlayer::OnSoundData(quint64 Serial, const QByteArray& Data) {
  if (Serial == FSerial && FMode == mpPlaying && SoundActive()) FSound->Write(Data);
}

bool TMediaPlayer::SoundActive() const { return FSound != nullptr && FInfo && FInfo->AudioStream >= 0; }

void TMediaPlayer::StopSound() {
  if (FSound) FSound->Stop();
}

int64_t TMediaPlayer::DueNs(int32_t Frame) const {
  // At 25 frames a second from frame 100, frame 110 is due at 10 / 25 s, or 400000000 ns.
  return static_cast<int64_t>((Frame - FPlayFrom) * 1e9 / FInfo->FrameRate);
}

// Runs on each timer shot, each arriving picture and the end of decoding. It shows the latest due
// picture, then either finishes the play or sets the timer for the next event.
void TMediaPlayer::ShowDuePictures() {
  if (FMode != mpPlaying || !FClockStarted) return;
  const int64_t now = FClock.nsecsElapsed();
  if (SoundActive()) FSound->Follow(now / 1e9);
  FWorker->SetDue(FPlayFrom + static_cast<int32_t>(now / 1e9 * FInfo->FrameRate));
  while (!FQueue.empty() && DueNs(FQueue.front().Frame) <= now) {
    TQueued item = std::move(FQueue.front());
    FQueue.pop_front();
    // Reported for every picture taken off the queue, including those skipped below.
    FWorker->Consumed(FSerial);
    // Late by a whole frame: the next picture is due as well, so this one is skipped.
    if (!FQueue.empty() && DueNs(FQueue.front().Frame) <= now) continue;
    // The gap covers pictures skipped here as well as frames that never arrived: 23 after 20
    // counts two. The first picture of a play has no predecessor and counts none.
    if (FLastPlayed >= 0 && item.Frame > FLastPlayed + 1) {
      FDropped += item.Frame - FLastPlayed - 1;
      emit PicturesDropped(FDropped);
    }
    FLastPlayed = item.Frame;
    ShowPicture(item.Frame, item.Image);
    FPosition = item.Frame;
  }
  // FPlayTo is one past the last frame, so that frame stays up for its full time: in a play of 5
  // to 10 at 25 frames a second, frame 9 is due at 160 ms and the end at 200 ms.
  if (FQueue.empty() && FDecodeEnded && now >= DueNs(FPlayTo)) {
    FMode = mpStopped;
    FPosition = FPlayTo;
    StopSound();
    // Stopped at the end of a range, the player shows the frame it stands on.
    if (FPosition < FInfo->Length) RequestPicture();
    // Sent last, when mode and position are final; the return keeps the timer from being set for a
    // finished play.
    emit PlayFinished();
    return;
  }
  ScheduleNext();
}

void TMediaPlayer::ScheduleNext() {
  int64_t due;
  if (!FQueue.empty()) {
    due = DueNs(FQueue.front().Frame);
  } else if (FDecodeEnded) {
    due = DueNs(FPlayTo);
  } else {
    return;  // the next picture starts the timer when it arrives
  }
  const int64_t waitNs = due - FClock.nsecsElapsed();
  // Rounded up, so that 12.3 ms waits 13 and the timer does not aim before the due time; a time
  // already past gives 0.
  FDueTimer->start(static_cast<int>(std::max<int64_t>(0, (waitNs + 999999) / 1000000)));
}

void TMediaPlayer::ShowPicture(int32_t Frame, const QImage& Image) {
  // The image is kept because update() only schedules a paint, and PaintDisplay draws from here at
  // every later repaint too.
  FPicture = Image;
  FPictureFrame = Frame;
  if (FDisplay != nullptr) FDisplay->update();
  emit PictureShown(Frame);
}

void TMediaPlayer::FitDisplayRect() {
  if (!FInfo || FDisplay == nullptr) return;
  const QSize frame = FInfo->FrameSize;
  const QSize client = FDisplay->contentsRect().size();
  if (frame.isEmpty() || client.isEmpty()) return;
  // A 1280 x 720 frame in an 800 x 600 area becomes 800 x 450, placed 75 down. The rectangle is
  // relative to the contents area; PaintDisplay adds its offset.
  const QSize fitted = frame.scaled(client, Qt::KeepAspectRatio);
  FDisplayRect =
      QRect(QPoint((client.width() - fitted.width()) / 2, (client.height() - fitted.height()) / 2), fitted);
}

void TMediaPlayer::PaintDisplay() {
  if (FPicture.isNull() || !FInfo) return;
  // Qt allows painting on a widget only during its paint event, so this is called from eventFilter
  // alone.
  QPainter painter(FDisplay);
  const QRect target = FDisplayRect.translated(FDisplay->contentsRect().topLeft());
  if (target.size() != FPicture.size()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, FPicture);
}

bool TMediaPlayer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FDisplay) {
    if (Event->type() == QEvent::Paint) Guard([this] { PaintDisplay(); });
    if (Event->type() == QEvent::Resize) Guard([this] { FitDisplayRect(); });
  }
  // The base class returns false, so the widget still gets the event for its own handling
  // afterwards.
  return QObject::eventFilter(Watched, Event);
}
