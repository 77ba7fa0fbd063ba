// Stores that are not read: a FIFO, a device behind a link, a file far beyond any real store. A
// run starts from the defaults and says so once; the save replaces what stood there, keeping an
// oversize file aside; a kept copy is as private as the store it copies.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "settings/Registry.h"
#include "tests/tools/FileBytes.h"

namespace {

const QString MainKey = QStringLiteral("\\Software\\Tamberlow\\Brevantis");
constexpr qint64 Cap = qint64(256) << 20;

const QByteArray Clean =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n\"Left\"=dword:00000007\n\n";

class RegistryRefusalTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFile = FDir.filePath(QStringLiteral("Brevantis.reg"));
    TRegistry::SetStoreNotice([this](const std::string& message) { FNotices.push_back(message); });
  }
  void TearDown() override { TRegistry::SetStoreNotice({}); }
  // What a start reads: the stored value, or none.
  bool ReadsLeft() {
    TRegistry registry(KEY_QUERY_VALUE, FFile);
    if (!registry.OpenKey(MainKey, false)) return false;
    try {
      return registry.ReadInteger(QStringLiteral("Left")) == 7;
    } catch (const ERegistryException&) {
      return false;
    }
  }
  QTemporaryDir FDir;
  QString FFile;
  std::vector<std::string> FNotices;
};

struct TRefusedCase {
  const char* Name;
  std::function<bool(const QString& Store)> Make;
  const char* Reason;
  bool KeptAside;  // the file itself is the kept copy after the save
};
void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.Name; }

class RefusedStore : public RegistryRefusalTest, public testing::WithParamInterface<TRefusedCase> {};

// Each would block the start for good, or read until memory runs out.
TEST_P(RefusedStore, StartsFromTheDefaultsWithOneMessageAndIsReplacedBySave) {
  const TRefusedCase& c = GetParam();
  ASSERT_TRUE(c.Make(FFile));
  EXPECT_FALSE(ReadsLeft());
  EXPECT_FALSE(ReadsLeft());
  ASSERT_EQ(FNotices.size(), 1u);
  EXPECT_EQ(FNotices[0], "The settings in '" + FFile.toStdString() + "' are not used (" + c.Reason +
                             "); the defaults apply");
  {
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(MainKey, true));
    registry.WriteInteger(QStringLiteral("Left"), 7);
    EXPECT_NO_THROW(registry.CloseKey());
  }
  EXPECT_TRUE(S_ISREG(ModeOf(FFile)));
  EXPECT_EQ(ModeOf(FFile) & 07777, 0600u);
  EXPECT_TRUE(ReadsLeft());
  const QString backup = FFile + QStringLiteral(".bak");
  EXPECT_EQ(QFileInfo(backup).size(), c.KeptAside ? Cap + 1 : 0);
  EXPECT_EQ(QFile::exists(backup), c.KeptAside);
  EXPECT_EQ(FNotices.size(), 1u);
}

bool Link(const char* target, const QString& store) {
  return ::symlink(target, QFile::encodeName(store).constData()) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedStore,
    testing::Values(
        TRefusedCase{"AFifo",
                     [](const QString& s) { return ::mkfifo(QFile::encodeName(s).constData(), 0600) == 0; },
                     "it is not a regular file", false},
        TRefusedCase{"ALinkToZeros", [](const QString& s) { return Link("/dev/zero", s); },
                     "it is a symbolic link", false},
        TRefusedCase{"ALinkToRandomBytes", [](const QString& s) { return Link("/dev/urandom", s); },
                     "it is a symbolic link", false},
        TRefusedCase{"AFileOverTheCap",
                     [](const QString& s) {
                       QFile file(s);
                       return file.open(QIODevice::WriteOnly) && file.write(Clean) == Clean.size() &&
                              file.resize(Cap + 1);
                     },
                     "it is larger than 268435456 bytes", true}),
    [](const testing::TestParamInfo<TRefusedCase>& info) { return std::string(info.param.Name); });

TEST_F(RegistryRefusalTest, AStoreWithinTheCapIsRead) {
  WriteBytes(FFile, Clean);
  EXPECT_TRUE(ReadsLeft());
  EXPECT_TRUE(FNotices.empty());
}

// ---- The kept copy of a damaged store ----

class KeptCopy : public RegistryRefusalTest, public testing::WithParamInterface<mode_t> {};

TEST_P(KeptCopy, HasTheStoresOwnMode) {
  const QByteArray damaged = Clean + "this line is no part of a store\n";
  WriteBytes(FFile, damaged);
  ASSERT_EQ(::chmod(QFile::encodeName(FFile).constData(), GetParam()), 0);
  const mode_t old = ::umask(0);
  {
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(MainKey, true));
    registry.WriteInteger(QStringLiteral("Top"), 1);
    EXPECT_NO_THROW(registry.CloseKey());
  }
  ::umask(old);
  const QString backup = FFile + QStringLiteral(".bak");
  EXPECT_EQ(ReadBytes(backup), damaged);
  EXPECT_EQ(ModeOf(backup) & 07777, GetParam());
  EXPECT_EQ(ModeOf(FFile) & 07777, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptCopy, testing::Values(mode_t{0600}, mode_t{0640}, mode_t{0644}));

// A link at the kept copy's name is replaced too: the copy is never written through it.
TEST_F(RegistryRefusalTest, AKeptCopyIsNeverWrittenThroughALink) {
  const QString decoy = FDir.filePath(QStringLiteral("decoy"));
  WriteBytes(decoy, "the decoy's own bytes");
  WriteBytes(FFile, Clean + "garbage\n");
  ASSERT_TRUE(QFile::link(decoy, FFile + QStringLiteral(".bak")));
  {
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(MainKey, true));
    registry.WriteInteger(QStringLiteral("Top"), 1);
    EXPECT_NO_THROW(registry.CloseKey());
  }
  EXPECT_EQ(ReadBytes(decoy), QByteArray("the decoy's own bytes"));
  EXPECT_FALSE(QFileInfo(FFile + QStringLiteral(".bak")).isSymLink());
  EXPECT_EQ(ReadBytes(FFile + QStringLiteral(".bak")), Clean + "garbage\n");
}

}  // namespace
