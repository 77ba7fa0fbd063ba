/*
 * Queues sound bytes and lets the audio sink pull them through readData, while Follow corrects
 * drift by dropping or inserting bytes at the head of the queue. Create settles the sample format,
 * and data given to Write must be in that format. The queue has a lock because it is filled and
 * drained independently. Follow acts only between a successful Start and the next Stop.
 */
#include "media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Sound and picture further apart than this are brought together again.
constexpr double DriftLimit = 0.08;
}  // namespace

void TAudioBuffer::Append(const QByteArray& Data) {
  std::lock_guard lock(FMutex);
  FData.append(Data);
}

void TAudioBuffer::Clear() {
  std::lock_guard lock(FMutex);
  FData.clear();
}

void TAudioBuffer::Skip(qint64 Bytes) {
  std::lock_guard lock(FMutex);
  FData.remove(0, std::min<qint64>(Bytes, FData.size()));
}

void TAudioBuffer::Delay(qint64 Bytes) {
  std::lock_guard lock(FMutex);
  FData.prepend(QByteArray(Bytes, '\0'));
}

qint64 TAudioBuffer::bytesAvailable() const {
  std::lock_guard lock(FMutex);
  return FData.size() + QIODevice::bytesAvailable();
}

// Reports MaxSize even when less is queued: with 1000 bytes waiting and 4096 asked for, the other
// 3096 are zeros.
qint64 TAudioBuffer::readData(char* Data, qint64 MaxSize) {
  std::lock_guard lock(FMutex);
  const qint64 count = std::min<qint64>(MaxSize, FData.size());
  std::memcpy(Data, FData.constData(), count);
  FData.remove(0, count);
  std::memset(Data + count, 0, MaxSize - count);
  return MaxSize;
}

std::unique_ptr<TAudioOutput> TAudioOutput::Create() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return nullptr;
  QAudioFormat format = device.preferredFormat();
  format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
  switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
      sampleFormat = AV_SAMPLE_FMT_U8;
      break;
    case QAudioFormat::Int32:
      sampleFormat = AV_SAMPLE_FMT_S32;
      break;
    case QAudioFormat::Float:
      sampleFormat = AV_SAMPLE_FMT_FLT;
      break;
    default:
      format.setSampleFormat(QAudioFormat::Int16);
      break;
  }
  // The channel count or sample type may have been changed from the device's preference, so
  // support is checked again; a refusal also gives null.
  if (!device.isFormatSupported(format)) return nullptr;
  std::unique_ptr<TAudioOutput> output(new TAudioOutput);
  output->FDeviceFormat = format;
  output->FFormat = {format.sampleRate(), format.channelCount(), sampleFormat};
  output->FSink = std::make_unique<QAudioSink>(device, format);
  output->FBuffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  return output;
}

TAudioOutput::~TAudioOutput() {
  // FBuffer is declared after FSink and so is destroyed first; the sink must stop pulling from it
  // before that.
  if (FSink) FSink->stop();
}

void TAudioOutput::Start() {
  FSink->stop();
  FSink->start(&FBuffer);
  // The sink counts played time afresh from each start, so earlier corrections no longer apply.
  FCorrection = 0;
  FStarted = FSink->error() == QAudio::NoError;
}

void TAudioOutput::Write(const QByteArray& Data) { FBuffer.Append(Data); }

void TAudioOutput::Stop() {
  FSink->stop();
  FBuffer.Clear();
  FStarted = false;
}

void TAudioOutput::Follow(double ClockSeconds) {
  if (!FStarted) return;
  const double played = FSink->processedUSecs() / 1e6;
  const double drift = played + FCorrection - ClockSeconds;
  if (std::abs(drift) < DriftLimit) return;
  // Whole frames keep the channels aligned. At 48000 Hz, 10 s played against a clock of 10.125 s
  // is a drift of -0.125: 6000 frames are skipped, FCorrection becomes 0.125, and the next drift
  // comes out as 0.
  const qint64 frames = static_cast<qint64>(std::abs(drift) * FFormat.SampleRate);
  if (drift < 0) {
    FBuffer.Skip(frames * FFormat.BytesPerFrame());
  } else {
    FBuffer.Delay(frames * FFormat.BytesPerFrame());
  }
  FCorrection -= std::copysign(static_cast<double>(frames) / FFormat.SampleRate, drift);
}
