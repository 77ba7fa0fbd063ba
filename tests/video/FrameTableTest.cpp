// The frame table: which chunks are frames and which frames are keyframes.

#include <gtest/gtest.h>

#include "media/FrameTable.h"

namespace {

struct TChunk {
  int64_t Timestamp;
  int Size;
  bool KeyFlag;
};

// An encode with packed B-frames: the key flag on an 8-byte placeholder is not a keyframe,
// and the empty chunks of the encoder delay are not frames.
TFrameTable PackedTable() {
  const TChunk chunks[] = {{0, 4942, true}, {1, 0, false},   {2, 0, false},    {3, 2157, false},
                           {4, 911, false}, {5, 8, true},    {6, 1968, false}, {7, 686, false},
                           {8, 6, false},   {9, 3001, true}, {10, 9, true}};
  TFrameTable table;
  for (const TChunk& c : chunks) table.Add(c.Timestamp, c.Size, c.KeyFlag);
  table.Finish();
  return table;
}

TEST(FrameTableTest, EmptyChunksAreNotFrames) {
  const TFrameTable table = PackedTable();
  EXPECT_EQ(table.Count(), 9);
  EXPECT_EQ(table.Timestamp(0), 0);
  EXPECT_EQ(table.Timestamp(1), 3);
  EXPECT_EQ(table.Timestamp(8), 10);
}

TEST(FrameTableTest, PlaceholdersAreNeverKeyframes) {
  const TFrameTable table = PackedTable();
  const struct {
    int32_t Frame;
    int32_t Key;
  } cases[] = {{0, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 7}, {8, 8}};
  for (const auto& c : cases) EXPECT_EQ(table.KeyAtOrBefore(c.Frame), c.Key) << "frame " << c.Frame;
  EXPECT_FALSE(table.IsKey(3));
  EXPECT_TRUE(table.IsKey(8));
  EXPECT_EQ(table.KeyBefore(8), 7);
  EXPECT_EQ(table.KeyBefore(7), 0);
}

TEST(FrameTableTest, TimestampsLookUpTheirFrames) {
  const TFrameTable table = PackedTable();
  const struct {
    int64_t Timestamp;
    int32_t Frame;
  } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {9, 7}, {10, 8}, {11, 9}};
  for (const auto& c : cases)
    EXPECT_EQ(table.FrameOfTimestamp(c.Timestamp), c.Frame) << "timestamp " << c.Timestamp;
}

TEST(FrameTableTest, ChunksOutOfOrderAreSortedByTimestamp) {
  TFrameTable table;
  table.Add(2, 100, false);
  table.Add(0, 100, true);
  table.Add(1, 100, false);
  table.Finish();
  EXPECT_EQ(table.Timestamp(0), 0);
  EXPECT_EQ(table.Timestamp(2), 2);
  EXPECT_EQ(table.KeyAtOrBefore(2), 0);
}

}  // namespace

namespace {

constexpr int64_t NoPts = INT64_MIN;  // AV_NOPTS_VALUE

// A scanned B-pyramid group in decode order: I0 P4 B2 b1 b3, then I5 (pts in 40 ms ticks),
// one empty packet and one that the container cuts away.
TFrameTable ScannedTable(bool cutAway) {
  const TFrameTable::TPacket packets[] = {
      {0, 100, 900, true},    {160, 1000, 300, false}, {80, 1300, 200, false},          {40, 1500, 90, false},
      {120, 1590, 90, false}, {0, 1680, 0, false},     {200, 1680, 800, true, !cutAway}};
  TFrameTable table;
  for (const auto& p : packets) table.AddPacket(p);
  table.FinishScan();
  return table;
}

TEST(ScannedFrameTableTest, FramesInPresentationOrderWithTheirPackets) {
  const TFrameTable table = ScannedTable(false);
  ASSERT_TRUE(table.ByTimestamps());
  ASSERT_EQ(table.Count(), 6);
  const int32_t decodeOfFrame[] = {0, 3, 2, 4, 1, 5};
  for (int32_t f = 0; f < 6; ++f) {
    EXPECT_EQ(table.DecodeIndex(f), decodeOfFrame[f]) << "frame " << f;
    EXPECT_EQ(table.FrameOfDecodeIndex(decodeOfFrame[f]), f) << "frame " << f;
  }
  EXPECT_EQ(table.KeyAtOrBefore(4), 0);
  EXPECT_EQ(table.KeyAfter(0), 5);
  EXPECT_EQ(table.KeyAfter(5), 6);
  EXPECT_EQ(table.Identify(1300, NoPts, 200), 2);
  EXPECT_EQ(table.Identify(1301, 80, 200), -1);
  // A packet cut otherwise at the same place is not the scan's.
  EXPECT_EQ(table.Identify(1300, NoPts, 150), -1);
}

TEST(ScannedFrameTableTest, PacketsCutAwayAreDecodedButAreNoFrames) {
  const TFrameTable table = ScannedTable(true);
  EXPECT_EQ(table.Count(), 5);
  EXPECT_EQ(table.FrameOfDecodeIndex(5), -1);
  EXPECT_EQ(table.Identify(1680, NoPts, 800), 5);
}

// A packet without a position (a transport stream's) makes packets known by their timestamps;
// one read elsewhere with the same timestamp, or cut otherwise, is not the scan's.
TEST(ScannedFrameTableTest, PacketsKnownByTimestampAreTheScansOnlyWhole) {
  TFrameTable table;
  table.AddPacket({0, 100, 900, true});
  table.AddPacket({80, -1, 200, false});
  table.AddPacket({40, 1300, 300, false});
  table.FinishScan();
  ASSERT_FALSE(table.HasPositions());
  ASSERT_TRUE(table.Identifiable());
  EXPECT_EQ(table.Identify(100, 0, 900), 0);
  EXPECT_EQ(table.Identify(-1, 80, 200), 1);
  // The scan did not see where that packet was: any position is its.
  EXPECT_EQ(table.Identify(5150, 80, 200), 1);
  EXPECT_EQ(table.Identify(5150, 40, 300), -1);
  EXPECT_EQ(table.Identify(1300, 40, 301), -1);
  EXPECT_EQ(table.Identify(1300, NoPts, 300), -1);
}

TEST(ScannedFrameTableTest, RepeatedOrMissingTimestampsTakeTheDecodersOrder) {
  for (const int64_t second : {int64_t(0), NoPts}) {
    TFrameTable table;
    table.AddPacket({0, -1, 500, true});
    table.AddPacket({second, -1, 100, false});
    table.AddPacket({NoPts, -1, 100, false});
    table.FinishScan();
    EXPECT_FALSE(table.ByTimestamps());
    EXPECT_FALSE(table.Identifiable());
    // The decoder showed the third packet's picture before the second's.
    table.SetPictureOrder({0, 2, 1});
    ASSERT_TRUE(table.ByTimestamps());
    EXPECT_EQ(table.DecodeIndex(1), 2);
    EXPECT_EQ(table.DecodeIndex(2), 1);
    // Places in the output are not the stream's timestamps: packets are not known by them.
    EXPECT_FALSE(table.Identifiable());
  }
}

}  // namespace
