// Videos beyond AVI: Matroska, MP4, WebM, MPEG-TS, IVF and raw streams with H.264, HEVC, VP9,
// AV1 and MPEG-4 Part 2. Frame-exact decoding by frame number, checked against golden hashes
// of ffmpeg's own sequential decode; the cache of scanned frame tables; broken files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <thread>

#include "core/Exceptions.h"
#include "media/FrameTableCache.h"
#include "media/MediaSource.h"
#include "tests/video/VideoFixtures.h"

namespace {

// One row of the seek tests. Name finds the fixture file and its golden hashes, and, with its dot
// replaced, names the test; FrameRate is the rate the opened source must report.
struct TContainerCase {
  const char* Name;  // the fixture's file name
  double FrameRate;
};
void PrintTo(const TContainerCase& c, std::ostream* os) { *os << c.Name; }

// googletest takes only letters, digits and underscores in the name of a parameter, so the dot has
// to go: "c_h264.mkv" becomes "c_h264_mkv". Names must also stay unique within a suite.
std::string CaseName(const TContainerCase& c) {
  std::string name = c.Name;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

// googletest builds a new fixture object for each test, so every order of seeks starts on a newly
// opened source and inherits no decoder position from another test.
class TContainerSeekTest : public testing::TestWithParam<TContainerCase> {
protected:
  void SetUp() override {
    Golden = GoldenHashes(QString::fromLatin1(GetParam().Name));
    // The hashes are checked before the file is opened because the tests index Golden by frame
    // number. A fatal failure here ends SetUp, and googletest then skips the test body.
    ASSERT_FALSE(Golden.empty()) << "fixture missing: " << GetParam().Name;
    Source.Open(FixturePath(QString::fromLatin1(GetParam().Name)));
  }
  int32_t Count() const { return static_cast<int32_t>(Golden.size()); }
  // Seeks to the frames in the order given. A wrong picture is counted and the walk goes on, so
  // one run lists every bad frame; a null picture ends the walk at once. Frame numbers must lie in
  // 0 to Count() - 1, since they index Golden unchecked.
  void ExpectExact(const std::vector<int32_t>& order) {
    int wrong = 0;
    for (int32_t f : order) {
      const QImage picture = Source.Seek(f);
      ASSERT_FALSE(picture.isNull()) << "frame " << f;
      if (PictureHash(picture) != Golden[f]) {
        ++wrong;
        ADD_FAILURE() << "frame " << f << " shows the wrong picture";
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  std::vector<QString> Golden;
  TMediaSource Source;
};

TEST_P(TContainerSeekTest, LengthIsFFmpegsCountOfDecodedPictures) {
  EXPECT_EQ(Source.Info().Length, Count());
  EXPECT_EQ(Source.Info().FrameSize, QSize(320, 240));
  EXPECT_DOUBLE_EQ(Source.Info().FrameRate, GetParam().FrameRate);
}

TEST_P(TContainerSeekTest, SequentialDecodeMatchesEveryFrame) {
  int32_t frame = -1;
  QImage picture;
  int32_t count = 0;
  // Next fills in both the frame number and the picture, and returns false at the end. Comparing
  // the number with a count of our own catches a skipped or repeated frame, and the comparison
  // after the loop catches an early end.
  while (Source.Next(frame, picture)) {
    ASSERT_EQ(frame, count);
    EXPECT_EQ(PictureHash(picture), Golden[frame]) << "frame " << frame;
    ++count;
  }
  EXPECT_EQ(count, Count());
}

TEST_P(TContainerSeekTest, SeeksForwardInStrides) { ExpectExact(StrideOrder(Count())); }

TEST_P(TContainerSeekTest, SeeksBackwardFrameByFrame) {
  ExpectExact(BackwardOrder(static_cast<int32_t>(Golden.size())));
}

// The seed is fixed, so each run walks the same order and a failure can be repeated; the property
// puts the seed in the test report.
TEST_P(TContainerSeekTest, SeeksInShuffledOrder) {
  const unsigned seed = 20261224;
  RecordProperty("seed", static_cast<int>(seed));
  ExpectExact(ShuffledOrder(static_cast<int32_t>(Golden.size()), seed));
}

// SetUp has already opened the file, so its table must be in the cache by now, whether that open
// scanned it or found it there. The progress callback runs only during a scan, so a call to it is
// the failure. One seek in the middle, frame 100 of 200, shows that the cached table also leads to
// the right picture.
TEST_P(TContainerSeekTest, SecondOpenTakesTheCachedTable) {
  TFrameTable cached;
  ASSERT_TRUE(FrameTableCache::Load(FixturePath(QString::fromLatin1(GetParam().Name)), cached));
  EXPECT_EQ(cached.Packets(), Source.Table().Packets());
  TMediaSource again;
  again.Open(FixturePath(QString::fromLatin1(GetParam().Name)), [](int) -> bool {
    ADD_FAILURE() << "scanned again";
    return true;
  });
  EXPECT_EQ(again.Info().Length, Count());
  EXPECT_EQ(PictureHash(again.Seek(Count() / 2)), Golden[Count() / 2]);
}

INSTANTIATE_TEST_SUITE_P(Containers, TContainerSeekTest,
                         testing::Values(TContainerCase{"c_h264.mkv", 25}, TContainerCase{"c_h264.mp4", 25},
                                         TContainerCase{"c_trimmed.mp4", 25},
                                         TContainerCase{"c_nocues.mkv", 25}, TContainerCase{"c_hevc.mkv", 25},
                                         TContainerCase{"c_vp9.webm", 25}, TContainerCase{"c_av1.ivf", 25},
                                         TContainerCase{"c_mpeg4.ts", 25}, TContainerCase{"c_h264.264", 25},
                                         TContainerCase{"c_hevc.265", 25}),
                         [](const auto& info) { return CaseName(info.param); });

// The decoder a video is opened with: frame and slice threads on every core (at most 16) for
// H.264, HEVC, VP9 and AV1, one thread for MPEG-4 Part 2 (FFmpeg's own default is one thread).
struct TThreadCase {
  const char* Name;
  bool Threaded;
};
void PrintTo(const TThreadCase& c, std::ostream* os) { *os << c.Name; }

class TDecodeThreadsTest : public testing::TestWithParam<TThreadCase> {};

TEST_P(TDecodeThreadsTest, FrameThreadsOnEveryCoreWhereTheyPay) {
  TFormatContextPtr format;
  TCodecContextPtr codec;
  int stream = -1;
  TMediaSource::OpenStream(FixturePath(QString::fromLatin1(GetParam().Name)), AVMEDIA_TYPE_VIDEO, -1, format, codec,
                           stream);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the number of cores is unknown; the clamp makes that 1
  // thread, while 32 cores give 16.
  EXPECT_EQ(TMediaSource::DecodeThreads(), std::clamp(cores, 1, 16));
  if (!GetParam().Threaded) {
    EXPECT_EQ(codec->thread_count, 1);
    return;
  }
  EXPECT_EQ(codec->thread_count, TMediaSource::DecodeThreads());
  // FFmpeg's own decoders run frame threads; an external one (dav1d for AV1) threads itself.
  if (TMediaSource::DecodeThreads() > 1 && (codec->codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0) {
    // active_thread_type is what the codec really uses once opened, whereas thread_type is only
    // what was requested.
    EXPECT_NE(codec->active_thread_type & FF_THREAD_FRAME, 0);
  }
}

// CaseName reads nothing but the name, so the frame rate of 0 passed to it is a filler.
INSTANTIATE_TEST_SUITE_P(Codecs, TDecodeThreadsTest,
                         testing::Values(TThreadCase{"c_h264.mkv", true}, TThreadCase{"c_hevc.mkv", true},
                                         TThreadCase{"c_vp9.webm", true}, TThreadCase{"c_av1.ivf", true},
                                         TThreadCase{"c_h264.264", true}, TThreadCase{"c_mpeg4.ts", false}),
                         [](const auto& info) { return CaseName({info.param.Name, 0}); });

// A copy of a fixture in a folder of the test's own, so that it can be changed.
class TFrameTableCacheTest : public testing::Test {
protected:
  // QFile::copy refuses to overwrite, so a file left at the path is removed first. The check is an
  // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
  QString Copy(const char* Name) {
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(Name)), path));
    return path;
  }
  // Opens the video with a source of its own and returns 1 if the open scanned it, 0 if the table
  // came from the cache. Progress reports are the evidence, and several still count as one scan: a
  // raw stream reports at least twice. The callback returns true to let the scan go on.
  int Scans(const QString& Path, int32_t& Length) {
    int progress = 0;
    TMediaSource source;
    source.Open(Path, [&](int) {
      ++progress;
      return true;
    });
    Length = source.Info().Length;
    return progress > 0 ? 1 : 0;
  }
  QTemporaryDir Dir;
};

TEST_F(TFrameTableCacheTest, MissThenHit) {
  const QString path = Copy("c_h264.mkv");
  int32_t length = 0;
  EXPECT_EQ(Scans(path, length), 1);
  EXPECT_EQ(length, 200);
  // A plain QDir::Files listing leaves out hidden files, so the folder's .key is not counted. The
  // count of 1 holds only if the folder had no entries when the test began.
  EXPECT_EQ(QDir(FrameTableCache::Folder()).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(Scans(path, length), 0);
  EXPECT_EQ(length, 200);
}

TEST_F(TFrameTableCacheTest, FileChangedSinceIsScannedAgainAndItsEntryRewritten) {
  const QString path = Copy("c_av1.ivf");
  int32_t length = 0;
  ASSERT_EQ(Scans(path, length), 1);
  // Another video under the same name: a different size and time.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("c_h264.mkv")), path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The time is set a minute ahead so that it differs from the first copy's even if both were
  // written within the same tick of the file system's clock.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(Scans(path, length), 1);
  EXPECT_EQ(length, 200);
  EXPECT_EQ(Scans(path, length), 0);
  // An entry's file name comes from the video's path, so the second scan replaces the old entry
  // instead of adding one.
  EXPECT_EQ(QDir(FrameTableCache::Folder()).entryList(QDir::Files).size(), 1);
}

TEST_F(TFrameTableCacheTest, DamagedEntryIsIgnoredAndRewritten) {
  const QString path = Copy("c_hevc.mkv");
  int32_t length = 0;
  ASSERT_EQ(Scans(path, length), 1);
  const QStringList entries = QDir(FrameTableCache::Folder()).entryList(QDir::Files);
  ASSERT_EQ(entries.size(), 1);
  const QString entry = FrameTableCache::Folder() + QLatin1Char('/') + entries.front();
  using TDamage = std::function<void(QByteArray&)>;
  // One bit flipped in the middle, the last 30 bytes cut off, which reaches into the 32-byte
  // signature, an empty file, and 4096 bytes that were never an entry.
  const TDamage damages[] = {
      [](QByteArray& d) { d[d.size() / 2] ^= 0x10; }, [](QByteArray& d) { d.truncate(d.size() - 30); },
      [](QByteArray& d) { d.clear(); }, [](QByteArray& d) { d = QByteArray(4096, 'x'); }};
  // Each turn damages the entry the previous turn had rewritten, so the damages do not add up; the
  // final open without a scan proves that the entry is whole again.
  for (const TDamage& damage : damages) {
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray data = file.readAll();
    file.close();
    damage(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    // Closing flushes the damaged bytes to disk before Scans reads the entry.
    file.close();
    EXPECT_EQ(Scans(path, length), 1);
    EXPECT_EQ(length, 200);
    EXPECT_EQ(Scans(path, length), 0);
  }
}

TEST_F(TFrameTableCacheTest, ScanIsCancelledByItsProgress) {
  const QString path = Copy("c_h264.mp4");
  TMediaSource source;
  // A callback that returns false cancels the scan, and Open reports this by throwing.
  EXPECT_THROW(source.Open(path, [](int) { return false; }), EMCIDeviceError);
  EXPECT_TRUE(QDir(FrameTableCache::Folder()).entryList(QDir::Files).isEmpty());
}

// Cancelled in the packet scan (the first report) or in the decode that orders a raw stream's
// pictures (the report after the scan's only one): no cache entry, and the next open scans.
struct TCancelAt {
  const char* Name;
  int Report;  // the report whose answer cancels
};
void PrintTo(const TCancelAt& c, std::ostream* os) { *os << c.Name << " at report " << c.Report; }

// The base fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TScanCancelTest : public TFrameTableCacheTest, public testing::WithParamInterface<TCancelAt> {};

TEST_P(TScanCancelTest, LeavesNoCacheEntry) {
  const QString path = Copy(GetParam().Name);
  int reports = 0;
  TMediaSource source;
  // The counter is raised before it is compared. With Report 2 the answers are 1 < 2, go on, then
  // 2 < 2, cancel; with Report 1 the first answer cancels.
  EXPECT_THROW(source.Open(path, [&](int) { return ++reports < GetParam().Report; }), EMCIDeviceError);
  // Equality shows both that the scan got as far as the chosen report and that it asked nothing
  // more after being refused.
  EXPECT_EQ(reports, GetParam().Report);
  TFrameTable table;
  // Load also returns false for a stale entry, so the folder is checked as well to show that no
  // file was left.
  EXPECT_FALSE(FrameTableCache::Load(path, table));
  EXPECT_TRUE(QDir(FrameTableCache::Folder()).entryList(QDir::Files).isEmpty());
  int32_t length = 0;
  EXPECT_EQ(Scans(path, length), 1);
  EXPECT_EQ(length, 200);
}

INSTANTIATE_TEST_SUITE_P(Phases, TScanCancelTest,
                         testing::Values(TCancelAt{"c_h264.264", 1}, TCancelAt{"c_h264.264", 2},
                                         TCancelAt{"c_hevc.265", 2}, TCancelAt{"c_mpeg4.ts", 1}),
                         [](const auto& info) {
                           // The report number is part of the name because c_h264.264 appears
                           // twice: c_h264_264_at_1 and c_h264_264_at_2.
                           return CaseName({info.param.Name, 0}) + "_at_" + std::to_string(info.param.Report);
                         });

// Broken files: each opens with a clear error, or opens clamped and seeks without crash or hang.
struct TBrokenCase {
  const char* Name;
  const char* Error;  // null when the file opens
  const char* Base;   // the whole file it was cut from, whose frames it shows exactly
};
void PrintTo(const TBrokenCase& c, std::ostream* os) { *os << c.Name; }

class TBrokenContainerTest : public testing::TestWithParam<TBrokenCase> {};

// The row's Error decides the path. If it is set, Open must throw exactly that text and the test
// ends in the handler; if it is null, Open must succeed and the seeks follow.
TEST_P(TBrokenContainerTest, ClearErrorOrClampedSeeks) {
  const TBrokenCase& c = GetParam();
  TMediaSource source;
  try {
    source.Open(FixturePath(QString::fromLatin1(c.Name)));
  } catch (const EMCIDeviceError& e) {
    ASSERT_NE(c.Error, nullptr) << "failed with " << e.Message;
    EXPECT_EQ(e.Message, c.Error);
    return;
  }
  ASSERT_EQ(c.Error, nullptr) << "opened";
  const int32_t length = source.Info().Length;
  EXPECT_LE(length, 200);
  // Walks backward from the last frame, where a cut does its damage: for 200 frames 199, 194 and
  // so on down to 4. A length of 0 starts at -1 and skips the loop.
  for (int32_t f = length - 1; f >= 0; f -= 5) {
    // A frame whose picture the damage took fails with a message naming it.
    try {
      (void)source.Seek(f);
    } catch (const EMCIDeviceError& e) {
      const std::string frame = "Frame " + std::to_string(f);
      // rfind with position 0 tests for a prefix. The space or colon after the number keeps "Frame
      // 19" from matching a message about frame 199.
      EXPECT_TRUE(e.Message.rfind(frame + " ", 0) == 0 || e.Message.rfind(frame + ":", 0) == 0) << e.Message;
    }
  }
  // One past the last frame gives a null picture, not an exception.
  EXPECT_TRUE(source.Seek(length).isNull());
  if (c.Base == nullptr) return;
  // The frames well before the cut are whole.
  const std::vector<QString> golden = GoldenHashes(QString::fromLatin1(c.Base));
  // Only the first half is compared, every third frame: for a length of 200 that is 0 to 99. These
  // seeks stand outside a try block, so a frame that cannot be decoded here fails the test.
  for (int32_t f = 0; f < length / 2; f += 3)
    EXPECT_EQ(PictureHash(source.Seek(f)), golden[f]) << "frame " << f;
}

// FFmpeg's own text for AVERROR_INVALIDDATA, compared word for word.
const char* const InvalidData = "Invalid data found when processing input";
// Rows with an Error need no Base, since the test ends before any picture is compared. The noise
// rows have neither: they must open, stay within the length limit and survive the seeks, but their
// pictures are not checked.
const TBrokenCase BrokenCases[] = {
    {"cut10_c_h264.mkv", nullptr, "c_h264.mkv"},
    {"cut60_c_h264.mkv", nullptr, "c_h264.mkv"},
    {"cut10_c_h264.mp4", InvalidData, nullptr},
    {"cut60_c_h264.mp4", InvalidData, nullptr},
    {"cut10_c_hevc.mkv", nullptr, "c_hevc.mkv"},
    {"cut60_c_hevc.mkv", nullptr, "c_hevc.mkv"},
    {"cut10_c_vp9.webm", nullptr, "c_vp9.webm"},
    {"cut60_c_vp9.webm", nullptr, "c_vp9.webm"},
    {"cut10_c_av1.ivf", nullptr, "c_av1.ivf"},
    {"cut60_c_av1.ivf", nullptr, "c_av1.ivf"},
    {"cut10_c_mpeg4.ts", nullptr, "c_mpeg4.ts"},
    {"cut60_c_mpeg4.ts", nullptr, "c_mpeg4.ts"},
    {"cut10_c_h264.264", nullptr, "c_h264.264"},
    {"cut60_c_h264.264", nullptr, "c_h264.264"},
    {"c_cutnal.264", nullptr, "c_h264.264"},
    {"noise_c_h264.mkv", nullptr, nullptr},
    {"noise_c_h264.mp4", nullptr, nullptr},
    {"noise_c_hevc.mkv", nullptr, nullptr},
    {"noise_c_vp9.webm", nullptr, nullptr},
    {"noise_c_av1.ivf", nullptr, nullptr},
    {"noise_c_mpeg4.ts", nullptr, nullptr},
    {"noise_c_h264.264", nullptr, nullptr},
    {"c_zeroed_cues.mkv", nullptr, "c_h264.mkv"},
    {"c_zeroed_index.mp4", InvalidData, nullptr},
    {"c_dims_huge.mkv", nullptr, "c_h264.mkv"},
    {"c_sound_only.mp4", "Stream not found", nullptr},
    {"c_sound_only.mkv", "Stream not found", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Files, TBrokenContainerTest, testing::ValuesIn(BrokenCases), [](const auto& info) {
  return CaseName({info.param.Name, 0});
});

}  // namespace
