#pragma once
// The frame table: every frame of the video stream in display order with the timestamp that
// numbers its picture, and which frames are keyframes.
//
// For an AVI, frame k is the k-th non-empty video chunk, in display order. Empty chunks
// (encoder delay, dropped frames) are not frames. Chunks of 8 bytes or less are placeholders of
// packed B-frames: frames, but never keyframes, whatever the muxer flagged.
//
// For other containers the table comes from the video packets in decode order. Frames are in
// the order of the packets' presentation timestamps where every packet has one of its own;
// where timestamps are missing or repeated, the packets are given the places of their pictures
// in the decoder's output as timestamps (SetPictureOrder), and a packet without a picture is no
// frame.

#include <cstddef>
#include <cstdint>
#include <vector>

// A frame of the video as its packet tells it: the packet's size in bytes, whether the frame is
// a keyframe, and the picture type the codec's parser read from the packet ('I', 'P', 'B', 'S',
// 'i', 'p', 'b'; '?' where it found none, and for an AVI before its types are read).
struct TVideoFrame {
  int32_t Size = 0;
  bool Key = false;
  char Type = '?';
  bool operator==(const TVideoFrame&) const = default;
};

class TFrameTable {
public:
  // A video packet of a scanned stream, in decode order.
  struct TPacket {
    int64_t Pts;  // AV_NOPTS_VALUE when it has none
    int64_t Pos;  // byte position in the file, -1 when unknown
    int32_t Size;
    bool Key;
    bool Picture = true;   // false for a packet the decoder gave no picture for
    bool Ordered = false;  // Pts is the picture's place in the decoder's output, not the stream's
    char Type = '?';       // the picture type the parser read (see TVideoFrame)
    bool operator==(const TPacket&) const = default;
  };

  // One video chunk of an AVI with its timestamp (in the stream's time base), size and key flag.
  void Add(int64_t Timestamp, int Size, bool KeyFlag);
  // Puts the frames in timestamp order once all chunks are added.
  void Finish();
  // One video packet of a scanned stream, in decode order (empty ones are not frames).
  void AddPacket(const TPacket& Packet);
  // Orders the scanned packets into frames once all are added.
  void FinishScan();
  // For packets without usable timestamps: the place in the decoder's output of each packet's
  // picture, in decode order (-1 for none); the frames follow that order.
  void SetPictureOrder(const std::vector<int32_t>& Order);
  // An AVI's picture types, one a chunk in the order added.
  void SetChunkTypes(std::vector<char> Types);
  // An AVI's chunks as added, and their types once set.
  size_t ChunkCount() const { return FChunkSizes.size(); }
  const std::vector<char>& ChunkTypes() const { return FChunkTypes; }
  void Clear();

  // Every frame's packet in display order: the series of the video's own frames.
  std::vector<TVideoFrame> VideoFrames() const;
  // The frames (display numbers) in the order of their packets in the stream: the order in
  // which they were coded and leave a decoder's buffer.
  std::vector<int32_t> CodingOrder() const;

  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  int64_t Timestamp(int32_t Frame) const { return FEntries[Frame].Timestamp; }
  bool IsKey(int32_t Frame) const { return FEntries[Frame].Key; }
  // The frame whose chunk has this timestamp, else the first after it; Count() past the end.
  int32_t FrameOfTimestamp(int64_t Timestamp) const;
  // The last real keyframe at or before Frame (0 when there is none).
  int32_t KeyAtOrBefore(int32_t Frame) const;
  // The first real keyframe after Frame (Count() when there is none).
  int32_t KeyAfter(int32_t Frame) const;
  // The last real keyframe before Key (0 when there is none).
  int32_t KeyBefore(int32_t Key) const { return Key <= 0 ? 0 : KeyAtOrBefore(Key - 1); }

  // Scanned tables: the packets in decode order, as added.
  const std::vector<TPacket>& Packets() const { return FPackets; }
  bool Scanned() const { return !FPackets.empty(); }
  // Frames in presentation-timestamp order (else in decode order).
  bool ByTimestamps() const { return FByTimestamps; }
  // The position in decode order of a frame's packet, and the frame of the packet at a
  // position in decode order.
  int32_t DecodeIndex(int32_t Frame) const { return FEntries[Frame].Decode; }
  // -1 for a packet without a picture.
  int32_t FrameOfDecodeIndex(int32_t Decode) const { return FFrameOfDecode[Decode]; }
  // The position in decode order of the packet of this size read from a byte position, or else
  // with a timestamp; -1 when no packet of the table matches.
  int32_t Identify(int64_t Pos, int64_t Pts, int32_t Size) const;
  bool HasPositions() const { return !FByPos.empty(); }
  bool Identifiable() const { return !FByPos.empty() || !FByPts.empty(); }

private:
  struct TEntry {
    int64_t Timestamp;
    int32_t Decode;
    bool Key;
  };
  struct TLookup {
    int64_t Key;
    int32_t Decode;
    bool operator<(const TLookup& o) const { return Key < o.Key; }
  };
  void IndexKeys();
  static int32_t Find(const std::vector<TLookup>& Lookup, int64_t Key);

  std::vector<TEntry> FEntries;
  // An AVI's chunks as added: their sizes and (once read) their picture types.
  std::vector<int32_t> FChunkSizes;
  std::vector<char> FChunkTypes;
  std::vector<int32_t> FKeys;
  std::vector<TPacket> FPackets;
  std::vector<int32_t> FFrameOfDecode;
  // Byte positions and timestamps to decode order; empty when they do not tell packets apart.
  std::vector<TLookup> FByPos;
  std::vector<TLookup> FByPts;
  bool FByTimestamps = false;
};
