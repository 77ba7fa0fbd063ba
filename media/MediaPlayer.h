#pragma once
// The media player control the video window drives: an AVI opened by file name, positions in
// frame numbers, a play range armed for the next Play, and its picture drawn into a display
// widget. One worker thread owns every FFmpeg object and decodes; the user-interface thread
// never waits on a seek. Position := f makes f the position at once and shows its picture as
// soon as it is decoded; a newer seek supersedes an older one.

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class QTimer;
class QWidget;
class TMediaWorker;
class TFrameCache;
class TAudioOutput;
struct TMediaInfo;

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

class TMediaPlayer : public QObject {
  Q_OBJECT
public:
  explicit TMediaPlayer(QObject* Owner = nullptr);
  ~TMediaPlayer() override;

  // Names the file of the next Open.
  QString FileName;
  // With nothing armed and the position at Length, Play first rewinds to frame 0.
  bool AutoRewind = true;

  // The widget the picture is drawn into (scaled to DisplayRect, inside its contents rect).
  void SetDisplay(QWidget* Display);
  QWidget* Display() const { return FDisplay; }

  // Closes what is open, then opens FileName. Fails with EMCIDeviceError carrying FFmpeg's
  // text for the error ("No such file or directory", "Stream not found", ...). A video whose
  // frame table needs a scan of its packets runs the event loop without user input meanwhile
  // (see ScanProgress). An open asked for during that scan, or CancelOpen, cancels it: the scan
  // stops, and the earlier Open fails with EAbort once the later one has returned.
  void Open();
  // Cancels an open under way (see Open); nothing otherwise.
  void CancelOpen();
  bool IsOpening() const { return FOpening; }
  void Close();
  bool IsOpen() const { return FInfo != nullptr; }

  // Where the picture is drawn inside the display's client area: right after Open, the
  // video's frame size at the origin. Fails while nothing with a picture is open.
  QRect DisplayRect() const;
  // The number of frames, from the AVI index (or a packet scan of a truncated file).
  int32_t Length() const;
  // The frame shown, or while playing the frame last shown.
  int32_t Position() const;
  // Stands at frame f at once (mode stopped); its picture follows when decoded.
  void SetPosition(int32_t f);
  // Armed for the next Play only.
  void SetStartPos(int32_t f);
  void SetEndPos(int32_t f);
  void Play();
  // Playing: pauses. Paused: plays on from the paused frame. Otherwise nothing.
  void Pause();
  void PauseOnly();
  void Stop();
  TMPModes Mode() const { return FMode; }

  // True when the video's sound track plays through a sound device.
  bool SoundActive() const;
  // The frame rate of the video, frames per second.
  double FrameRate() const;
  // The picture now drawn (null before the first picture of a video arrives).
  const QImage& Picture() const { return FPicture; }
  int32_t PictureFrame() const { return FPictureFrame; }

signals:
  // A picture has been put on the display; Frame is its frame number.
  void PictureShown(int Frame);
  // The position's picture cannot be shown (Message names the frame and the reason): the
  // display shows no picture.
  void PictureFailed(int Frame, const QString& Message);
  // Playing ended at the end of its range (the mode is stopped).
  void PlayFinished();
  // The packet scan of the video being opened has come this far (0 to 100).
  void ScanProgress(int Percent);
  // Pictures of the play under way left out to keep to its clock (0 when a play starts).
  void PicturesDropped(int Count);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void RequireOpen() const;
  void ShowPicture(int32_t Frame, const QImage& Image);
  // Asks for the picture of the position (from the cache at once when it is there).
  void RequestPicture();
  void OnSeekPicture(quint64 Serial, int Frame, const QImage& Image);
  void OnSeekFailed(quint64 Serial, int Frame, const QString& Message);
  void OnPlayPicture(quint64 Serial, int Frame, const QImage& Image);
  void OnPlayEnded(quint64 Serial, int End);
  void OnSoundData(quint64 Serial, const QByteArray& Data);
  void StartPlaying(int32_t From, int32_t To);
  // Ends playing (mode Mode) at the position, and shows its picture.
  void EndPlaying(TMPModes Mode);
  void ShowDuePictures();
  void ScheduleNext();
  void PaintDisplay();
  void FitDisplayRect();
  void StopSound();
  // When Frame is due on the play clock, in nanoseconds.
  int64_t DueNs(int32_t Frame) const;

  QWidget* FDisplay = nullptr;
  std::unique_ptr<TMediaWorker> FWorker;
  std::shared_ptr<TFrameCache> FCache;
  // The sound device, looked for once, at the first video with a sound track.
  std::unique_ptr<TAudioOutput> FSound;
  bool FSoundChecked = false;
  std::unique_ptr<TMediaInfo> FInfo;
  TMPModes FMode = mpNotReady;
  int32_t FPosition = 0;
  std::optional<int32_t> FStartPos;
  std::optional<int32_t> FEndPos;
  QRect FDisplayRect;
  QImage FPicture;
  int32_t FPictureFrame = -1;
  quint64 FSerial = 0;
  // An open under way that no later open or cancel has superseded, and the count of opens and
  // cancels: an open that finds it changed was superseded.
  bool FOpening = false;
  quint64 FOpenSerial = 0;

  // Playing: the range, the steady clock that times it and the pictures decoded ahead.
  struct TQueued {
    int32_t Frame;
    QImage Image;
  };
  std::deque<TQueued> FQueue;
  int32_t FPlayFrom = 0;
  int32_t FPlayTo = 0;
  int32_t FLastPlayed = -1;
  int32_t FDropped = 0;
  QElapsedTimer FClock;
  bool FClockStarted = false;
  bool FDecodeEnded = false;
  QTimer* FDueTimer = nullptr;
};
