// The media path at its bounds (tests/tools/fixtures.d/40-bounds.sh): conversions of every
// width inside their buffer, sound tracks that change their format, silence and sound bounded
// by the video, pictures that grow, and files that ask for absurd sound or allocations.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Exceptions.h"
#include "media/AudioSource.h"
#include "media/FrameCache.h"
#include "media/MediaLimits.h"
#include "media/MediaSource.h"
#include "media/MediaWorker.h"
#include "media/PictureConverter.h"
#include "tests/video/VideoFixtures.h"

namespace {

constexpr int Patience = 20000;  // ms; a hang is a failure

// A planar picture of the given size and format with a pattern in every plane.
TFramePtr PatternPicture(int width, int height, AVPixelFormat format) {
  TFramePtr frame(av_frame_alloc());
  frame->width = width;
  frame->height = height;
  frame->format = format;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  for (int p = 0; p < AV_NUM_DATA_POINTERS && frame->data[p] != nullptr; ++p)
    for (int i = 0; i < frame->linesize[p] * height; ++i) frame->data[p][i] = static_cast<uint8_t>(i * 7 + p * 31);
  return frame;
}

struct TWidthCase {
  int Width;
  int Height;
  AVPixelFormat Format;
};
void PrintTo(const TWidthCase& c, std::ostream* os) { *os << c.Width << "x" << c.Height; }

class TConversionBoundsTest : public testing::TestWithParam<TWidthCase> {};

// The conversion stays inside the buffer its layout describes: guard bytes right after it are
// untouched, and the picture handed out holds the same pixels.
TEST_P(TConversionBoundsTest, WritesOnlyInsideTheLaidOutBuffer) {
  const TWidthCase& c = GetParam();
  const TFramePtr source = PatternPicture(c.Width, c.Height, c.Format);
  ASSERT_TRUE(source);
  const TPictureConverter::TLayout layout = TPictureConverter::Layout(c.Width, c.Height);
  ASSERT_GE(layout.Stride, c.Width * 4);
  ASSERT_GE(layout.Bytes, int64_t(layout.Stride) * c.Height);
  constexpr int guard = 256;
  constexpr uint8_t mark = 0xA5;
  std::unique_ptr<uint8_t, decltype(&av_free)> buffer(static_cast<uint8_t*>(av_malloc(layout.Bytes + guard)),
                                                      av_free);
  std::memset(buffer.get(), mark, layout.Bytes + guard);
  TPictureConverter converter;
  ASSERT_TRUE(converter.ConvertInto(source.get(), buffer.get(), layout.Stride));
  int spoilt = 0;
  for (int i = 0; i < guard; ++i) spoilt += buffer.get()[layout.Bytes + i] != mark;
  EXPECT_EQ(spoilt, 0) << "guard bytes written past the buffer";
  const QImage picture = converter.Convert(source.get());
  ASSERT_EQ(picture.size(), QSize(c.Width, c.Height));
  EXPECT_EQ(picture.bytesPerLine(), layout.Stride);
  for (int y = 0; y < c.Height; ++y)
    ASSERT_EQ(std::memcmp(picture.constScanLine(y), buffer.get() + int64_t(y) * layout.Stride, c.Width * 4), 0)
        << "row " << y;
}

std::vector<TWidthCase> WidthCases() {
  std::vector<TWidthCase> cases;
  for (int width : {1, 2, 6, 8, 15, 16, 17, 24, 31, 40, 56, 600, 632, 636, 712, 856, 1000, 1912, 1920})
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P}) cases.push_back({width, 5, format});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Widths, TConversionBoundsTest, testing::ValuesIn(WidthCases()), [](const auto& info) {
  return std::to_string(info.param.Width) + (info.param.Format == AV_PIX_FMT_YUV420P ? "_420" : "_444");
});

class TWidthFileTest : public testing::TestWithParam<const char*> {};

// Real files at those widths decode to their exact pictures, in order and stepping back.
TEST_P(TWidthFileTest, DecodesEveryFrameExactly) {
  const QString name = QString::fromLatin1(GetParam());
  const std::vector<QString> golden = GoldenHashes(name);
  ASSERT_FALSE(golden.empty());
  TMediaSource source;
  source.Open(FixturePath(name + QStringLiteral(".avi")));
  ASSERT_EQ(source.Info().Length, static_cast<int32_t>(golden.size()));
  for (int32_t f = 0; f < source.Info().Length; ++f) EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << f;
  for (int32_t f = source.Info().Length - 1; f >= 0; f -= 3)
    EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << f;
}

INSTANTIATE_TEST_SUITE_P(Files, TWidthFileTest, testing::Values("bounds_w40", "bounds_w600", "bounds_w632"),
                         [](const auto& info) { return std::string(info.param); });

// The root mean square of 16-bit samples.
double Loudness(const QByteArray& data) {
  const auto* samples = reinterpret_cast<const int16_t*>(data.constData());
  const qsizetype count = data.size() / 2;
  double sum = 0;
  for (qsizetype i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
  return count == 0 ? 0 : std::sqrt(sum / count);
}

constexpr int Rate = 44100;
constexpr int StereoBytes = 4;

class TSoundChangeTest : public testing::TestWithParam<const char*> {};

// The track turns mono, or changes its rate, at 3 s: the sound goes on through the change.
TEST_P(TSoundChangeTest, SoundGoesOnThroughAChangeOfFormat) {
  TAudioSource sound;
  sound.Open(FixturePath(QString::fromLatin1(GetParam())), {Rate, 2, AV_SAMPLE_FMT_S16});
  sound.Start(0);
  const QByteArray before = sound.ReadUntil(2.5);
  EXPECT_EQ(before.size(), qsizetype(Rate) * 5 / 2 * StereoBytes);
  EXPECT_GT(Loudness(before), 1000);
  qsizetype after = 0;
  double loudest = 0;
  for (double t = 2.6; t < 4.5; t += 0.1) {
    const QByteArray piece = sound.ReadUntil(t);
    after += piece.size();
    loudest = std::max(loudest, Loudness(piece));
  }
  EXPECT_GT(after, qsizetype(Rate) * StereoBytes);
  EXPECT_GT(loudest, 1000);
  // From an instant after the change.
  sound.Start(4.0);
  EXPECT_GT(Loudness(sound.ReadUntil(4.5)), 1000);
}

INSTANTIATE_TEST_SUITE_P(Tracks, TSoundChangeTest,
                         testing::Values("bounds_sound_2to1.avi", "bounds_sound_rate.avi"),
                         [](const auto& info) { return QString::fromLatin1(info.param).section('.', 0, 0).toStdString(); });

// A time scale of 2^20 in the sound's header puts its second packet hours after the first:
// the silence before it is made as it is read, and nothing is read past the video's end.
TEST(SoundBoundsTest, SilenceAndSoundEndWithTheVideo) {
  const double end = 60 / 25.0;
  TAudioSource sound;
  sound.Open(FixturePath(QStringLiteral("bounds_sound_scale.avi")), {Rate, 2, AV_SAMPLE_FMT_S16}, end);
  for (double start : {0.0, 1.0}) {
    sound.Start(start);
    qsizetype total = 0;
    for (double t = start + 0.04; t < end + 1; t += 0.04) {
      const QByteArray piece = sound.ReadUntil(t);
      EXPECT_LE(piece.size(), qsizetype(Rate) * StereoBytes / 20) << "at " << t;
      total += piece.size();
    }
    EXPECT_LE(total, qsizetype(std::llround((end - start) * Rate)) * StereoBytes);
    EXPECT_TRUE(sound.ReadUntil(1e12).isEmpty());
  }
}

TEST(SoundBoundsTest, AbsurdSampleRateIsRefusedAndTheVideoStillOpens) {
  const QString file = FixturePath(QStringLiteral("bounds_sound_rate_1ghz.avi"));
  TAudioSource sound;
  try {
    sound.Open(file, {Rate, 2, AV_SAMPLE_FMT_S16});
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message, "The sound format is not supported (1000000000 Hz, 1 channels)");
  }
  TMediaSource source;
  source.Open(file);
  EXPECT_EQ(source.Info().Length, 60);
  EXPECT_FALSE(source.Seek(59).isNull());
}

// A play through the worker with sound asked for: whether the sound plays, ends early or
// cannot be opened, every picture comes and the end of the play is told.
class TPlayWithSoundTest : public testing::TestWithParam<const char*> {};

TEST_P(TPlayWithSoundTest, EveryPictureComesAndTheEndIsTold) {
  auto cache = std::make_shared<TFrameCache>(int64_t(64) << 20);
  TMediaWorker worker(cache);
  const TOpenResult opened = worker.Open(FixturePath(QString::fromLatin1(GetParam())));
  ASSERT_TRUE(opened.Error.isEmpty()) << opened.Error.toStdString();
  QObject context;
  std::vector<int> pictures;
  int ended = -1;
  quint64 serial = 0;
  QObject::connect(&worker, &TMediaWorker::PlayPicture, &context, [&](quint64 s, int frame, const QImage&) {
    pictures.push_back(frame);
    worker.Consumed(s);
  });
  QObject::connect(&worker, &TMediaWorker::PlayEnded, &context, [&](quint64 s, int end) {
    if (s == serial) ended = end;
  });
  serial = worker.Play(0, opened.Info.Length, TAudioFormat{Rate, 2, AV_SAMPLE_FMT_S16});
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended >= 0; }, Patience));
  EXPECT_EQ(ended, opened.Info.Length);
  EXPECT_EQ(static_cast<int>(pictures.size()), opened.Info.Length);
}

INSTANTIATE_TEST_SUITE_P(Tracks, TPlayWithSoundTest,
                         testing::Values("bounds_sound_base.avi", "bounds_sound_scale.avi",
                                         "bounds_sound_rate_1ghz.avi", "bounds_sound_2to1.avi"),
                         [](const auto& info) { return QString::fromLatin1(info.param).section('.', 0, 0).toStdString(); });

// Pictures grow from 160 x 120 to 480 x 360 at the second keyframe: the recent pictures are
// counted by what each one holds, not by the size seen at open.
TEST(PictureBoundsTest, RecentPicturesStayWithinTheirBytesWhenPicturesGrow) {
  TMediaSource source;
  const int64_t budget = int64_t(8) * 480 * 360 * 3 / 2;
  source.SetRecentBudget(budget);
  source.Open(FixturePath(QStringLiteral("bounds_grow.avi")));
  EXPECT_EQ(source.Info().FrameSize, QSize(160, 120));
  ASSERT_EQ(source.Info().Length, 50);
  EXPECT_EQ(source.Seek(20).size(), QSize(160, 120));
  EXPECT_EQ(source.Seek(49).size(), QSize(480, 360));
  EXPECT_GT(source.RecentBytes(), 0);
  EXPECT_LE(source.RecentBytes(), budget);
  EXPECT_EQ(source.Seek(45).size(), QSize(480, 360));
  EXPECT_EQ(source.Seek(24).size(), QSize(160, 120));
}

// Pictures over the bound are refused: at open with a clear error; at a later keyframe the
// decoder refuses them and their frames fail with a message, never showing an earlier picture.
TEST(PictureBoundsTest, PicturesOverTheBoundAreRefused) {
  TMediaSource huge;
  try {
    huge.Open(FixturePath(QStringLiteral("bounds_huge.avi")));
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message, "The picture is too large to show (4112 x 4112; at most 16777216 pixels)");
  }
  TMediaSource source;
  source.Open(FixturePath(QStringLiteral("bounds_grow_huge.avi")));
  ASSERT_EQ(source.Info().Length, 28);
  for (int32_t f : {27, 25, 24, 26, 0}) {
    if (f < 25) {
      const QImage picture = source.Seek(f);
      ASSERT_FALSE(picture.isNull()) << f;
      EXPECT_EQ(picture.size(), QSize(160, 120)) << f;
      continue;
    }
    try {
      (void)source.Seek(f);
      ADD_FAILURE() << "frame " << f << " showed a picture";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.Message, "Frame " + std::to_string(f) + ": the picture is too large to show (4112\u00d74112)");
    }
  }
}

// The peak memory of the process so far.
int64_t PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_maxrss) * 1024;
}

// A 6 KB file whose INFO list makes FFmpeg's reader ask for 2 GB for one tag: that allocation
// is refused, the tag skipped, and the file opens without frames.
TEST(AllocationBoundsTest, OversizedInfoTagIsNotAllocated) {
  const int64_t before = PeakBytes();
  TMediaSource source;
  source.Open(TestDataPath(QStringLiteral("info_tag_2g.avi")));
  EXPECT_EQ(source.Info().Length, 0);
  EXPECT_LT(PeakBytes() - before, int64_t(256) << 20);
}

}  // namespace
