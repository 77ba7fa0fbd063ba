#pragma once
// The decoding side of the media player: a video file (AVI, Matroska, MP4, MPEG-TS, raw
// streams ...), its frame table and a video decoder
// that delivers the exact picture of any frame number. Not thread-safe: the player's worker
// thread alone uses it (tests and benchmarks use it directly).

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "media/FFmpegPtr.h"
#include "media/FrameTable.h"
#include "media/PictureConverter.h"

struct TMediaInfo {
  QString FileName;
  int32_t Length = 0;
  QSize FrameSize;
  double FrameRate = 25;
  // Pictures come out of the decoder this many chunks after their own (0 or 1).
  int32_t DecoderDelay = 0;
  int AudioStream = -1;
};

class TMediaSource {
public:
  TMediaSource();
  ~TMediaSource();
  TMediaSource(const TMediaSource&) = delete;
  TMediaSource& operator=(const TMediaSource&) = delete;

  // FFmpeg's text for an error code, or "Unknown error code" when it has none.
  static QString ErrorText(int Code);
  // The demuxer of a file: a name ending in .avi is read by the AVI demuxer alone, any other
  // is probed (null).
  static const AVInputFormat* Demuxer(const QString& FileName);
  // Whether FFmpeg's frame and slice threads speed a codec's decoding up (H.264, HEVC, VP9, AV1).
  static bool FrameThreadsPay(AVCodecID Codec);
  // Opens a video read-only (see Demuxer), finds its best stream of the given type and opens a
  // decoder for it (see OpenDecoder); fails with EMCIDeviceError carrying FFmpeg's text.
  static void OpenStream(const QString& FileName, AVMediaType Type, int ThreadCount,
                         TFormatContextPtr& Format, TCodecContextPtr& Codec, int& Stream);
  // Opens a fresh decoder for a stream: ThreadCount 0 leaves FFmpeg's default, a negative count
  // decodes with frame and slice threads on every core (DecodeThreads) where they pay and on
  // one thread elsewhere.
  static void OpenDecoder(const AVStream* Stream, int ThreadCount, TCodecContextPtr& Codec);
  // The threads a decode takes where frame threads pay: the cores, at most 16.
  static int DecodeThreads();

  // Told the share of a packet scan done (0 to 100); answers false to cancel the open.
  using TScanProgress = std::function<bool(int Percent)>;
  // Opens a video read-only; fails with EMCIDeviceError carrying FFmpeg's text. A video other
  // than an AVI has its frame table from the cache of scanned tables, or else from a scan of its
  // packets (kept in that cache).
  void Open(const QString& FileName, const TScanProgress& Progress = {});
  const TMediaInfo& Info() const { return FInfo; }
  const TFrameTable& Table() const { return FTable; }
  // Every frame's packet size, key flag and picture type in display order (see TVideoFrame):
  // from the scan (and the cache) for a scanned video; an AVI's chunks are read for their types
  // at the first call.
  std::vector<TVideoFrame> VideoFrames();
  // Opens FileName (a cached table costs no scan) and returns its VideoFrames; fails as Open.
  static std::vector<TVideoFrame> ReadVideoFrames(const QString& FileName, const TScanProgress& Progress = {});
  AVFormatContext* Format() const { return FFormat.get(); }

  // Called with every picture worth keeping that a decode passes on its way.
  using TPictureSink = std::function<void(int32_t Frame, const QImage& Picture)>;
  using TCancelled = std::function<bool()>;

  // The exact picture of frame f (null when cancelled, or when f is not a frame). A frame whose
  // picture the decoder refused (beyond the size bound, undecodable) fails with EMCIDeviceError
  // naming the frame and the reason, never showing a picture before it. Pictures
  // from KeepFrom up to f that the decode passes go to Sink first. A decode that has to start
  // from a keyframe keeps among the recent pictures those from RecentFrom on and as many before
  // them as were ever held at once: a picture held beyond those makes the decoder take fresh
  // memory for the next one, which costs as much again as the decode (KeepRecent makes up for
  // the others later).
  QImage Seek(int32_t f, int32_t KeepFrom = INT32_MAX, const TPictureSink& Sink = {},
              const TCancelled& Cancelled = {}, int32_t RecentFrom = INT32_MIN);
  // The frame after the last one delivered, with its picture; false at the end. A frame coded
  // without a picture gets the picture before it.
  bool Next(int32_t& Frame, QImage& Picture);
  // The last frame delivered (-1 before any).
  int32_t LastFrame() const { return FLastFrame; }

  // Keeps the latest decoded pictures (unconverted, the decoder's own buffers) since the last
  // seek in the file, up to Bytes in all counted picture by picture as decoded, so that a step
  // back costs a conversion only.
  void SetRecentBudget(int64_t Bytes);
  int64_t RecentBytes() const { return FRecentBytes; }

  // Whether the picture of f is among the recent ones (a seek to it costs a conversion only).
  bool IsRecent(int32_t f) const { return Recent(f) != nullptr; }
  // When the last decode from a keyframe left pictures out of the recent ones (see Seek), decodes
  // again from that keyframe up to f, keeping every picture the budget has room for. False when
  // cancelled.
  bool KeepRecent(int32_t f, const TCancelled& Cancelled = {});

  // Decodes, without converting, from the keyframe at or before f up to the picture of f:
  // the cost of an exact seek without any cache. Returns the pictures decoded.
  int DecodeFromKeyframe(int32_t f);

private:
  struct TPicture {
    int32_t Number = -1;
    TFramePtr Frame;
    QImage Image;
  };
  void BuildTableFromIndex();
  void BuildTableFromPackets();
  void ReadChunkTypes();
  // Scanned videos (MediaSourceScan.cpp): the table, the seek to a keyframe's packet, the
  // packets admitted to the decoder stamped with their position in decode order, and the
  // numbers of the pictures by those stamps.
  void BuildScannedTable(const TScanProgress& Progress);
  void ScanPackets(const TScanProgress& Progress);
  void OrderByDecoding(const TScanProgress& Progress);
  void OrderBySequentialDecoding(const TScanProgress& Progress);
  bool ByteSeekable() const;
  void SeekScanned(int32_t Key);
  void SeekBefore();
  void Rewind();
  bool Admit(AVPacket* Packet);
  bool RecountFromStart();
  int32_t ScannedNumber(const AVFrame* Frame);
  void SeekToKey(int32_t Key);
  // Replaces a decoder that has had packets since its open with a fresh one.
  void FreshDecoder();
  // The frame number of a decoded picture.
  int32_t NumberOf(const AVFrame* Frame);
  // A picture the decoder refused, by its frame: the frames without a picture of their own
  // around it fail.
  void NoteTooLarge(int32_t Frame, int64_t Width, int64_t Height);
  void NoteRefusal(int Code, const AVPacket* Packet);
  // Whether a frame from From up to To (exclusive) was refused; f (shown by the picture From,
  // or by none) fails when one was.
  bool Refused(int32_t From, int32_t To) const;
  void FailIfRefused(int32_t From, int32_t To, int32_t f) const;
  // The next picture out of the decoder, numbered by the frame table; false at the end.
  bool DecodePicture();
  QImage& ImageOf(TPicture& Picture);
  // The picture standing for f among the recent ones (f itself, or the one before a frame
  // coded without a picture), or null.
  const AVFrame* Recent(int32_t f) const;
  void Fail(int Code) const;
  void DropOldestRecent();
  // The keyframe a seek to f decodes from: f's own, or the one before where the first picture
  // decoded from f's comes after f (frames coded after the keyframe, shown before it).
  int32_t StartKey(int32_t f) const;
  // The first picture a decode from a keyframe to f keeps (see Seek).
  int32_t RecentFromOf(int32_t f, int32_t RecentFrom) const;
  // Starts a decode from Key towards f (see Seek), discarding what it may when Skip.
  void StartDecode(int32_t Key, int32_t f, int32_t KeepFrom, int32_t RecentFrom, bool Skip);
  // Goes on with the decode in hand towards f, which lies ahead of it.
  void GoOnTowards(int32_t f, int32_t KeepFrom, int32_t RecentFrom);
  // The first frame a decode towards f whose pictures from KeepFrom on are wanted must decode
  // whole; INT32_MIN when every picture is wanted (see SkipBefore).
  int32_t SkipFloorOf(int32_t f, int32_t KeepFrom) const;
  // Until the first packet of a frame from Floor on, the decoder discards the pictures no other
  // picture refers to: no picture that is shown or kept depends on them.
  void SkipBefore(int32_t Floor);
  // Notes the frame of a packet going to the decoder (scanned videos), and ends the discarding
  // at the floor.
  void NoteSent(const AVPacket* Packet);
  // Whether a picture from Frame on may be missing because the decoder discarded it.
  bool MaybeSkipped(int32_t Frame) const { return FSkipSent && Frame < FSkipFloor; }

  TMediaInfo FInfo;
  TFrameTable FTable;
  TFormatContextPtr FFormat;
  TCodecContextPtr FCodec;
  TPacketPtr FPacket;
  TPictureConverter FConverter;
  int FStream = -1;
  int FThreadCount = 1;
  // Whether the decoder has had a packet since it was opened.
  bool FDecoderUsed = false;
  bool FDraining = false;
  bool FScanned = false;
  bool FChunkTypesRead = false;
  // Scanned videos: seeking by byte positions (where the demuxer has no index of its own).
  bool FByteSeek = false;
  // The decode position of the keyframe packet the decoder must start on (-1 once it has),
  // the keyframe whose timestamp the last seek used, and the stamp of the next packet.
  int32_t FSyncDecode = -1;
  int32_t FSeekKey = 0;
  int32_t FNextDecode = 0;
  // After a rewind, packets are known by counting them from the start.
  bool FCounting = false;
  int32_t FCounted = 0;
  TFramePtr FScratch;
  // The picture last decoded and the one before it.
  TPicture FCurrent;
  TPicture FPrevious;
  // The refusals since the last seek, by frame, with their messages; and the parser that reads
  // a refused picture's size from its packet.
  std::map<int32_t, QString> FRefusals;
  // The number of the first picture decoded from a keyframe, by keyframe, as far as learnt.
  std::map<int32_t, int32_t> FFirstPicture;
  TParserPtr FSizeParser;
  TCodecContextPtr FSizeCodec;
  // The latest pictures decoded since the last seek, by number: one unbroken run.
  std::map<int32_t, TFramePtr> FRecent;
  int64_t FRecentBudget = 0;
  int64_t FRecentBytes = 0;
  // Pictures numbered below this are not kept among the recent ones (only during a Seek that
  // started from a keyframe), and whether any from the last keyframe (FRecentKey) on was left out.
  int32_t FRecentFrom = INT32_MIN;
  int32_t FRecentKey = 0;
  bool FRecentLeftOut = false;
  // Whether the decode in hand is KeepRecent's, keeping every picture from its keyframe on.
  bool FRefilling = false;
  // The most pictures held at once since the open: the decoder has buffers for that many.
  int64_t FRecentPeak = 0;
  // The memory of the last picture kept among the recent ones.
  int64_t FPictureBytes = 0;
  // The decode since the last seek in the file discards unreferenced pictures of frames before
  // FSkipFloor while FSkipping, and has sent packets while it did (FSkipSent).
  int32_t FSkipFloor = INT32_MIN;
  bool FSkipping = false;
  bool FSkipSent = false;
  // The frame of the last packet sent to the decoder (INT32_MAX when unknown).
  int32_t FSentFrame = INT32_MAX;
  // The last frame delivered by Seek or Next, and the picture standing for it.
  int32_t FLastFrame = -1;
  QImage FLastImage;
};
