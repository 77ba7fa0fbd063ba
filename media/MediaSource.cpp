#include "media/MediaSource.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <thread>

#include "core/Exceptions.h"
#include "media/FrameTableCache.h"
#include "media/MediaLimits.h"
#include "media/OneStream.h"
#include "media/PictureTypes.h"
#include "platform/FileNames.h"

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
  OpenDecoder(format->streams[Stream], ThreadCount, Codec);
}

int TMediaSource::DecodeThreads() {
  // Beyond 16 frame threads each adds a picture of delay and memory and no speed.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

void TMediaSource::OpenDecoder(const AVStream* Stream, int ThreadCount, TCodecContextPtr& Codec) {
  auto fail = [](int code) { throw EMCIDeviceError(ErrorText(code).toStdString()); };
  const AVMediaType type = Stream->codecpar->codec_type;
  const AVCodec* codec = avcodec_find_decoder(Stream->codecpar->codec_id);
  if (codec == nullptr) fail(AVERROR_DECODER_NOT_FOUND);
  Codec.reset(avcodec_alloc_context3(codec));
  if (!Codec) fail(AVERROR(ENOMEM));
  if (int r = avcodec_parameters_to_context(Codec.get(), Stream->codecpar); r < 0) fail(r);
  if (type == AVMEDIA_TYPE_VIDEO) {
    // The decoder refuses any picture beyond the bound, also one a later keyframe brings.
    Codec->max_pixels = MaxPicturePixels;
    if (Codec->width > 0 && Codec->height > 0 && !PictureSizeAccepted(Codec->width, Codec->height))
      PictureTooLarge(Codec->width, Codec->height);
  }
  if (type == AVMEDIA_TYPE_AUDIO && !SoundAccepted(Codec->sample_rate, Codec->ch_layout.nb_channels))
    throw EMCIDeviceError(QStringLiteral("The sound format is not supported (%1 Hz, %2 channels)")
                              .arg(Codec->sample_rate)
                              .arg(Codec->ch_layout.nb_channels)
                              .toStdString());
  Codec->pkt_timebase = Stream->time_base;
  if (ThreadCount < 0) ThreadCount = FrameThreadsPay(Stream->codecpar->codec_id) ? DecodeThreads() : 1;
  if (ThreadCount > 0) Codec->thread_count = ThreadCount;
  Codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (int r = avcodec_open2(Codec.get(), codec, nullptr); r < 0) fail(r);
}

void TMediaSource::Open(const QString& FileName, const TScanProgress& Progress) {
  FInfo = TMediaInfo();
  FTable.Clear();
  FChunkTypesRead = false;
  FFirstPicture.clear();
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
  FThreadCount = FScanned ? -1 : 1;
  OpenStream(FileName, AVMEDIA_TYPE_VIDEO, FThreadCount, FFormat, FCodec, FStream);
  FDecoderUsed = false;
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
  TPictureTypeParser parser(FFormat->streams[FStream]->codecpar);
  std::vector<char> types;
  while (av_read_frame(FFormat.get(), packet) >= 0) {
    if (packet->stream_index == FStream && packet->size > 0) {
      FTable.Add(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, packet->size,
                 (packet->flags & AV_PKT_FLAG_KEY) != 0);
      types.push_back(parser.TypeOf(packet));
    }
    av_packet_unref(packet);
  }
  FTable.SetChunkTypes(std::move(types));
  FChunkTypesRead = true;
  FTable.Finish();
}

std::vector<TVideoFrame> TMediaSource::VideoFrames() {
  if (!FScanned && !FChunkTypesRead) ReadChunkTypes();
  return FTable.VideoFrames();
}

void TMediaSource::ReadChunkTypes() {
  // An AVI's table comes from its index, which tells no picture types: they come from the
  // cache, else its video chunks are read once, by a demuxer of their own, so that the
  // decoder's place in the file is kept, and the types are kept for the next open.
  FChunkTypesRead = true;
  std::vector<char> cached;
  if (FrameTableCache::LoadChunkTypes(FInfo.FileName, FTable.ChunkCount(), cached)) {
    FTable.SetChunkTypes(std::move(cached));
    return;
  }
  const TFormatContextPtr format = OpenOneStream(FInfo.FileName, Demuxer(FInfo.FileName), FStream);
  if (!format) return;
  AVFormatContext* raw = format.get();
  TPictureTypeParser parser(raw->streams[FStream]->codecpar);
  TPacketPtr packet(av_packet_alloc());
  std::vector<char> types;
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (packet->stream_index == FStream && packet->size > 0) types.push_back(parser.TypeOf(packet.get()));
    av_packet_unref(packet.get());
  }
  FTable.SetChunkTypes(std::move(types));
  FrameTableCache::SaveChunkTypes(FInfo.FileName, FTable.ChunkTypes());
}

std::vector<TVideoFrame> TMediaSource::ReadVideoFrames(const QString& FileName, const TScanProgress& Progress) {
  TMediaSource source;
  source.Open(FileName, Progress);
  return source.VideoFrames();
}

void TMediaSource::SeekToKey(int32_t Key) {
  if (FScanned) {
    SeekScanned(Key);
  } else {
    const int64_t timestamp = FTable.Count() > 0 ? FTable.Timestamp(Key) : 0;
    av_seek_frame(FFormat.get(), FStream, timestamp, AVSEEK_FLAG_BACKWARD);
  }
  FreshDecoder();
  FCodec->skip_frame = AVDISCARD_DEFAULT;
  FSkipFloor = INT32_MIN;
  FSkipping = false;
  FSkipSent = false;
  FRefilling = false;
  FDraining = false;
  FCurrent.Number = -1;
  FCurrent.Image = QImage();
  FPrevious.Number = -1;
  FPrevious.Image = QImage();
  FRecent.clear();
  FRefusals.clear();
  FRecentBytes = 0;
  FRecentLeftOut = false;
  // The parser keeps what it read (parameter sets): a refused picture's size must not depend on
  // what was refused before this seek.
  FSizeParser.reset();
  FRecentKey = Key;
}

int32_t TMediaSource::NumberOf(const AVFrame* Frame) {
  const int64_t timestamp = Frame->best_effort_timestamp;
  return FScanned                      ? ScannedNumber(Frame)
         : timestamp == AV_NOPTS_VALUE ? FCurrent.Number + 1
                                       : FTable.FrameOfTimestamp(timestamp) - FInfo.DecoderDelay;
}

void TMediaSource::FreshDecoder() {
  // A flush leaves state behind (parameter sets, error concealment references), so on a damaged
  // stream the picture of a seek would depend on what was decoded before it: every seek starts
  // on a decoder as new as the first.
  if (!FDecoderUsed) return;
  OpenDecoder(FFormat->streams[FStream], FThreadCount, FCodec);
  FDecoderUsed = false;
}

bool TMediaSource::DecodePicture() {
  AVCodecContext* codec = FCodec.get();
  AVPacket* packet = FPacket.get();
  for (;;) {
    const int r = avcodec_receive_frame(codec, FScratch.get());
    if (r == 0) {
      if (PictureSizeAccepted(FScratch->width, FScratch->height)) break;
      // Beyond the bound: its frames fail rather than show the picture before.
      NoteTooLarge(NumberOf(FScratch.get()), FScratch->width, FScratch->height);
      av_frame_unref(FScratch.get());
      continue;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      // A picture that failed in a decoder thread: its error comes out in its place, and the
      // pictures after it still follow (ending the decode here would leave them to whichever
      // seek comes next).
      NoteRefusal(r, nullptr);
      continue;
    }
    if (FDraining) return false;
    const int read = av_read_frame(FFormat.get(), packet);
    if (read < 0 && RecountFromStart()) continue;
    if (read < 0) {
      // A drained decoder takes no more packets: the next seek needs a fresh one.
      FDecoderUsed = true;
      avcodec_send_packet(codec, nullptr);
      FDraining = true;
      continue;
    }
    // An empty packet would start draining the decoder; a corrupt one is skipped.
    if (packet->stream_index == FStream && packet->size > 0 && (!FScanned || Admit(packet))) {
      if (FScanned) NoteSent(packet);
      FDecoderUsed = true;
      if (const int sent = avcodec_send_packet(codec, packet); sent < 0) NoteRefusal(sent, packet);
    }
    av_packet_unref(packet);
  }
  int32_t number = NumberOf(FScratch.get());
  if (FCurrent.Number >= 0) number = std::max(number, FCurrent.Number + 1);
  // Discarded pictures may have come first: a first picture after the keyframe is then unknown.
  if (FCurrent.Number < 0 && FPrevious.Number < 0 && (!FSkipSent || number <= FRecentKey))
    FFirstPicture[FRecentKey] = number;
  std::swap(FPrevious, FCurrent);
  std::swap(FCurrent.Frame, FScratch);
  FCurrent.Number = number;
  FCurrent.Image = QImage();
  if (FRecentBudget > 0 && (number < FRecentFrom || MaybeSkipped(number))) {
    // Pictures before the keyframe's own do not belong to its interval. Those among discarded
    // ones would leave gaps in the run (the budget had no room for them).
    if (number >= FRecentKey && number < FRecentFrom) FRecentLeftOut = true;
  } else if (FRecentBudget > 0) {
    TFramePtr& recent = FRecent[number];
    if (recent) FRecentBytes -= PictureBytes(recent.get());
    recent.reset(av_frame_clone(FCurrent.Frame.get()));
    if (recent) {
      FPictureBytes = PictureBytes(recent.get());
      FRecentBytes += FPictureBytes;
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

int32_t TMediaSource::StartKey(int32_t f) const {
  int32_t key = FTable.KeyAtOrBefore(f);
  for (auto it = FFirstPicture.find(key); key > 0 && it != FFirstPicture.end() && it->second > f;
       it = FFirstPicture.find(key))
    key = FTable.KeyBefore(key);
  return key;
}

const AVFrame* TMediaSource::Recent(int32_t f) const {
  if (FRecent.empty() || f < FRecent.begin()->first || f > FCurrent.Number) return nullptr;
  if (StartKey(f) != FRecentKey) return nullptr;
  const auto next = FRecent.upper_bound(f);
  const auto it = std::prev(next);
  if (it->first < f && Refused(it->first, next == FRecent.end() ? FCurrent.Number + 1 : next->first))
    return nullptr;
  return it->second.get();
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
  int32_t key = StartKey(f);
  // The pictures in hand are f's as a seek would decode them only when their decode started
  // on f's keyframe: on a damaged stream, one decoded on across a keyframe may differ.
  const bool sameRun = key == FRecentKey;
  // A decode still discarding pictures towards an earlier target may discard f's.
  const bool onward =
      sameRun && (!FSkipping || f >= FSkipFloor) && FCurrent.Number >= 0 && f >= FCurrent.Number;
  const bool standing = sameRun && FPrevious.Number >= 0 && FPrevious.Number <= f && f < FCurrent.Number &&
                        !MaybeSkipped(FPrevious.Number + 1);
  if (!onward && !standing) {
    if (const AVFrame* recent = Recent(f)) {
      FLastFrame = f;
      FLastImage = FConverter.Convert(recent);
      return FLastImage;
    }
    StartDecode(key, f, KeepFrom, RecentFrom, true);
  } else if (onward) {
    GoOnTowards(f, KeepFrom, RecentFrom);
  }
  for (;;) {
    while (FCurrent.Number < f) {
      if (Cancelled && Cancelled()) return {};
      const int32_t before = FCurrent.Number;
      if (!DecodePicture()) break;
      // The frames up to this picture that were coded without one show the picture before.
      // Only the pictures of this decode's own keyframe interval are those a seek to them gives.
      if (Sink && before >= 0 && !Refused(before, FCurrent.Number) && !MaybeSkipped(before + 1)) {
        for (int32_t j = std::max(KeepFrom, before + 1); j < std::min(FCurrent.Number, f); ++j)
          if (StartKey(j) == FRecentKey) Sink(j, ImageOf(FPrevious));
      }
      if (Sink && FCurrent.Number < f && FCurrent.Number >= KeepFrom && StartKey(FCurrent.Number) == FRecentKey)
        Sink(FCurrent.Number, ImageOf(FCurrent));
    }
    // When f has no picture of its own, the one standing for it may be among the discarded ones.
    const int32_t standIn = FCurrent.Number <= f    ? FCurrent.Number
                            : FPrevious.Number <= f ? FPrevious.Number
                                                    : -1;
    if (standIn != f && MaybeSkipped(standIn + 1)) {
      StartDecode(key, f, KeepFrom, RecentFrom, false);
      continue;
    }
    TPicture* picture = nullptr;
    if (FCurrent.Number >= 0 && FCurrent.Number <= f)
      picture = &FCurrent;  // f itself, or past the last picture of the file
    else if (FPrevious.Number >= 0 && FPrevious.Number <= f)
      picture = &FPrevious;  // f was coded without a picture
    else if ((FCurrent.Number > f || (FCurrent.Number < 0 && FRefusals.empty())) && key > 0) {
      // The first picture after the keyframe is already past f, or none decodes from it on
      // without the decoder refusing anything: f shows the pictures before it.
      key = FTable.KeyBefore(key);
      StartDecode(key, f, KeepFrom, RecentFrom, true);
      continue;
    } else if (FCurrent.Number > f) {
      picture = &FCurrent;
    }
    if (picture == nullptr || picture->Number > f)
      FailIfRefused(INT32_MIN, picture != nullptr ? picture->Number : INT32_MAX, f);
    else if (picture->Number < f)
      FailIfRefused(picture->Number, picture == &FPrevious ? FCurrent.Number : INT32_MAX, f);
    if (picture == nullptr) return {};
    FLastFrame = f;
    FLastImage = ImageOf(*picture);
    return FLastImage;
  }
}

void TMediaSource::StartDecode(int32_t Key, int32_t f, int32_t KeepFrom, int32_t RecentFrom, bool Skip) {
  SeekToKey(Key);
  FRecentFrom = RecentFromOf(f, RecentFrom);
  if (Skip) SkipBefore(SkipFloorOf(f, KeepFrom));
}

void TMediaSource::GoOnTowards(int32_t f, int32_t KeepFrom, int32_t RecentFrom) {
  // A decode going on far ahead keeps, and decodes whole, what a decode from the keyframe would.
  const int32_t next = FCurrent.Number + 1;
  const int32_t from = RecentFromOf(f, RecentFrom);
  const bool leaveOut = FRecentBudget > 0 && from > next;
  if (leaveOut) FRecentFrom = from;
  const int32_t floor = SkipFloorOf(f, KeepFrom);
  if (!leaveOut && floor <= next) return;
  // The recent pictures stay one unbroken run; the ones left out are kept later (KeepRecent).
  if (FRecentBudget > 0) {
    FRecent.clear();
    FRecentBytes = 0;
    FRefilling = false;
    FRecentLeftOut = FRecentLeftOut || leaveOut;
  }
  // The last packet sent may reach the decoder with the next one: it must be one to discard.
  if (floor > next && FSentFrame < floor) SkipBefore(std::max(floor, FSkipping ? FSkipFloor : INT32_MIN));
}

int32_t TMediaSource::SkipFloorOf(int32_t f, int32_t KeepFrom) const {
  const int32_t floor = std::min(f, KeepFrom);
  if (FRecentBudget <= 0) return floor;
  if (FRecentFrom != INT32_MIN) return std::min(floor, FRecentFrom);
  // Every picture is kept among the recent ones as far as the budget has room: those before
  // the room would go again.
  if (FPictureBytes <= 0) return INT32_MIN;
  const int64_t room = int64_t{f} - FRecentBudget / FPictureBytes - 1;
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(floor, room)));
}

void TMediaSource::SkipBefore(int32_t Floor) {
  // H.264 and HEVC mark the pictures no other refers to (nal_ref_idc 0, sub-layer non-reference
  // NAL units); their decoders skip them whole.
  const AVCodecID codec = FFormat->streams[FStream]->codecpar->codec_id;
  if (!FScanned || Floor == INT32_MIN || (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC)) return;
  FSkipFloor = Floor;
  FSkipping = true;
  FCodec->skip_frame = AVDISCARD_NONREF;
}

void TMediaSource::NoteSent(const AVPacket* Packet) {
  // Packets are stamped in decode order; the first of a frame from the floor on ends the
  // discarding for good, so that every picture from there on, and every picture decoded after
  // it, is whole (a frame decoder takes the setting with each packet).
  const int64_t stamp = Packet->pts;
  FSentFrame = stamp >= 0 && stamp < static_cast<int64_t>(FTable.Packets().size())
                   ? FTable.FrameOfDecodeIndex(static_cast<int32_t>(stamp))
                   : INT32_MAX;
  if (!FSkipping) return;
  if (FSentFrame >= FSkipFloor) {
    FCodec->skip_frame = AVDISCARD_DEFAULT;
    FSkipping = false;
    return;
  }
  FSkipSent = true;
}

void TMediaSource::NoteTooLarge(int32_t Frame, int64_t Width, int64_t Height) {
  FRefusals.emplace(Frame,
                    QStringLiteral("Frame %3: the picture is too large to show (%1\u00d7%2)").arg(Width).arg(Height));
}

void TMediaSource::NoteRefusal(int Code, const AVPacket* Packet) {
  // The frame of the refused packet: by its stamp (scanned videos), by its chunk otherwise; a
  // picture that failed without its packet (a decoder thread's) stands for the next frame.
  int32_t frame = FCurrent.Number + 1;
  if (Packet != nullptr && FScanned && Packet->pts >= 0 &&
      Packet->pts < static_cast<int64_t>(FTable.Packets().size()))
    frame = FTable.FrameOfDecodeIndex(static_cast<int32_t>(Packet->pts));
  else if (Packet != nullptr && !FScanned && Packet->dts != AV_NOPTS_VALUE)
    frame = FTable.FrameOfTimestamp(Packet->dts) - FInfo.DecoderDelay;
  // A decoder refusing a picture size says so in its log alone and forgets the size: the
  // packet's own header tells it.
  if (Packet != nullptr && Code == AVERROR(EINVAL) && FCodec->width == 0) {
    if (!FSizeParser) {
      FSizeParser.reset(av_parser_init(FFormat->streams[FStream]->codecpar->codec_id));
      FSizeCodec.reset(avcodec_alloc_context3(nullptr));
    }
    if (FSizeParser && FSizeCodec) {
      FSizeParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
      uint8_t* data = nullptr;
      int size = 0;
      av_parser_parse2(FSizeParser.get(), FSizeCodec.get(), &data, &size, Packet->data, Packet->size,
                       AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      const int width = std::max(FSizeParser->width, FSizeCodec->width);
      const int height = std::max(FSizeParser->height, FSizeCodec->height);
      if (width > 0 && height > 0 && !PictureSizeAccepted(width, height)) return NoteTooLarge(frame, width, height);
    }
  }
  FRefusals.emplace(frame, QStringLiteral("Frame %2 could not be decoded (%1)").arg(ErrorText(Code)));
}

bool TMediaSource::Refused(int32_t From, int32_t To) const {
  const auto it = FRefusals.lower_bound(From);
  return it != FRefusals.end() && it->first < To;
}

void TMediaSource::FailIfRefused(int32_t From, int32_t To, int32_t f) const {
  // The picture of a refused frame may come out of the decoder's reordering a frame early or
  // late: any refusal from the standing picture on up to the next one fails the frames between.
  if (Refused(From, To)) throw EMCIDeviceError(FRefusals.lower_bound(From)->second.arg(f).toStdString());
}

bool TMediaSource::KeepRecent(int32_t f, const TCancelled& Cancelled) {
  if (!FFormat || f < 0 || f >= FInfo.Length || !FRecentLeftOut) return true;
  // Cancelled before it starts, it leaves the recent pictures it would replace.
  if (Cancelled && Cancelled()) return false;
  // A decode for this cancelled before goes on where it stopped: a key held at 25 Hz cancels
  // it every step.
  const int32_t key = FTable.KeyAtOrBefore(f);
  if (!FRefilling || FRecentKey != key) {
    SeekToKey(key);
    FRefilling = true;
  }
  FRecentLeftOut = false;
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
