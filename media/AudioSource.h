#pragma once
// The sound track of a video, decoded and converted to the sound device's format. The
// worker thread alone uses it, with a demuxer of its own so that the exact video seek is
// untouched by it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>

#include "media/FFmpegPtr.h"

struct TAudioFormat {
  int SampleRate = 44100;
  int Channels = 2;
  AVSampleFormat SampleFormat = AV_SAMPLE_FMT_S16;
  int BytesPerFrame() const { return Channels * av_get_bytes_per_sample(SampleFormat); }
  bool operator==(const TAudioFormat&) const = default;
};

class TAudioSource {
public:
  TAudioSource();
  ~TAudioSource();
  TAudioSource(const TAudioSource&) = delete;
  TAudioSource& operator=(const TAudioSource&) = delete;

  // Opens the first sound track of FileName; fails with EMCIDeviceError. Nothing past End
  // seconds (the video's end) is read.
  void Open(const QString& FileName, const TAudioFormat& Format,
            double End = std::numeric_limits<double>::infinity());
  const TAudioFormat& Format() const { return FFormatOut; }

  // The next read starts with the sound of this instant.
  void Start(double Seconds);
  // The sound from where the last read ended up to this instant (less at the end of the track).
  QByteArray ReadUntil(double Seconds);

private:
  bool DecodeFrame();
  // A resampler from the format of the frame just decoded, when it is not the one in use.
  bool FollowInputFormat();
  // The sample frames from the start to this instant, clamped to what 64 bits hold.
  int64_t SamplesTo(double Seconds) const;
  TAudioFormat FFormatOut;
  TFormatContextPtr FFormat;
  TCodecContextPtr FCodec;
  TSwrContextPtr FSwr;
  // What the resampler converts from: the layout, rate and format of the decoded frames.
  AVChannelLayout FInLayout{};
  int FInRate = 0;
  int FInFormat = -1;
  TPacketPtr FPacket;
  TFramePtr FFrame;
  int FStream = -1;
  double FStartSeconds = 0;
  double FOrigin = 0;  // the file's start, in seconds of the track's timestamps
  double FEnd = std::numeric_limits<double>::infinity();
  int64_t FDelivered = 0;  // sample frames returned since Start
  int64_t FDecoded = 0;    // sample frames placed since Start (delivered + pending)
  // Silence before the first sound after a start, made only as it is read.
  int64_t FSilence = 0;
  QByteArray FPending;
  bool FDraining = false;
  bool FEnded = false;
};
