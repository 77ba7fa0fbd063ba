#include "media/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "media/MediaSource.h"

TAudioSource::TAudioSource() : FPacket(av_packet_alloc()), FFrame(av_frame_alloc()) {}
TAudioSource::~TAudioSource() = default;

void TAudioSource::Open(const QString& FileName, const TAudioFormat& Format) {
  auto fail = [](int code) { throw EMCIDeviceError(TMediaSource::ErrorText(code).toStdString()); };
  FFormatOut = Format;
  TMediaSource::OpenStream(FileName, AVMEDIA_TYPE_AUDIO, 0, FFormat, FCodec, FStream);
  AVChannelLayout out;
  av_channel_layout_default(&out, Format.Channels);
  SwrContext* swr = nullptr;
  int r = swr_alloc_set_opts2(&swr, &out, Format.SampleFormat, Format.SampleRate, &FCodec->ch_layout,
                              FCodec->sample_fmt, FCodec->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&out);
  FSwr.reset(swr);
  if (r < 0 || (r = swr_init(swr)) < 0) fail(r);
  Start(0);
}

void TAudioSource::Start(double Seconds) {
  FStartSeconds = std::max(0.0, Seconds);
  AVStream* stream = FFormat->streams[FStream];
  const int64_t timestamp = static_cast<int64_t>(FStartSeconds / av_q2d(stream->time_base));
  av_seek_frame(FFormat.get(), FStream, timestamp, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(FCodec.get());
  swr_init(FSwr.get());
  FDelivered = 0;
  FDecoded = 0;
  FPending.clear();
  FDraining = false;
  FEnded = false;
}

bool TAudioSource::DecodeFrame() {
  for (;;) {
    const int r = avcodec_receive_frame(FCodec.get(), FFrame.get());
    if (r == 0) break;
    if (r != AVERROR(EAGAIN) || FDraining) return false;
    if (av_read_frame(FFormat.get(), FPacket.get()) < 0) {
      avcodec_send_packet(FCodec.get(), nullptr);
      FDraining = true;
      continue;
    }
    if (FPacket->stream_index == FStream && FPacket->size > 0)
      avcodec_send_packet(FCodec.get(), FPacket.get());
    av_packet_unref(FPacket.get());
  }
  const int rate = FFormatOut.SampleRate;
  const int bytesPerFrame = FFormatOut.BytesPerFrame();
  const int capacity = swr_get_out_samples(FSwr.get(), FFrame->nb_samples);
  QByteArray converted(static_cast<qsizetype>(std::max(0, capacity)) * bytesPerFrame, Qt::Uninitialized);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
  const int samples = swr_convert(FSwr.get(), out, capacity,
                                  const_cast<const uint8_t**>(FFrame->extended_data), FFrame->nb_samples);
  if (samples <= 0) return true;
  converted.truncate(static_cast<qsizetype>(samples) * bytesPerFrame);
  // Placed by its timestamp: what lies before the start is cut, a gap after it is silence.
  const int64_t pts = FFrame->best_effort_timestamp;
  int64_t at = FDecoded;
  if (pts != AV_NOPTS_VALUE) {
    const double seconds = pts * av_q2d(FFormat->streams[FStream]->time_base);
    at = std::llround((seconds - FStartSeconds) * rate);
  }
  if (FDecoded == 0 && at > 0) {
    FPending.append(QByteArray(static_cast<qsizetype>(at) * bytesPerFrame, '\0'));
    FDecoded = at;
  }
  const int64_t cut = std::clamp<int64_t>(FDecoded - at, 0, samples);
  FPending.append(converted.constData() + cut * bytesPerFrame, (samples - cut) * bytesPerFrame);
  FDecoded += samples - cut;
  return true;
}

QByteArray TAudioSource::ReadUntil(double Seconds) {
  const int bytesPerFrame = FFormatOut.BytesPerFrame();
  const int64_t wanted = std::llround((Seconds - FStartSeconds) * FFormatOut.SampleRate);
  while (!FEnded && FDecoded < wanted)
    if (!DecodeFrame()) FEnded = true;
  const int64_t count = std::clamp<int64_t>(wanted - FDelivered, 0, FPending.size() / bytesPerFrame);
  QByteArray result = FPending.left(count * bytesPerFrame);
  FPending.remove(0, count * bytesPerFrame);
  FDelivered += count;
  return result;
}
