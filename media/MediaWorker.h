#pragma once
// The media player's worker thread: it alone owns the FFmpeg objects (through TMediaSource)
// and decodes. Requests go into a mailbox in which the latest one wins: a request carries a
// serial number, and work for an older serial stops at the next picture. Pictures come back
// to the user-interface thread through queued signals; errors come back as values.

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/AudioSource.h"
#include "media/MediaSource.h"

class TFrameCache;
struct TOpenReply;

struct TOpenResult {
  QString Error;  // empty when the file opened
  TMediaInfo Info;
};

class TMediaWorker : public QObject {
  Q_OBJECT
public:
  // Pictures decoded ahead while playing, waiting for their time on the display.
  static constexpr int PlayQueueLength = 6;

  explicit TMediaWorker(std::shared_ptr<TFrameCache> Cache);
  ~TMediaWorker() override;

  // Every request returns its serial; it supersedes all requests before it.
  // Closes what is open and opens FileName; waits for the answer (opening reads no frames).
  // While a video's packets are scanned for its frame table, the wait runs the event loop, so
  // that windows keep painting and take a close, and ScanProgress reports the scan. Any request
  // after it (another open, a close) cancels the scan, and the open fails.
  TOpenResult Open(const QString& FileName);
  quint64 Close();
  // Decodes frame f and sends it as SeekPicture, then decodes a few frames ahead into the
  // cache while nothing else is asked, and near the start of a keyframe interval the interval
  // before it, so that stepping back over the keyframe costs no decode.
  quint64 Seek(int32_t f);
  // Decodes From up to To (exclusive) in order and sends each as PlayPicture, at most
  // PlayQueueLength ahead of what the display has consumed; then PlayEnded. With a sound
  // format, the sound track follows each picture as SoundData, a little ahead of it.
  quint64 Play(int32_t From, int32_t To, std::optional<TAudioFormat> Sound);
  // The display has taken one picture of the play with this serial.
  void Consumed(quint64 Serial);
  // The frame due now on the play's clock. A play that falls a second behind it goes on from
  // the next keyframe after it: pictures are dropped, the play never drifts from its clock.
  void SetDue(int32_t Frame) { FDue = Frame; }

signals:
  void SeekPicture(quint64 Serial, int Frame, const QImage& Picture);
  // Frame f of a seek has no picture to show: the decoder refused it (Message says why).
  void SeekFailed(quint64 Serial, int Frame, const QString& Message);
  void PlayPicture(quint64 Serial, int Frame, const QImage& Picture);
  void PlayEnded(quint64 Serial, int End);
  void SoundData(quint64 Serial, const QByteArray& Data);
  void ScanProgress(quint64 Serial, int Percent);
  void OpenAnswered(quint64 Serial);

private:
  enum TKind { rNone, rOpen, rClose, rSeek, rPlay, rQuit };
  struct TRequest {
    TKind Kind = rNone;
    quint64 Serial = 0;
    int32_t Frame = 0;
    int32_t To = 0;
    std::optional<TAudioFormat> Sound;
    QString FileName;
    std::shared_ptr<TOpenReply> Reply;
  };
  static TRequest Request(TKind Kind, int32_t Frame = 0, int32_t To = 0);
  quint64 Post(TRequest Request);
  void Run();
  void DoOpen(const TRequest& Request);
  void DoSeek(const TRequest& Request);
  void DoPlay(const TRequest& Request);
  void PrefetchBackward(quint64 Serial, int32_t f, int64_t PictureBytes);
  bool PrepareSound(const TRequest& Request);
  // Runs a step of the sound; false, with the sound switched off, when it fails.
  bool WithSound(const std::function<void()>& Work);
  bool Superseded(quint64 Serial) const;
  // Answers an open once; the waiting thread wakes, its event loop (if any) ends.
  void Answer(TOpenReply& Reply, quint64 Serial, const TOpenResult& Result);

  std::shared_ptr<TFrameCache> FCache;
  std::unique_ptr<TMediaSource> FSource;
  // The sound track, opened at the first play that asks for it.
  std::unique_ptr<TAudioSource> FSound;
  bool FSoundFailed = false;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  TRequest FPending;
  std::atomic<quint64> FLatest = 0;
  std::atomic<int32_t> FDue = -1;
  quint64 FPlaySerial = 0;
  int FInFlight = 0;
  // The frame of the last seek (-1 before any), which tells a step back from one forward.
  int32_t FLastSeek = -1;
  std::thread FThread;
};
