#pragma once
// The sound device side of playing: a QAudioSink that pulls from a buffer the worker's sound
// fills. The video's steady clock is the master: the sound is moved towards it when they
// drift apart. Without a sound device there is no output and the video plays silently.

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <memory>
#include <mutex>

#include "media/AudioSource.h"

class QAudioSink;

// The sound waiting for the device; silence when it runs dry, so the device never stalls.
// Opened unbuffered: QIODevice's own buffer would read silence ahead of the sound.
class TAudioBuffer : public QIODevice {
public:
  void Append(const QByteArray& Data);
  void Clear();
  // Drops Bytes of the sound not yet played (the sound is behind the clock).
  void Skip(qint64 Bytes);
  // Puts Bytes of silence before the sound not yet played (the sound is ahead of the clock).
  void Delay(qint64 Bytes);
  qint64 bytesAvailable() const override;
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* Data, qint64 MaxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  mutable std::mutex FMutex;
  QByteArray FData;
};

class TAudioOutput {
public:
  // The output on the default sound device, or null when there is none.
  static std::unique_ptr<TAudioOutput> Create();
  ~TAudioOutput();

  const TAudioFormat& Format() const { return FFormat; }
  // Starts the device on what is queued; the clock of the sound starts now.
  void Start();
  void Write(const QByteArray& Data);
  // Stops the device and drops what is queued.
  void Stop();
  // Moves the sound towards the video's clock (seconds since Start).
  void Follow(double ClockSeconds);

private:
  TAudioOutput() = default;
  TAudioFormat FFormat;
  QAudioFormat FDeviceFormat;
  std::unique_ptr<QAudioSink> FSink;
  TAudioBuffer FBuffer;
  bool FStarted = false;
  // Seconds of sound skipped less seconds of silence put in, since Start.
  double FCorrection = 0;
};
