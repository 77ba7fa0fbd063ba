/*
 * Turns one audio stream of a file into bytes in the caller's format, pulled on demand. Open sets
 * up demuxer, decoder and resampler, Start seeks and resets the counters, and ReadUntil calls
 * DecodeFrame until enough sound is placed. Positions are output sample frames counted from
 * FStartSeconds, and FDecoded equals FDelivered plus FSilence plus the frames in FPending. Open
 * has to come first, because the other calls use its contexts.
 */
#include "media/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "media/MediaLimits.h"
#include "media/MediaSource.h"

TAudioSource::TAudioSource() : FPacket(av_packet_alloc()), FFrame(av_frame_alloc()) {}
TAudioSource::~TAudioSource() { av_channel_layout_uninit(&FInLayout); }

void TAudioSource::Open(const QString& FileName, const TAudioFormat& Format, double End) {
  FFormatOut = Format;
  FEnd = End;
  TMediaSource::OpenStream(FileName, AVMEDIA_TYPE_AUDIO, 0, FFormat, FCodec, FStream);
  // Instants count from the start of the file (a transport stream's clock starts at 1.4 s).
  FOrigin = FFormat->start_time != AV_NOPTS_VALUE ? FFormat->start_time / double(AV_TIME_BASE) : 0.0;
  // FollowInputFormat reads its input format from FFrame, so the codec's parameters are put there
  // before a frame exists. Sound that cannot be converted thus fails in Open instead of at the
  // first read.
  FFrame->sample_rate = FCodec->sample_rate;
  FFrame->format = FCodec->sample_fmt;
  if (av_channel_layout_copy(&FFrame->ch_layout, &FCodec->ch_layout) < 0 || !FollowInputFormat())
    throw EMCIDeviceError(TMediaSource::ErrorText(AVERROR(EINVAL)).toStdString());
  av_frame_unref(FFrame.get());
  Start(0);
}

// Keeps the resampler while the frame matches FInLayout, FInRate and FInFormat, otherwise builds
// another. On failure FSwr stays null and false is returned, which ends the track through
// DecodeFrame.
bool TAudioSource::FollowInputFormat() {
  AVFrame* frame = FFrame.get();
  if (FSwr && av_channel_layout_compare(&frame->ch_layout, &FInLayout) == 0 && frame->sample_rate == FInRate &&
      frame->format == FInFormat)
    return true;
  FSwr.reset();
  av_channel_layout_uninit(&FInLayout);
  if (!SoundAccepted(frame->sample_rate, frame->ch_layout.nb_channels)) return false;
  AVChannelLayout out;
  av_channel_layout_default(&out, FFormatOut.Channels);
  SwrContext* swr = nullptr;
  const int r = swr_alloc_set_opts2(&swr, &out, FFormatOut.SampleFormat, FFormatOut.SampleRate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&out);
  // Ownership is taken before the result is checked, so the failure path below frees the context
  // too.
  FSwr.reset(swr);
  if (r < 0 || swr_init(swr) < 0 || av_channel_layout_copy(&FInLayout, &frame->ch_layout) < 0) {
    FSwr.reset();
    return false;
  }
  FInRate = frame->sample_rate;
  FInFormat = frame->format;
  return true;
}

// With a start at 2.0 s and 44100 Hz, 2.5 s gives 22050; an instant before the start is negative.
int64_t TAudioSource::SamplesTo(double Seconds) const {
  const double samples = (Seconds - FStartSeconds) * FFormatOut.SampleRate;
  constexpr double bound = 1e15;
  // The negated test also catches NaN. An infinite FEnd becomes 1e15, which keeps llround within
  // 64 bits.
  if (!(samples > -bound)) return static_cast<int64_t>(-bound);
  return std::llround(std::min(samples, bound));
}

void TAudioSource::Start(double Seconds) {
  FStartSeconds = std::max(0.0, Seconds);
  AVStream* stream = FFormat->streams[FStream];
  // The stream counts from FOrigin: with a time base of 1/90000, an origin of 1.4 s and a start at
  // 2 s, the target is tick 306000.
  const double ticks = (FStartSeconds + FOrigin) / av_q2d(stream->time_base);
  const int64_t timestamp = ticks < 9e18 ? static_cast<int64_t>(ticks) : 0;
  av_seek_frame(FFormat.get(), FStream, timestamp, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(FCodec.get());
  // Initialising again drops samples the resampler still holds from the old position.
  if (FSwr) swr_init(FSwr.get());
  FDelivered = 0;
  FDecoded = 0;
  FSilence = 0;
  FPending.clear();
  FDraining = false;
  FEnded = false;
}

// Places the sound of one decoded frame in FPending. True may still mean that nothing was added;
// false makes ReadUntil end the track until the next Start.
bool TAudioSource::DecodeFrame() {
  for (;;) {
    const int r = avcodec_receive_frame(FCodec.get(), FFrame.get());
    if (r == 0) break;
    if (r != AVERROR(EAGAIN) || FDraining) return false;
    if (av_read_frame(FFormat.get(), FPacket.get()) < 0) {
      // A null packet makes the decoder give out the frames it still holds. FDraining then turns
      // the next failure to receive one into the end.
      avcodec_send_packet(FCodec.get(), nullptr);
      FDraining = true;
      continue;
    }
    if (FPacket->stream_index == FStream && FPacket->size > 0)
      avcodec_send_packet(FCodec.get(), FPacket.get());
    av_packet_unref(FPacket.get());
  }
  // The track may change its layout, rate or format at any frame (a stereo track turning mono).
  if (!FollowInputFormat()) return false;
  const int rate = FFormatOut.SampleRate;
  const int bytesPerFrame = FFormatOut.BytesPerFrame();
  const int capacity = swr_get_out_samples(FSwr.get(), FFrame->nb_samples);
  if (capacity > int64_t(MaxFrameSeconds) * rate) return false;
  QByteArray converted(static_cast<qsizetype>(std::max(0, capacity)) * bytesPerFrame, Qt::Uninitialized);
  // Only one plane is passed, so the output format must be an interleaved one.
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
  const int samples = swr_convert(FSwr.get(), out, capacity,
                                  const_cast<const uint8_t**>(FFrame->extended_data), FFrame->nb_samples);
  if (samples <= 0) return true;
  // Placed by its timestamp: what lies before the start is cut, a gap after it is silence.
  const int64_t pts = FFrame->best_effort_timestamp;
  int64_t at = FDecoded;
  if (pts != AV_NOPTS_VALUE) at = SamplesTo(pts * av_q2d(FFormat->streams[FStream]->time_base) - FOrigin);
  // Sound that starts past the end of the video is never played.
  if (at >= SamplesTo(FEnd)) return false;
  if (FDecoded == 0 && at > 0) {
    FSilence = at;
    FDecoded = at;
  }
  // If nothing is placed yet and a frame of 1024 samples starts at -300, 300 are cut and 724 kept.
  // A frame wholly before the start is cut to nothing.
  const int64_t cut = std::clamp<int64_t>(FDecoded - at, 0, samples);
  FPending.append(converted.constData() + cut * bytesPerFrame, (samples - cut) * bytesPerFrame);
  FDecoded += samples - cut;
  return true;
}

QByteArray TAudioSource::ReadUntil(double Seconds) {
  const int bytesPerFrame = FFormatOut.BytesPerFrame();
  const int64_t wanted = SamplesTo(std::min(Seconds, FEnd));
  while (!FEnded && FDecoded < wanted)
    if (!DecodeFrame()) FEnded = true;
  // With 1000 delivered, 500 silent, 300 pending and 1600 wanted, count is 600: 500 of silence,
  // then 100 of sound. An instant already passed gives an empty result.
  const int64_t count = std::clamp<int64_t>(wanted - FDelivered, 0, FSilence + FPending.size() / bytesPerFrame);
  const int64_t silent = std::min(count, FSilence);
  const int64_t sound = count - silent;
  QByteArray result(static_cast<qsizetype>(silent * bytesPerFrame), '\0');
  result.append(FPending.constData(), static_cast<qsizetype>(sound * bytesPerFrame));
  FPending.remove(0, static_cast<qsizetype>(sound * bytesPerFrame));
  FSilence -= silent;
  FDelivered += count;
  return result;
}
