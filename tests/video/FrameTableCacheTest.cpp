// The frame-table cache against tampering: whatever stands at an entry's name is replaced, never
// written through or read when it is no regular file of its bound; an entry forged with a fresh
// checksum, or one written with the folder's own secret but telling what the video cannot hold,
// is stale, and the video is scanned again with its true frames.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "media/FrameTable.h"
#include "media/FrameTableCache.h"
#include "media/MediaSource.h"
#include "tests/tools/SmallFileSystem.h"
#include "tests/video/VideoFixtures.h"
#include "tests/tools/FileBytes.h"

namespace {

// An entry taken apart: everything before the packets, the packets, the signature.
struct TEntry {
  static constexpr int PacketBytes = 24;
  QByteArray Head;  // magic, size, time, path, count
  QByteArray Packets;
  QByteArray Signature;

  static TEntry Of(const QByteArray& Data) {
    TEntry e;
    uint32_t pathBytes = 0;
    std::memcpy(&pathBytes, Data.constData() + 24, 4);
    const qsizetype head = 28 + pathBytes + 8;
    e.Head = Data.left(head);
    e.Packets = Data.mid(head, Data.size() - head - 32);
    e.Signature = Data.right(32);
    return e;
  }
  int Count() const { return static_cast<int>(Packets.size() / PacketBytes); }
  template <typename T>
  void Set(int Packet, int Offset, T Value) {
    std::memcpy(Packets.data() + Packet * PacketBytes + Offset, &Value, sizeof Value);
  }
  void SetCount(uint64_t Count) { std::memcpy(Head.data() + Head.size() - 8, &Count, 8); }
  QByteArray Unsigned() const { return Head + Packets; }
  // Signed as the program signs, with the folder's secret: only validation can refuse it.
  QByteArray SignedWith(const QByteArray& Secret) const {
    return Unsigned() + QMessageAuthenticationCode::hash(Unsigned(), Secret, QCryptographicHash::Sha256);
  }
};

class FrameTableCacheTamperTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    QDir(FrameTableCache::Folder()).removeRecursively();
    Video = Copy("c_h264.mkv");
    Decoy = FDir.filePath(QStringLiteral("decoy"));
    WriteBytes(Decoy, "the decoy's own bytes");
  }
  QString Copy(const char* Name) {
    const QString path = FDir.filePath(QString::fromLatin1(Name));
    EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(Name)), path));
    return path;
  }
  // Opens the video: whether it was scanned, and its length.
  bool Scanned(const QString& Path, int32_t& Length) {
    bool scanned = false;
    TMediaSource source;
    source.Open(Path, [&](int) {
      scanned = true;
      return true;
    });
    Length = source.Info().Length;
    return scanned;
  }
  QString EntryOf(const QString& Path) const {
    return FrameTableCache::Folder() + QLatin1Char('/') +
           QString::fromLatin1(
               QCryptographicHash::hash(QFile::encodeName(Path), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".frames");
  }
  QByteArray Secret() const { return ReadBytes(FrameTableCache::Folder() + QStringLiteral("/.key")); }
  QTemporaryDir FDir;
  QString Video, Decoy;
};

// ---- What stands at an entry's name ----

struct TStanding {
  const char* Name;
  std::function<bool(const QString& Entry, const QString& Decoy, int64_t VideoSize)> Make;
};
void PrintTo(const TStanding& c, std::ostream* os) { *os << c.Name; }

class AtTheEntrysName : public FrameTableCacheTamperTest, public testing::WithParamInterface<TStanding> {};

TEST_P(AtTheEntrysName, IsRescannedAndReplacedWithoutTouchingItsTarget) {
  const QString entry = EntryOf(Video);
  ASSERT_TRUE(QDir().mkpath(FrameTableCache::Folder()));
  ASSERT_TRUE(GetParam().Make(entry, Decoy, QFileInfo(Video).size()));
  int32_t length = 0;
  EXPECT_TRUE(Scanned(Video, length));
  EXPECT_EQ(length, 200);
  EXPECT_EQ(ReadBytes(Decoy), QByteArray("the decoy's own bytes"));
  EXPECT_TRUE(S_ISREG(ModeOf(entry)));
  EXPECT_EQ(ModeOf(entry) & 07777, 0600u);
  EXPECT_EQ(ModeOf(FrameTableCache::Folder() + QStringLiteral("/.key")) & 07777, 0600u);
  EXPECT_FALSE(Scanned(Video, length));
  EXPECT_EQ(length, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AtTheEntrysName,
    testing::Values(TStanding{"ALinkToADecoy",
                              [](const QString& e, const QString& d, int64_t) { return QFile::link(d, e); }},
                    TStanding{"AFifo",
                              [](const QString& e, const QString&, int64_t) {
                                return ::mkfifo(QFile::encodeName(e).constData(), 0600) == 0;
                              }},
                    TStanding{"ALinkToZeros",
                              [](const QString& e, const QString&, int64_t) {
                                return ::symlink("/dev/zero", QFile::encodeName(e).constData()) == 0;
                              }},
                    // More than a table of one packet for every byte of the video takes.
                    TStanding{"AFileOverItsBound",
                              [](const QString& e, const QString&, int64_t videoSize) {
                                QFile file(e);
                                return file.open(QIODevice::WriteOnly) && file.resize(videoSize * 24 + 4096);
                              }}),
    [](const testing::TestParamInfo<TStanding>& info) { return std::string(info.param.Name); });

TEST_F(FrameTableCacheTamperTest, TheFolderIsMadePrivate) {
  QDir(FrameTableCache::Folder()).removeRecursively();
  int32_t length = 0;
  ASSERT_TRUE(Scanned(Video, length));
  EXPECT_EQ(ModeOf(FrameTableCache::Folder()) & 07777, 0700u);
}

// ---- Forged entries ----

struct TForgery {
  const char* Name;
  // Changes the video's true entry; returns the bytes put at its name.
  std::function<QByteArray(TEntry& Entry, const QByteArray& Secret, const QByteArray& OtherEntry)> Forge;
};
void PrintTo(const TForgery& c, std::ostream* os) { *os << c.Name; }

class ForgedEntry : public FrameTableCacheTamperTest, public testing::WithParamInterface<TForgery> {};

TEST_P(ForgedEntry, IsStaleAndTheVideoShowsItsTrueFrames) {
  const QString other = Copy("c_hevc.mkv");
  int32_t length = 0;
  ASSERT_TRUE(Scanned(other, length));
  ASSERT_TRUE(Scanned(Video, length));
  ASSERT_FALSE(Scanned(Video, length));
  const QString entry = EntryOf(Video);
  TEntry parts = TEntry::Of(ReadBytes(entry));
  ASSERT_EQ(parts.Count(), 200);
  WriteBytes(entry, GetParam().Forge(parts, Secret(), ReadBytes(EntryOf(other))));
  TFrameTable table;
  EXPECT_FALSE(FrameTableCache::Load(Video, table));
  TMediaSource source;
  bool scanned = false;
  source.Open(Video, [&](int) { return scanned = true; });
  EXPECT_TRUE(scanned);
  ASSERT_EQ(source.Info().Length, 200);
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("c_h264.mkv"));
  for (const int32_t frame : {0, 1, 57, 199})
    EXPECT_EQ(PictureHash(source.Seek(frame)), golden[frame]) << frame;
}

constexpr int PtsAt = 0, PosAt = 8, SizeAt = 16;

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForgedEntry,
    testing::Values(
        // Without the secret: a fresh SHA-1 as entries once had, another video's entry, a cut one.
        TForgery{"FreshUnkeyedChecksum",
                 [](TEntry& e, const QByteArray&, const QByteArray&) {
                   e.Set<int64_t>(5, PtsAt, 1);
                   const QByteArray sum = QCryptographicHash::hash(e.Unsigned(), QCryptographicHash::Sha256);
                   return e.Unsigned() + sum;
                 }},
        TForgery{"AnotherVideosEntry",
                 [](TEntry&, const QByteArray&, const QByteArray& other) { return other; }},
        TForgery{"Truncated",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   return e.SignedWith(secret).left(e.Head.size() + 100 * TEntry::PacketBytes);
                 }},
        TForgery{"TruncatedAndRecounted",
                 [](TEntry& e, const QByteArray&, const QByteArray&) {
                   e.Packets.truncate(100 * TEntry::PacketBytes);
                   e.SetCount(100);
                   return e.Unsigned() + e.Signature;
                 }},
        // With the secret: what the table says is checked against the video.
        TForgery{"TimestampFarBeyondTheStream",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   e.Set<int64_t>(7, PtsAt, std::numeric_limits<int64_t>::max());
                   return e.SignedWith(secret);
                 }},
        TForgery{"TimestampFarBeforeTheStream",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   e.Set<int64_t>(7, PtsAt, std::numeric_limits<int64_t>::min() + 1);
                   return e.SignedWith(secret);
                 }},
        TForgery{"SizesZero",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   for (int i = 0; i < e.Count(); ++i) e.Set<int32_t>(i, SizeAt, 0);
                   return e.SignedWith(secret);
                 }},
        TForgery{"ASizeBeyondTheFile",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   e.Set<int32_t>(3, SizeAt, std::numeric_limits<int32_t>::max());
                   return e.SignedWith(secret);
                 }},
        TForgery{"APositionBeyondTheFile",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   e.Set<int64_t>(3, PosAt, int64_t{1} << 40);
                   return e.SignedWith(secret);
                 }},
        TForgery{"ANegativePosition",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   e.Set<int64_t>(3, PosAt, -7);
                   return e.SignedWith(secret);
                 }},
        TForgery{"UnknownFlags",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   e.Set<int32_t>(3, 20, 0x100);
                   return e.SignedWith(secret);
                 }},
        TForgery{"MorePacketsThanTheFileHasBytes",
                 [](TEntry& e, const QByteArray& secret, const QByteArray&) {
                   int64_t videoSize = 0;
                   std::memcpy(&videoSize, e.Head.constData() + 8, 8);
                   const QByteArray first = e.Packets.left(TEntry::PacketBytes);
                   e.Packets = first.repeated(videoSize + 1);
                   e.SetCount(videoSize + 1);
                   return e.SignedWith(secret);
                 }}),
    [](const testing::TestParamInfo<TForgery>& info) { return std::string(info.param.Name); });

// ---- An AVI's picture types ----

// An AVI's table comes from its index; the types of its chunks, read once from the chunks, are
// kept in its entry. An entry that is not the AVI's as it is now is stale: the types are read
// again, the same as the first time, and the entry is written anew.
struct TTypesForgery {
  const char* Name;
  std::function<QByteArray(TEntry& Entry, const QByteArray& Secret)> Forge;
};
void PrintTo(const TTypesForgery& c, std::ostream* os) { *os << c.Name; }

class ForgedTypesEntry : public FrameTableCacheTamperTest,
                         public testing::WithParamInterface<TTypesForgery> {};

TEST_P(ForgedTypesEntry, IsStaleAndTheTypesAreReadAgain) {
  const QString avi = Copy("video_bf2.avi");
  const std::vector<TVideoFrame> read = TMediaSource::ReadVideoFrames(avi);
  ASSERT_TRUE(std::any_of(read.begin(), read.end(), [](const TVideoFrame& f) { return f.Type == 'B'; }));
  const QString entry = EntryOf(avi);
  const QByteArray written = ReadBytes(entry);
  ASSERT_TRUE(written.startsWith("BRVTYPE1"));
  EXPECT_EQ(TMediaSource::ReadVideoFrames(avi), read);
  TEntry parts = TEntry::Of(written);
  WriteBytes(entry, GetParam().Forge(parts, Secret()));
  EXPECT_EQ(TMediaSource::ReadVideoFrames(avi), read);
  EXPECT_EQ(ReadBytes(entry), written);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForgedTypesEntry,
    testing::Values(TTypesForgery{"ChangedWithoutTheSecret",
                                  [](TEntry& e, const QByteArray&) {
                                    e.Packets[3] = static_cast<char>(0x11);
                                    return e.Unsigned() + e.Signature;
                                  }},
                    TTypesForgery{"ACodeThatIsNoType",
                                  [](TEntry& e, const QByteArray& secret) {
                                    e.Packets[0] = static_cast<char>(0x9a);
                                    return e.SignedWith(secret);
                                  }},
                    TTypesForgery{"OneChunkShort",
                                  [](TEntry& e, const QByteArray& secret) {
                                    uint64_t count = 0;
                                    std::memcpy(&count, e.Head.constData() + e.Head.size() - 8, 8);
                                    e.SetCount(count - 2);
                                    e.Packets.chop(1);
                                    return e.SignedWith(secret);
                                  }},
                    TTypesForgery{"AByteTooMany",
                                  [](TEntry& e, const QByteArray& secret) {
                                    e.Packets.append('\x11');
                                    return e.SignedWith(secret);
                                  }},
                    // A scanned table's kind at the AVI's name.
                    TTypesForgery{"AnotherKindOfEntry",
                                  [](TEntry& e, const QByteArray& secret) {
                                    e.Head.replace(0, 8, "BRVTABL3");
                                    return e.SignedWith(secret);
                                  }}),
    [](const testing::TestParamInfo<TTypesForgery>& info) { return std::string(info.param.Name); });

// What a whole entry of the AVI says is what the next open shows: the types are not read again.
TEST_F(FrameTableCacheTamperTest, AnAvisTypesComeFromItsEntry) {
  const QString avi = Copy("video_bf2.avi");
  const std::vector<TVideoFrame> read = TMediaSource::ReadVideoFrames(avi);
  const QString entry = EntryOf(avi);
  TEntry parts = TEntry::Of(ReadBytes(entry));
  parts.Packets.fill(static_cast<char>(0x11));  // every chunk a P picture
  WriteBytes(entry, parts.SignedWith(Secret()));
  const std::vector<TVideoFrame> cached = TMediaSource::ReadVideoFrames(avi);
  ASSERT_EQ(cached.size(), read.size());
  for (size_t f = 0; f < cached.size(); ++f) {
    EXPECT_EQ(cached[f].Size, read[f].Size) << f;
    // The placeholder of a packed B-frame shows the B picture held back for it.
    EXPECT_EQ(cached[f].Type, cached[f].Size <= 8 ? 'B' : 'P') << f;
  }
}

// ---- A full disk ----

// The second process: the cache on a file system of its own, opened with room for the folder's
// key only, then with room again; what each open did and what it left in the folder.
int ScanOnAFullDisk(const QString& Folder) {
  if (!MountSmallFileSystem(QFile::encodeName(Folder))) return NoFileSystemHere;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder));
  const QString video = FixturePath(QStringLiteral("c_h264.mkv"));
  const auto open = [&](const char* when) {
    bool scanned = false;
    TMediaSource source;
    source.Open(video, [&](int) { return scanned = true; });
    std::printf("%s: %d frames, %s; left: %s\n", when, source.Info().Length, scanned ? "scanned" : "cached",
                QDir(FrameTableCache::Folder())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
                    .join(u' ')
                    .toUtf8()
                    .constData());
  };
  // The first open makes the folder and its key; its entry is taken away again.
  open("first");
  for (const QString& entry :
       QDir(FrameTableCache::Folder()).entryList({QStringLiteral("*.frames")}, QDir::Files))
    if (!QFile::remove(FrameTableCache::Folder() + QLatin1Char('/') + entry)) return 1;
  if (!FillToOnePage(Folder)) return 2;
  open("full");
  open("still full");
  if (!QFile::remove(Folder + QStringLiteral("/filler"))) return 3;
  open("freed");
  open("again");
  return 0;
}

const bool FullDiskChild = [] {
  const QByteArray folder = qgetenv("BREVANTIS_FULL_DISK_CACHE");
  if (folder.isEmpty()) return false;
  const int code = ScanOnAFullDisk(QString::fromLocal8Bit(folder));
  std::fflush(stdout);
  std::_Exit(code);
}();

// An entry of some 5 KB does not fit the one page left: the save leaves nothing behind, no
// entry of 0 bytes and no temporary, and the next open scans again.
TEST_F(FrameTableCacheTamperTest, AFullDiskLeavesNoEntryBehind) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BREVANTIS_FULL_DISK_CACHE"), FDir.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForFinished(120000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
  if (child.exitCode() == NoFileSystemHere) GTEST_SKIP() << "no file system of its own can be mounted here";
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  const QString entry = QFileInfo(EntryOf(FixturePath(QStringLiteral("c_h264.mkv")))).fileName();
  const std::string expected = "first: 200 frames, scanned; left: .key " + entry.toStdString() +
                               "\n"
                               "full: 200 frames, scanned; left: .key\n"
                               "still full: 200 frames, scanned; left: .key\n"
                               "freed: 200 frames, scanned; left: .key " +
                               entry.toStdString() +
                               "\n"
                               "again: 200 frames, cached; left: .key " +
                               entry.toStdString() + "\n";
  EXPECT_EQ(child.readAllStandardOutput().toStdString(), expected);
}

}  // namespace
