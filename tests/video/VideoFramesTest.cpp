// The video's own frames (packet size, key flag, picture type in display order) against what
// ffprobe says of the same files: H.264 with a B-pyramid in Matroska, MP4 and a raw stream, HEVC
// with open GOPs, VP9, AV1, MPEG-4 Part 2 in MPEG-TS and in AVIs (those in chunk order); and the
// types kept in the cache with the frame table.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "media/FrameTableCache.h"
#include "media/MediaSource.h"
#include "tests/video/VideoFixtures.h"

namespace {

// ffprobe's frames, from "<video>.frametypes" ("1,4752,I" a line).
std::vector<TVideoFrame> Probed(const QString& Name) {
  QFile file(FixturePath(Name + QStringLiteral(".frametypes")));
  std::vector<TVideoFrame> frames;
  if (!file.open(QIODevice::ReadOnly)) return frames;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() != 3 || fields[2].size() != 1) continue;
    frames.push_back({fields[1].toInt(), fields[0] == "1", fields[2][0]});
  }
  return frames;
}

class TVideoFramesTest : public testing::TestWithParam<const char*> {};

TEST_P(TVideoFramesTest, AreFFprobesFramesInDisplayOrder) {
  const QString name = QString::fromLatin1(GetParam());
  const std::vector<TVideoFrame> probed = Probed(name);
  ASSERT_FALSE(probed.empty()) << "fixture missing: " << GetParam();
  const std::vector<TVideoFrame> frames = TMediaSource::ReadVideoFrames(FixturePath(name));
  ASSERT_EQ(frames.size(), probed.size());
  int sizes = 0, keys = 0, types = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (frames[f].Size != probed[f].Size && ++sizes <= 3)
      ADD_FAILURE() << "frame " << f << ": size " << frames[f].Size << ", ffprobe " << probed[f].Size;
    if (frames[f].Key != probed[f].Key && ++keys <= 3)
      ADD_FAILURE() << "frame " << f << ": key " << frames[f].Key << ", ffprobe " << probed[f].Key;
    if (frames[f].Type != probed[f].Type && ++types <= 3)
      ADD_FAILURE() << "frame " << f << ": type " << frames[f].Type << ", ffprobe " << probed[f].Type;
  }
  EXPECT_EQ(sizes, 0);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(types, 0);
  // Every picture type the stream has is there.
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const TVideoFrame& v) { return v.Type == 'I'; }));
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const TVideoFrame& v) { return v.Type == 'P'; }));
}

INSTANTIATE_TEST_SUITE_P(Videos, TVideoFramesTest,
                         testing::Values("c_h264.mkv", "c_h264.mp4", "c_h264.264", "c_hevc.mkv", "c_hevc.265",
                                         "c_vp9.webm", "c_av1.ivf", "c_mpeg4.ts", "video_bf0.avi", "video_bf2.avi"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// The second open takes the table from the cache, types and all, with no scan.
TEST(VideoFramesCacheTest, TheTypesComeBackFromTheCache) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("c_hevc.mkv"));
  ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("c_hevc.mkv")), path));
  int scans = 0;
  const auto count = [&](int) {
    ++scans;
    return true;
  };
  const std::vector<TVideoFrame> scanned = TMediaSource::ReadVideoFrames(path, count);
  ASSERT_GT(scans, 0);
  scans = 0;
  const std::vector<TVideoFrame> cached = TMediaSource::ReadVideoFrames(path, count);
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(cached, scanned);
  EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [](const TVideoFrame& v) { return v.Type == 'B'; }));
}

// The coding order is that of the packets in the stream, which ffprobe lists with their sizes
// ("pts,size" a line, <video>.packets): frame order[i] is the i-th packet, B-frames after the
// frames they refer to; an AVI's chunks come in display order.
TEST(VideoFramesCodingOrder, IsThePacketsOrder) {
  TMediaSource source;
  source.Open(FixturePath(QStringLiteral("log_x264.nut")));
  const std::vector<TVideoFrame> frames = source.VideoFrames();
  const std::vector<int32_t> order = source.Table().CodingOrder();
  QFile file(FixturePath(QStringLiteral("log_x264.packets")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<int32_t> sizes;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (const QList<QByteArray> fields = line.split(','); fields.size() == 2)
      sizes.push_back(fields[1].toInt());
  ASSERT_EQ(order.size(), sizes.size());
  ASSERT_EQ(frames.size(), sizes.size());
  bool reordered = false;
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(frames[static_cast<size_t>(order[i])].Size, sizes[i]) << i;
    reordered = reordered || order[i] != static_cast<int32_t>(i);
  }
  EXPECT_TRUE(reordered);

  TMediaSource avi;
  avi.Open(FixturePath(QStringLiteral("video_bf0.avi")));
  const std::vector<int32_t> chunks = avi.Table().CodingOrder();
  for (size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i], static_cast<int32_t>(i));
  EXPECT_EQ(static_cast<int32_t>(chunks.size()), avi.Table().Count());
}

}  // namespace
