// Videos other than AVIs: a frame table from one scan of the packets (or from the cache of
// scanned tables), and exact seeks by that table. A seek starts the decoder on the very packet
// of the keyframe, found by its byte position (or its timestamp) among the packets read after
// the demuxer's seek, and stamps every packet it admits with its position in decode order; a
// picture is numbered by the stamp the decoder hands back with it, never by a timestamp
// estimate. Where timestamps cannot order the frames, the scan learns their order from a decode
// of the whole stream (see PictureOrder.h).

#include "media/FrameTableCache.h"
#include "media/MediaSource.h"
#include "media/OneStream.h"
#include "media/PictureOrder.h"
#include "media/PictureTypes.h"

namespace {
// The scan reports its progress every this many packets.
constexpr int ProgressEvery = 512;

// The timestamps a cached table of the stream may hold: its duration (an hour at least) before
// its start and twice after it, so that a file whose header understates its length is still
// believed; without a duration only what no arithmetic on a timestamp can overflow.
FrameTableCache::TTimestampRange TimestampRange(const AVFormatContext* Format, const AVStream* Stream) {
  FrameTableCache::TTimestampRange range;
  int64_t duration = Stream->duration;
  if (duration == AV_NOPTS_VALUE && Format->duration != AV_NOPTS_VALUE)
    duration = av_rescale_q(Format->duration, AV_TIME_BASE_Q, Stream->time_base);
  if (duration == AV_NOPTS_VALUE || duration < 0 || duration > (int64_t{1} << 52)) return range;
  const int64_t hour = av_rescale_q(3600, AVRational{1, 1}, Stream->time_base);
  const int64_t span = std::clamp<int64_t>(std::max(duration, hour), 0, int64_t{1} << 52);
  const int64_t start = Stream->start_time == AV_NOPTS_VALUE
                            ? 0
                            : std::clamp<int64_t>(Stream->start_time, -(int64_t{1} << 52), int64_t{1} << 52);
  range.First = start - span;
  range.Last = start + 2 * span;
  return range;
}
}  // namespace

const AVInputFormat* TMediaSource::Demuxer(const QString& FileName) {
  return FileName.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive) ? av_find_input_format("avi")
                                                                       : nullptr;
}

bool TMediaSource::FrameThreadsPay(AVCodecID Codec) {
  return Codec == AV_CODEC_ID_H264 || Codec == AV_CODEC_ID_HEVC || Codec == AV_CODEC_ID_VP9 ||
         Codec == AV_CODEC_ID_AV1;
}

void TMediaSource::BuildScannedTable(const TScanProgress& Progress) {
  AVFormatContext* format = FFormat.get();
  // Only the video's packets are wanted here; the sound has a demuxer of its own.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != FStream) format->streams[i]->discard = AVDISCARD_ALL;
  if (!FrameTableCache::Load(FInfo.FileName, FTable, TimestampRange(format, format->streams[FStream]))) {
    ScanPackets(Progress);
    FrameTableCache::Save(FInfo.FileName, FTable);
  }
  // (The scan may have opened the file afresh.)
  FByteSeek = ByteSeekable();
}

bool TMediaSource::ByteSeekable() const {
  // Demuxers without an index of their own (raw streams, transport streams, IVF) find a packet
  // by its byte position; the others by its timestamp through their index.
  const int flags = FFormat->iformat->flags;
  return (flags & AVFMT_NO_BYTE_SEEK) == 0 &&
         (flags & (AVFMT_NOTIMESTAMPS | AVFMT_TS_DISCONT | AVFMT_GENERIC_INDEX)) != 0 && FTable.HasPositions();
}

void TMediaSource::ScanPackets(const TScanProgress& Progress) {
  FTable.Clear();
  AVFormatContext* format = FFormat.get();
  AVPacket* packet = FPacket.get();
  const int64_t total = format->pb != nullptr ? avio_size(format->pb) : -1;
  // The picture types come from the same read: the parser reads only the packets' headers.
  TPictureTypeParser types(format->streams[FStream]->codecpar);
  for (int64_t n = 0; av_read_frame(format, packet) >= 0; ++n) {
    if (packet->stream_index == FStream && packet->size > 0)
      // A packet the container cuts away (before an edit list's start) is decoded, never shown.
      FTable.AddPacket({packet->pts, packet->pos, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                        (packet->flags & AV_PKT_FLAG_DISCARD) == 0, false, types.TypeOf(packet)});
    const int64_t pos = packet->pos;
    av_packet_unref(packet);
    if (Progress && n % ProgressEvery == 0) {
      const int percent =
          total > 0 && pos >= 0 ? static_cast<int>(std::min<int64_t>(100, pos * 100 / total)) : 0;
      if (!Progress(percent)) Fail(AVERROR_EXIT);
    }
  }
  FTable.FinishScan();
  if (!FTable.ByTimestamps() && FTable.Count() > 0) OrderByDecoding(Progress);
}

void TMediaSource::OrderByDecoding(const TScanProgress& Progress) {
  // Without timestamps the order of the pictures is known only from the decoder itself
  // (B-pyramids, leading pictures of open GOPs). Where packets are found again by their byte
  // positions, stretches of the stream decode on every core at once.
  if (ByteSeekable()) {
    const AVStream* stream = FFormat->streams[FStream];
    bool cancelled = false;
    const std::optional<std::vector<int32_t>> order = LearnPictureOrder(
        {FInfo.FileName, Demuxer(FInfo.FileName), FStream, stream->codecpar, stream->time_base}, FTable, Progress,
        cancelled);
    if (cancelled) Fail(AVERROR_EXIT);
    if (order) {
      if (std::any_of(order->begin(), order->end(), [](int32_t o) { return o >= 0; })) FTable.SetPictureOrder(*order);
      return;
    }
  }
  OrderBySequentialDecoding(Progress);
}

void TMediaSource::OrderBySequentialDecoding(const TScanProgress& Progress) {
  // The stream decodes once, every packet stamped with its place in decode order, and each
  // stamp's place in the output is noted.
  const int32_t count = static_cast<int32_t>(FTable.Packets().size());
  std::vector<int32_t> order(count, -1);
  int32_t shown = 0;
  Rewind();
  FreshDecoder();
  FDecoderUsed = true;
  AVCodecContext* codec = FCodec.get();
  AVPacket* packet = FPacket.get();
  auto receive = [&] {
    ReceivePictures(codec, FScratch.get(), [&](const AVFrame* picture) {
      const int64_t stamp = picture->pts;
      if (stamp >= 0 && stamp < count && order[stamp] < 0) order[stamp] = shown++;
    });
  };
  int32_t sent = 0;
  while (av_read_frame(FFormat.get(), packet) >= 0) {
    if (packet->stream_index == FStream && packet->size > 0 && sent < count) {
      packet->pts = packet->dts = sent++;
      avcodec_send_packet(codec, packet);
      receive();
      if (Progress && sent % ProgressEvery == 0 && !Progress(static_cast<int>(int64_t(sent) * 100 / count)))
        Fail(AVERROR_EXIT);
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(codec, nullptr);
  receive();
  // A stream the decoder made nothing of keeps its decode order.
  if (shown > 0) FTable.SetPictureOrder(order);
}

void TMediaSource::SeekScanned(int32_t Key) {
  FSeekKey = Key;
  if (FTable.Count() == 0) return;
  FCounting = false;
  // The frames before the first keyframe shown (a stream cut after its keyframe, whose packets
  // up to the cut are decoded but not shown) decode from the stream's start.
  if (!FTable.IsKey(Key)) {
    FSyncDecode = 0;
    Rewind();
    return;
  }
  FSyncDecode = FTable.DecodeIndex(Key);
  int r = -1;
  if (FByteSeek) {
    r = av_seek_frame(FFormat.get(), FStream, FTable.Packets()[FSyncDecode].Pos, AVSEEK_FLAG_BYTE);
  } else if (FTable.ByTimestamps()) {
    r = av_seek_frame(FFormat.get(), FStream, FTable.Timestamp(Key), AVSEEK_FLAG_BACKWARD);
  }
  if (r < 0 || !FTable.Identifiable()) Rewind();
}

void TMediaSource::SeekBefore() {
  // The demuxer's seek went past the keyframe's packet: seek by the keyframe before it, and
  // from the start when there is none.
  if (!FByteSeek && !FCounting && FSeekKey > 0) {
    FSeekKey = FTable.KeyBefore(FSeekKey);
    if (av_seek_frame(FFormat.get(), FStream, FTable.Timestamp(FSeekKey), AVSEEK_FLAG_BACKWARD) >= 0) return;
  }
  Rewind();
}

void TMediaSource::Rewind() {
  // Opened afresh, the demuxer reads the packets in the order of the scan, so they are counted.
  TFormatContextPtr format = OpenOneStream(FInfo.FileName, Demuxer(FInfo.FileName), FStream);
  if (!format) return;
  FFormat = std::move(format);
  FCounting = true;
  FCounted = 0;
}

bool TMediaSource::RecountFromStart() {
  // The demuxer's seek found no packet of the keyframe's before the end (a damaged stream, or a
  // demuxer whose index is not the one it had at the scan): counted from the start instead.
  if (!FScanned || FSyncDecode < 0 || FCounting) return false;
  Rewind();
  return FCounting;
}

bool TMediaSource::Admit(AVPacket* Packet) {
  if (FSyncDecode >= 0) {
    const int32_t d = FCounting ? FCounted++ : FTable.Identify(Packet->pos, Packet->pts, Packet->size);
    if (d < FSyncDecode) return false;
    if (d > FSyncDecode && !FCounting) {
      SeekBefore();
      return false;
    }
    FSyncDecode = -1;
    FNextDecode = d;
  }
  Packet->pts = Packet->dts = FNextDecode++;
  return true;
}

int32_t TMediaSource::ScannedNumber(const AVFrame* Frame) {
  const int64_t stamp = Frame->pts;
  const int32_t frame = stamp >= 0 && stamp < static_cast<int64_t>(FTable.Packets().size())
                            ? FTable.FrameOfDecodeIndex(static_cast<int32_t>(stamp))
                            : -1;
  return frame >= 0 ? frame : FCurrent.Number + 1;
}
