/*
 * Builds one display-order list of frames from either of two sources and answers searches on it.
 * An AVI comes in through Add and is closed by Finish; a scanned stream comes in through AddPacket
 * and is closed by FinishScan, which SetPictureOrder runs again after giving the packets new
 * timestamps. Both ways end in entries with ascending timestamps, each holding its place in decode
 * order, and in the list of keyframes. The searches by frame or timestamp are binary, so they hold
 * only after the closing call.
 */
#include "media/FrameTable.h"

#include <algorithm>
#include <numeric>
#include <utility>

extern "C" {
#include <libavutil/avutil.h>
}

void TFrameTable::Add(int64_t Timestamp, int Size, bool KeyFlag) {
  if (Size <= 0) return;
  // Count() is read before the entry goes in, so Decode is the index the size gets in FChunkSizes:
  // after chunks of 500, 0 and 300 bytes the last one has Decode 1.
  FEntries.push_back({Timestamp, Count(), KeyFlag && Size > 8});
  FChunkSizes.push_back(Size);
}

void TFrameTable::SetChunkTypes(std::vector<char> Types) {
  // The list is cut or padded to the chunks added so far, so it must come after the last Add.
  Types.resize(FChunkSizes.size(), '?');
  FChunkTypes = std::move(Types);
}

std::vector<TVideoFrame> TFrameTable::VideoFrames() const {
  std::vector<TVideoFrame> frames;
  frames.reserve(FEntries.size());
  for (const TEntry& e : FEntries) {
    const auto d = static_cast<size_t>(e.Decode);
    if (!FPackets.empty())
      frames.push_back({FPackets[d].Size, e.Key, FPackets[d].Type});
    else if (FChunkSizes[d] <= 8)
      // The placeholder of a packed B-frame: the decoder gives the B picture held back for it.
      frames.push_back({FChunkSizes[d], e.Key, d < FChunkTypes.size() ? 'B' : '?'});
    else
      frames.push_back({FChunkSizes[d], e.Key, d < FChunkTypes.size() ? FChunkTypes[d] : '?'});
  }
  return frames;
}

std::vector<int32_t> TFrameTable::CodingOrder() const {
  std::vector<int32_t> order(FEntries.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting display numbers by decode place inverts the display order: entries with Decode 0, 2,
  // 3, 1 give 0, 3, 1, 2.
  std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
    return FEntries[static_cast<size_t>(a)].Decode < FEntries[static_cast<size_t>(b)].Decode;
  });
  return order;
}

void TFrameTable::Finish() {
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const TEntry& a, const TEntry& b) { return a.Timestamp < b.Timestamp; });
  IndexKeys();
}

void TFrameTable::AddPacket(const TPacket& Packet) {
  if (Packet.Size > 0) FPackets.push_back(Packet);
}

void TFrameTable::Clear() {
  FEntries.clear();
  FChunkSizes.clear();
  FChunkTypes.clear();
  FKeys.clear();
  FPackets.clear();
  FFrameOfDecode.clear();
  FByPos.clear();
  FByPts.clear();
  FByTimestamps = false;
}

namespace {
// Sorts a lookup and tells whether its keys are all distinct.
bool SortedDistinct(auto& Lookup) {
  std::sort(Lookup.begin(), Lookup.end());
  return std::adjacent_find(Lookup.begin(), Lookup.end(),
                            [](const auto& a, const auto& b) { return a.Key == b.Key; }) == Lookup.end();
}
}  // namespace

void TFrameTable::FinishScan() {
  FEntries.clear();
  FByPos.clear();
  FByPts.clear();
  const int32_t count = static_cast<int32_t>(FPackets.size());
  bool allPos = true, allPts = true;
  for (int32_t d = 0; d < count; ++d) {
    const TPacket& p = FPackets[d];
    allPos = allPos && p.Pos >= 0;
    // Collecting stops at the first packet without a position; the partial list is thrown away
    // below.
    if (allPos) FByPos.push_back({p.Pos, d});
    if (!p.Picture) continue;
    allPts = allPts && p.Pts != AV_NOPTS_VALUE;
    if (allPts) FByPts.push_back({p.Pts, d});
  }
  // A single repeated key drops the whole lookup, since a hit could then mean either packet.
  if (!allPos || !SortedDistinct(FByPos)) FByPos.clear();
  if (!allPts || !SortedDistinct(FByPts)) FByPts.clear();
  // Must be read before FByPts is cleared below: frames ordered by the decoder still sort by Pts,
  // though no packet can be looked up by it.
  FByTimestamps = !FByPts.empty();
  // Places in the decoder's output order the frames, but packets read do not carry them.
  if (!FPackets.empty() && FPackets.front().Ordered) FByPts.clear();
  FEntries.reserve(count);
  // Without usable timestamps every packet becomes a frame, numbered by its decode place and so
  // already in order.
  for (int32_t d = 0; d < count; ++d)
    if (FPackets[d].Picture || !FByTimestamps)
      FEntries.push_back({FByTimestamps ? FPackets[d].Pts : d, d, FPackets[d].Key});
  if (FByTimestamps) {
    std::sort(FEntries.begin(), FEntries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Timestamp < b.Timestamp; });
  }
  FFrameOfDecode.assign(count, -1);
  for (int32_t f = 0; f < Count(); ++f) FFrameOfDecode[FEntries[f].Decode] = f;
  IndexKeys();
}

// An Order of 0, 2, -1, 1 makes three frames, from packets 0, 3 and 1; packet 2 keeps frame -1.
void TFrameTable::SetPictureOrder(const std::vector<int32_t>& Order) {
  for (size_t d = 0; d < FPackets.size() && d < Order.size(); ++d) {
    FPackets[d].Pts = Order[d] >= 0 ? Order[d] : AV_NOPTS_VALUE;
    FPackets[d].Picture = Order[d] >= 0;
    FPackets[d].Ordered = true;
  }
  FinishScan();
}

void TFrameTable::IndexKeys() {
  FKeys.clear();
  for (int32_t i = 0; i < Count(); ++i)
    if (FEntries[i].Key) FKeys.push_back(i);
}

int32_t TFrameTable::Find(const std::vector<TLookup>& Lookup, int64_t Key) {
  auto it = std::lower_bound(Lookup.begin(), Lookup.end(), TLookup{Key, 0});
  return it != Lookup.end() && it->Key == Key ? it->Decode : -1;
}

int32_t TFrameTable::Identify(int64_t Pos, int64_t Pts, int32_t Size) const {
  int32_t d = -1;
  if (!FByPos.empty())
    d = Pos >= 0 ? Find(FByPos, Pos) : -1;
  else if (!FByPts.empty())
    d = Pts != AV_NOPTS_VALUE ? Find(FByPts, Pts) : -1;
  if (d < 0) return -1;
  // A damaged stream read from elsewhere than its start can bring another packet with the same
  // timestamp, or one cut otherwise at the same place: only the scan's very packet is it.
  const TPacket& packet = FPackets[d];
  return packet.Size == Size && (Pos < 0 || packet.Pos < 0 || Pos == packet.Pos) ? d : -1;
}

int32_t TFrameTable::FrameOfTimestamp(int64_t Timestamp) const {
  // With timestamps 0, 40 and 80, 50 gives frame 2 and 90 gives 3, which is Count().
  auto it = std::lower_bound(FEntries.begin(), FEntries.end(), Timestamp,
                             [](const TEntry& e, int64_t t) { return e.Timestamp < t; });
  return static_cast<int32_t>(it - FEntries.begin());
}

int32_t TFrameTable::KeyAfter(int32_t Frame) const {
  // With keys 0, 12 and 24, frame 12 gives 24 here but 12 in KeyAtOrBefore, which takes the key
  // one place earlier.
  auto it = std::upper_bound(FKeys.begin(), FKeys.end(), Frame);
  return it == FKeys.end() ? Count() : *it;
}

int32_t TFrameTable::KeyAtOrBefore(int32_t Frame) const {
  auto it = std::upper_bound(FKeys.begin(), FKeys.end(), Frame);
  return it == FKeys.begin() ? 0 : *(it - 1);
}
