// The media player: the user-interface side. Decoding is not wired in yet: Open fails.

#include "platform/media/MediaPlayer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "platform/core/Exceptions.h"

struct TMediaInfo {};
class TMediaWorker {};
class TFrameCache {};
class TAudioOutput {};

TMediaPlayer::TMediaPlayer(QObject* Owner) : QObject(Owner) {}
TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::SetDisplay(QWidget* Display) { FDisplay = Display; }

void TMediaPlayer::Open() {
  // Closing comes before the throw, so a failed Open also drops whatever was open before.
  Close();
  throw EMCIDeviceError("Unknown error code");
}

// Can be repeated without harm; the display, the start and end positions and FPosition stay as
// they are.
void TMediaPlayer::Close() {
  FInfo.reset();
  FMode = mpNotReady;
}

// FInfo alone decides whether the player counts as open, not FMode; Close resets both, so that
// they agree.
void TMediaPlayer::RequireOpen() const {
  if (!FInfo) throw EMCIDeviceError("No MCI device open");
}

QRect TMediaPlayer::DisplayRect() const {
  RequireOpen();
  return FDisplayRect;
}
int32_t TMediaPlayer::Length() const {
  RequireOpen();
  return 0;
}
int32_t TMediaPlayer::Position() const { return FPosition; }
void TMediaPlayer::SetPosition(int32_t) { RequireOpen(); }
// Stored without a check or an open medium, so it may be set before Open.
void TMediaPlayer::SetStartPos(int32_t f) { FStartPos = f; }
void TMediaPlayer::SetEndPos(int32_t f) { FEndPos = f; }
void TMediaPlayer::Play() { RequireOpen(); }
void TMediaPlayer::Pause() { RequireOpen(); }
void TMediaPlayer::PauseOnly() { RequireOpen(); }
void TMediaPlayer::Stop() { RequireOpen(); }
double TMediaPlayer::FrameRate() const { return 0; }
bool TMediaPlayer::AudioActive() const { return false; }
// QObject's own filter returns false, so watched events still reach their target.
bool TMediaPlayer::eventFilter(QObject* Watched, QEvent* Event) {
  return QObject::eventFilter(Watched, Event);
}
