// The sound track: decoded from any instant, converted to the device's format, seamless
// from one read to the next. The fixture's track is a 440 Hz sine at an eighth of full scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Exceptions.h"
#include "media/AudioOutput.h"
#include "media/AudioSource.h"
#include "tests/tools/Fixtures.h"

namespace {

constexpr int Rate = 44100;

// The largest difference between the samples and the sine from sample First of the track on.
int SineError(const QByteArray& data, int64_t first) {
  const auto* samples = reinterpret_cast<const int16_t*>(data.constData());
  int worst = 0;
  for (qsizetype i = 0; i < data.size() / 2; ++i) {
    const double expected = std::sin(2 * std::numbers::pi * 440 * double(first + i) / Rate) * 32767 / 8;
    worst = std::max(worst, static_cast<int>(std::abs(samples[i] - expected)));
  }
  return worst;
}

TEST(AudioSourceTest, ReadsFromAnyInstantSeamlessly) {
  TAudioSource sound;
  sound.Open(FixturePath(QStringLiteral("video_audio.avi")), {Rate, 1, AV_SAMPLE_FMT_S16});
  sound.Start(1.0);
  const QByteArray first = sound.ReadUntil(1.5);
  EXPECT_EQ(first.size(), Rate / 2 * 2);
  EXPECT_LE(SineError(first, Rate), 4);
  const QByteArray second = sound.ReadUntil(2.0);
  EXPECT_EQ(second.size(), Rate / 2 * 2);
  EXPECT_LE(SineError(second, Rate + Rate / 2), 4);
  // Back to an earlier instant, in the middle of a packet.
  sound.Start(0.25);
  const QByteArray early = sound.ReadUntil(0.35);
  EXPECT_EQ(early.size(), Rate / 10 * 2);
  EXPECT_LE(SineError(early, Rate / 4), 4);
}

TEST(AudioSourceTest, ConvertsToStereoAndEndsWithTheTrack) {
  TAudioSource sound;
  sound.Open(FixturePath(QStringLiteral("video_audio.avi")), {48000, 2, AV_SAMPLE_FMT_FLT});
  sound.Start(5.5);
  const QByteArray tail = sound.ReadUntil(10.0);
  const int bytesPerFrame = 2 * 4;
  EXPECT_GT(tail.size(), 48000 / 4 * bytesPerFrame);
  EXPECT_LT(tail.size(), 48000 * bytesPerFrame);
  EXPECT_EQ(tail.size() % bytesPerFrame, 0);
  EXPECT_TRUE(sound.ReadUntil(11.0).isEmpty());
}

TEST(AudioSourceTest, FileWithoutSoundFails) {
  TAudioSource sound;
  try {
    sound.Open(FixturePath(QStringLiteral("video_bf0.avi")), {Rate, 2, AV_SAMPLE_FMT_S16});
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message, "Stream not found");
  }
}

// Sound tracks of other containers and codecs, lossy: the same sine within a few percent of its
// power, as many samples as asked for.
class TContainerSoundTest : public testing::TestWithParam<const char*> {};

TEST_P(TContainerSoundTest, ReadsTheSineFromAnyInstant) {
  TAudioSource sound;
  sound.Open(FixturePath(QString::fromLatin1(GetParam())), {Rate, 1, AV_SAMPLE_FMT_S16});
  for (double start : {2.0, 0.5}) {
    sound.Start(start);
    const QByteArray data = sound.ReadUntil(start + 0.5);
    ASSERT_EQ(data.size(), Rate / 2 * 2) << "from " << start;
    const auto* samples = reinterpret_cast<const int16_t*>(data.constData());
    double power = 0;
    for (qsizetype i = 0; i < data.size() / 2; ++i) power += double(samples[i]) * samples[i];
    const double rms = std::sqrt(power / double(data.size() / 2));
    EXPECT_NEAR(rms, 32767.0 / 8 / std::numbers::sqrt2, 32767.0 / 8 * 0.1) << "from " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TContainerSoundTest, testing::Values("c_h264.mp4", "c_vp9.webm", "c_mpeg4.ts"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace

namespace {

// The device's side: it always gets what it asks for, silence where the sound ran out, and
// the sound can be moved against the clock.
TEST(AudioBufferTest, FeedsSilenceWhenDryAndMovesTheSound) {
  TAudioBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  buffer.Append(QByteArray("abcdef"));
  EXPECT_EQ(buffer.read(4), QByteArray("abcd"));
  EXPECT_EQ(buffer.read(4), QByteArray("ef\0\0", 4));
  buffer.Append(QByteArray("123456"));
  buffer.Skip(2);
  buffer.Delay(3);
  EXPECT_EQ(buffer.read(7), QByteArray("\0\0\0"
                                       "3456",
                                       7));
  buffer.Append(QByteArray("xy"));
  buffer.Clear();
  EXPECT_EQ(buffer.read(2), QByteArray("\0\0", 2));
}

}  // namespace
