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
