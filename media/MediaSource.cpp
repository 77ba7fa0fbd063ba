#include "media/MediaSource.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>

#include "core/Exceptions.h"
#include "platform/FileNames.h"
#include "media/MediaLimits.h"

namespace {
// An index this much shorter than the frame count of the header belongs to a truncated file
// (the header counts 2 or 3 frames too many with B-frames, and one per dropped frame).
bool IndexTruncated(int64_t entries, int64_t headerFrames) {
  return headerFrames > 0 && entries < headerFrames - headerFrames / 10 - 16;
}

// The memory a decoded picture holds: its buffers, which a clone shares with the decoder.
int64_t PictureBytes(const AVFrame* Frame) {
  int64_t bytes = 0;
  for (const AVBufferRef* buffer : Frame->buf)
    if (buffer != nullptr) bytes += static_cast<int64_t>(buffer->size);
  for (int i = 0; i < Frame->nb_extended_buf; ++i) bytes += static_cast<int64_t>(Frame->extended_buf[i]->size);
  return std::max<int64_t>(bytes, 1);
}

[[noreturn]] void PictureTooLarge(int64_t Width, int64_t Height) {
  throw EMCIDeviceError(QStringLiteral("The picture is too large to show (%1 x %2; at most %3 pixels)")
                            .arg(Width)
                            .arg(Height)
                            .arg(MaxPicturePixels)
                            .toStdString());
}
}  // namespace

TMediaSource::TMediaSource() : FPacket(av_packet_alloc()) {
  // FFmpeg's warnings (packed B-frames, estimated durations) are not the user's business.
  av_log_set_level(AV_LOG_ERROR);
  FCurrent.Frame.reset(av_frame_alloc());
  FPrevious.Frame.reset(av_frame_alloc());
  FScratch.reset(av_frame_alloc());
}

TMediaSource::~TMediaSource() = default;

QString TMediaSource::ErrorText(int Code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(Code, text, sizeof text) < 0) return QStringLiteral("Unknown error code");
  return QString::fromUtf8(text);
}

void TMediaSource::Fail(int Code) const { throw EMCIDeviceError(ErrorText(Code).toStdString()); }

void TMediaSource::OpenStream(const QString& FileName, AVMediaType Type, int ThreadCount, TFormatContextPtr& Format,
                              TCodecContextPtr& Codec, int& Stream) {
  auto fail = [](int code) { throw EMCIDeviceError(ErrorText(code).toStdString()); };
  // A corrupt header must not make FFmpeg allocate gigabytes before it refuses the file.
  av_max_alloc(static_cast<size_t>(MaxAllocation));
  AVFormatContext* format = nullptr;
  const QByteArray path = EncodeFileName(FileName);
  if (int r = avformat_open_input(&format, path.constData(), Demuxer(FileName), nullptr); r < 0) fail(r);
  Format.reset(format);
  if (int r = avformat_find_stream_info(format, nullptr); r < 0) fail(r);
  Stream = av_find_best_stream(format, Type, -1, -1, nullptr, 0);
  if (Stream < 0) fail(Stream);
  AVStream* stream = format->streams[Stream];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) fail(AVERROR_DECODER_NOT_FOUND);
  Codec.reset(avcodec_alloc_context3(codec));
  if (!Codec) fail(AVERROR(ENOMEM));
  if (int r = avcodec_parameters_to_context(Codec.get(), stream->codecpar); r < 0) fail(r);
  if (Type == AVMEDIA_TYPE_VIDEO) {
    // The decoder refuses any picture beyond the bound, also one a later keyframe brings.
    Codec->max_pixels = MaxPicturePixels;
    if (Codec->width > 0 && Codec->height > 0 && !PictureSizeAccepted(Codec->width, Codec->height))
      PictureTooLarge(Codec->width, Codec->height);
  }
  if (Type == AVMEDIA_TYPE_AUDIO && !SoundAccepted(Codec->sample_rate, Codec->ch_layout.nb_channels))
    throw EMCIDeviceError(QStringLiteral("The sound format is not supported (%1 Hz, %2 channels)")
                              .arg(Codec->sample_rate)
                              .arg(Codec->ch_layout.nb_channels)
                              .toStdString());
  Codec->pkt_timebase = stream->time_base;
  if (ThreadCount < 0) ThreadCount = FrameThreadsPay(stream->codecpar->codec_id) ? 0 : 1;
  if (ThreadCount > 0) Codec->thread_count = ThreadCount;
  if (int r = avcodec_open2(Codec.get(), codec, nullptr); r < 0) fail(r);
}

void TMediaSource::Open(const QString& FileName, const TScanProgress& Progress) {
  FInfo = TMediaInfo();
  FTable.Clear();
  FRecentPeak = 0;
  FInfo.FileName = FileName;
  // FFmpeg's file protocol opens a folder and then fails to read it as "invalid data"; a FIFO
  // would block the open and a device never end, so they are refused before anything opens them.
  struct stat st;
  if (::stat(EncodeFileName(FileName).constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(AVERROR(EISDIR));
    if (!S_ISREG(st.st_mode)) throw EMCIDeviceError("File access denied");
  }

  // An AVI decodes on one thread: frame threads add delay and slow its B-frame files down.
  FScanned = Demuxer(FileName) == nullptr;
  OpenStream(FileName, AVMEDIA_TYPE_VIDEO, FScanned ? -1 : 1, FFormat, FCodec, FStream);
  AVFormatContext* format = FFormat.get();
  AVStream* stream = format->streams[FStream];
  if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0) Fail(AVERROR_INVALIDDATA);

  FInfo.FrameSize = QSize(stream->codecpar->width, stream->codecpar->height);
  const AVRational rate = stream->r_frame_rate.num > 0 ? stream->r_frame_rate : av_inv_q(stream->time_base);
  FInfo.FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
  FInfo.AudioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, FStream, nullptr, 0);
  if (FInfo.AudioStream < 0) FInfo.AudioStream = -1;

  if (FScanned) {
    BuildScannedTable(Progress);
  } else {
    BuildTableFromIndex();
    if (IndexTruncated(FTable.Count(), stream->nb_frames)) BuildTableFromPackets();
  }
  FInfo.Length = FTable.Count();

  // The delay between a chunk and its picture: the first picture is frame 0.
  FInfo.DecoderDelay = 0;
  FLastFrame = -1;
  FLastImage = QImage();
  // A scanned video numbers its pictures by the table alone: nothing to measure, and its first
  // picture (through frame threads, several packets' work) waits for the first seek.
  if (FInfo.Length > 0 && !FScanned) {
    SeekToKey(0);
    if (DecodePicture()) {
      FInfo.DecoderDelay = std::clamp(FCurrent.Number, 0, 2);
      FCurrent.Number -= FInfo.DecoderDelay;
    }
  }
}

void TMediaSource::BuildTableFromIndex() {
  AVStream* stream = FFormat->streams[FStream];
  const int count = avformat_index_get_entries_count(stream);
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    FTable.Add(entry->timestamp, entry->size, (entry->flags & AVINDEX_KEYFRAME) != 0);
  }
  FTable.Finish();
}

void TMediaSource::BuildTableFromPackets() {
  FTable.Clear();
  AVPacket* packet = FPacket.get();
  while (av_read_frame(FFormat.get(), packet) >= 0) {
    if (packet->stream_index == FStream)
      FTable.Add(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, packet->size,
                 (packet->flags & AV_PKT_FLAG_KEY) != 0);
    av_packet_unref(packet);
  }
  FTable.Finish();
}

void TMediaSource::SeekToKey(int32_t Key) {
  if (FScanned) {
    SeekScanned(Key);
  } else {
    const int64_t timestamp = FTable.Count() > 0 ? FTable.Timestamp(Key) : 0;
    av_seek_frame(FFormat.get(), FStream, timestamp, AVSEEK_FLAG_BACKWARD);
  }
  avcodec_flush_buffers(FCodec.get());
  FDraining = false;
  FCurrent.Number = -1;
  FCurrent.Image = QImage();
  FPrevious.Number = -1;
  FPrevious.Image = QImage();
  FRecent.clear();
  FRecentBytes = 0;
  FRecentLeftOut = false;
  FRecentKey = Key;
}

bool TMediaSource::DecodePicture() {
  AVCodecContext* codec = FCodec.get();
  AVPacket* packet = FPacket.get();
  for (;;) {
    const int r = avcodec_receive_frame(codec, FScratch.get());
    if (r == 0) {
      if (PictureSizeAccepted(FScratch->width, FScratch->height)) break;
      // Beyond the bound: its frame keeps the picture before, like a frame coded without one.
      av_frame_unref(FScratch.get());
      continue;
    }
    if (r != AVERROR(EAGAIN) || FDraining) return false;
    const int read = av_read_frame(FFormat.get(), packet);
    if (read < 0) {
      avcodec_send_packet(codec, nullptr);
      FDraining = true;
      continue;
    }
    // An empty packet would start draining the decoder; a corrupt one is skipped.
    if (packet->stream_index == FStream && packet->size > 0 && (!FScanned || Admit(packet)))
      avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
  }
  const int64_t timestamp = FScratch->best_effort_timestamp;
  int32_t number = FScanned                      ? ScannedNumber(FScratch.get())
                   : timestamp == AV_NOPTS_VALUE ? FCurrent.Number + 1
                                                 : FTable.FrameOfTimestamp(timestamp) - FInfo.DecoderDelay;
  if (FCurrent.Number >= 0) number = std::max(number, FCurrent.Number + 1);
  std::swap(FPrevious, FCurrent);
  std::swap(FCurrent.Frame, FScratch);
  FCurrent.Number = number;
  FCurrent.Image = QImage();
  if (FRecentBudget > 0 && number < FRecentFrom) {
    // Pictures before the keyframe's own do not belong to its interval.
    if (number >= FRecentKey) FRecentLeftOut = true;
  } else if (FRecentBudget > 0) {
    TFramePtr& recent = FRecent[number];
    if (recent) FRecentBytes -= PictureBytes(recent.get());
    recent.reset(av_frame_clone(FCurrent.Frame.get()));
    if (recent) {
      FRecentBytes += PictureBytes(recent.get());
      FRecentPeak = std::max<int64_t>(FRecentPeak, static_cast<int64_t>(FRecent.size()));
    } else {
      FRecent.erase(number);
    }
    while (FRecentBytes > FRecentBudget && !FRecent.empty()) DropOldestRecent();
  }
  return true;
}

QImage& TMediaSource::ImageOf(TPicture& Picture) {
  if (Picture.Image.isNull()) Picture.Image = FConverter.Convert(Picture.Frame.get());
  return Picture.Image;
}

void TMediaSource::SetRecentBudget(int64_t Bytes) {
  FRecentBudget = std::max<int64_t>(0, Bytes);
  while (FRecentBytes > FRecentBudget && !FRecent.empty()) DropOldestRecent();
}

void TMediaSource::DropOldestRecent() {
  FRecentBytes -= PictureBytes(FRecent.begin()->second.get());
  FRecent.erase(FRecent.begin());
}

const AVFrame* TMediaSource::Recent(int32_t f) const {
  if (FRecent.empty() || f < FRecent.begin()->first || f > FCurrent.Number) return nullptr;
  auto it = FRecent.upper_bound(f);
  return std::prev(it)->second.get();
}

int32_t TMediaSource::RecentFromOf(int32_t f, int32_t RecentFrom) const {
  return static_cast<int32_t>(std::min<int64_t>(RecentFrom, int64_t{f} - FRecentPeak));
}

QImage TMediaSource::Seek(int32_t f, int32_t KeepFrom, const TPictureSink& Sink, const TCancelled& Cancelled,
                          int32_t RecentFrom) {
  if (!FFormat || f < 0 || f >= FInfo.Length) return {};
  struct TRecentFromReset {
    int32_t& From;
    ~TRecentFromReset() { From = INT32_MIN; }
  } reset{FRecentFrom};
  int32_t key = FTable.KeyAtOrBefore(f);
  // Decoding on from the picture in hand is no more work than seeking when no keyframe lies
  // between it and f.
  const bool onward = FCurrent.Number >= 0 && f >= FCurrent.Number && key <= FCurrent.Number + 1;
  const bool standing = FPrevious.Number >= 0 && FPrevious.Number <= f && f < FCurrent.Number;
  if (!onward && !standing) {
    if (const AVFrame* recent = Recent(f)) {
      FLastFrame = f;
      FLastImage = FConverter.Convert(recent);
      return FLastImage;
    }
    SeekToKey(key);
    FRecentFrom = RecentFromOf(f, RecentFrom);
  }
  for (;;) {
    while (FCurrent.Number < f) {
      if (Cancelled && Cancelled()) return {};
      const int32_t before = FCurrent.Number;
      if (!DecodePicture()) break;
      // The frames up to this picture that were coded without one show the picture before.
      if (Sink && before >= 0) {
        for (int32_t j = std::max(KeepFrom, before + 1); j < std::min(FCurrent.Number, f); ++j)
          Sink(j, ImageOf(FPrevious));
      }
      if (Sink && FCurrent.Number < f && FCurrent.Number >= KeepFrom)
        Sink(FCurrent.Number, ImageOf(FCurrent));
    }
    TPicture* picture = nullptr;
    if (FCurrent.Number >= 0 && FCurrent.Number <= f)
      picture = &FCurrent;  // f itself, or past the last picture of the file
    else if (FPrevious.Number >= 0 && FPrevious.Number <= f)
      picture = &FPrevious;  // f was coded without a picture
    else if ((FCurrent.Number > f || FCurrent.Number < 0) && key > 0) {
      // The first picture after the keyframe is already past f, or none decodes from it on
      // (pictures refused as too large): f shows the pictures before it.
      key = FTable.KeyBefore(key);
      SeekToKey(key);
      FRecentFrom = RecentFromOf(f, RecentFrom);
      continue;
    } else if (FCurrent.Number > f) {
      picture = &FCurrent;
    }
    if (picture == nullptr) return {};
    FLastFrame = f;
    FLastImage = ImageOf(*picture);
    return FLastImage;
  }
}

bool TMediaSource::KeepRecent(int32_t f, const TCancelled& Cancelled) {
  if (!FFormat || f < 0 || f >= FInfo.Length || !FRecentLeftOut) return true;
  // Cancelled before it starts, it leaves the recent pictures it would replace.
  if (Cancelled && Cancelled()) return false;
  SeekToKey(FTable.KeyAtOrBefore(f));
  while (FCurrent.Number < f) {
    if (Cancelled && Cancelled()) {
      // The pictures up to f are still missing.
      FRecentLeftOut = true;
      return false;
    }
    if (!DecodePicture()) break;
  }
  return true;
}

bool TMediaSource::Next(int32_t& Frame, QImage& Picture) {
  const int32_t next = FLastFrame + 1;
  QImage image = Seek(next);
  if (image.isNull()) return false;
  Frame = next;
  Picture = image;
  return true;
}

int TMediaSource::DecodeFromKeyframe(int32_t f) {
  if (!FFormat || f < 0 || f >= FInfo.Length) return 0;
  SeekToKey(FTable.KeyAtOrBefore(f));
  int pictures = 0;
  while (FCurrent.Number < f && DecodePicture()) ++pictures;
  FLastFrame = -1;
  FLastImage = QImage();
  return pictures;
}
