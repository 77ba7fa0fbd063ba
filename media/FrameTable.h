#pragma once
// The frame table of an AVI: frame k is the k-th non-empty video chunk, in display order.
// Empty chunks (encoder delay, dropped frames) are not frames. Chunks of 8 bytes or less are
// placeholders of packed B-frames: frames, but never keyframes, whatever the muxer flagged.

#include <cstdint>
#include <vector>

class TFrameTable {
public:
  // One video chunk with its timestamp (in the stream's time base), size and key flag.
  void Add(int64_t Timestamp, int Size, bool KeyFlag);
  // Puts the frames in timestamp order once all chunks are added.
  void Finish();
  void Clear() { FEntries.clear(); }

  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  int64_t Timestamp(int32_t Frame) const { return FEntries[Frame].Timestamp; }
  bool IsKey(int32_t Frame) const { return FEntries[Frame].Key; }
  // The frame whose chunk has this timestamp, else the first after it; Count() past the end.
  int32_t FrameOfTimestamp(int64_t Timestamp) const;
  // The last real keyframe at or before Frame (0 when there is none).
  int32_t KeyAtOrBefore(int32_t Frame) const;
  // The last real keyframe before Key (0 when there is none).
  int32_t KeyBefore(int32_t Key) const { return Key <= 0 ? 0 : KeyAtOrBefore(Key - 1); }

private:
  struct TEntry {
    int64_t Timestamp;
    bool Key;
  };
  std::vector<TEntry> FEntries;
  std::vector<int32_t> FKeys;
};
