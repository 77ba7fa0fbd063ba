// Saves of the settings store that cannot go through: each step of a save failing in turn, a
// real file system left with one free page, locks that cannot be taken, links as the file.
// Whatever fails, the old file stays whole, nothing is left behind and the save says so once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "settings/Registry.h"
#include "tests/tools/SmallFileSystem.h"
#include "tests/tools/FileBytes.h"

namespace {

const QString MainKey = QStringLiteral("\\Software\\Tamberlow\\Brevantis");
const QString OtherPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\Other");

// A store as a nearly full disk once wiped it: this program's keys and 90 values of another.
QByteArray StoreOfTwoPrograms() {
  QByteArray text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n"
      "\"Left\"=dword:00000000\n\"RecentFiles\"=\"/tmp/corpus/small.pass\"\n\"Font.Size\"=dword:0000000c\n\n"
      "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n\"FPS\"=hex:60,e5,d0,22,db,f9,37,40\n\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n";
  for (int i = 0; i < 90; ++i) text += "\"V" + QByteArray::number(i) + "\"=\"" + QByteArray(40, 'x') + "\"\n";
  return text + '\n';
}

// What a close writes, in two keys, more than one page of it.
void WriteSome(TRegistry& Registry) {
  ASSERT_TRUE(Registry.OpenKey(MainKey, true));
  Registry.WriteInteger(QStringLiteral("Left"), 120);
  Registry.WriteString(QStringLiteral("RecentFiles"), QStringLiteral("/tmp/") + QString(5000, u'r'));
  ASSERT_TRUE(Registry.OpenKey(MainKey + QStringLiteral("\\Video"), true));
  Registry.WriteInteger(QStringLiteral("Top"), 7);
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// The message of the one failure a save raises, or nothing.
std::optional<std::string> Save(TRegistry& Registry) {
  try {
    Registry.CloseKey();
  } catch (const ERegistryException& e) {
    return e.Message;
  }
  return std::nullopt;
}

class RegistrySaveTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFolder = FDir.filePath(QStringLiteral("settings"));
    ASSERT_TRUE(QDir().mkpath(FFolder));
    FFile = FFolder + QStringLiteral("/Brevantis.reg");
  }
  std::string Failed(const std::string& Reason) const {
    return "Failed to save the settings in '" + FFile.toStdString() + "': " + Reason;
  }
  QTemporaryDir FDir;
  QString FFolder, FFile;
};

// ---- Every step failing in turn ----

struct StepCase {
  const char* name;
  std::optional<QByteArray> old;  // none: no file yet
  std::vector<TSaveStep> steps;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class FailingStepTest : public RegistrySaveTest, public testing::WithParamInterface<StepCase> {
protected:
  void PutOld() {
    QDir(FFolder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(FFolder));
    if (GetParam().old) WriteBytes(FFile, *GetParam().old);
  }
};

TEST_P(FailingStepTest, KeepsTheOldFileWholeAndSaysSoOnce) {
  const StepCase& c = GetParam();
  // The steps of a save that goes through.
  PutOld();
  std::vector<TSaveStep> steps;
  {
    TRegistry registry(KEY_WRITE, FFile);
    registry.SetSaveFault([&](TSaveStep step) {
      steps.push_back(step);
      return 0;
    });
    WriteSome(registry);
    EXPECT_EQ(Save(registry), std::nullopt);
  }
  ASSERT_EQ(steps, c.steps);
  EXPECT_EQ(TRegistry(KEY_READ, FFile).OpenKey(MainKey + QStringLiteral("\\Video"), false), true);

  for (size_t failing = 0; failing < steps.size(); ++failing) {
    SCOPED_TRACE("failing step " + std::to_string(failing));
    PutOld();
    size_t step = 0;
    TRegistry registry(KEY_WRITE, FFile);
    registry.SetSaveFault([&](TSaveStep) { return step++ == failing ? ENOSPC : 0; });
    WriteSome(registry);
    const std::optional<std::string> message = Save(registry);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->starts_with(Failed("")) && message->ends_with("No space left on device"))
        << *message;
    // Once said, the changes are gone: nothing is tried again, nothing said again.
    EXPECT_EQ(Save(registry), std::nullopt);
    EXPECT_EQ(step, failing + 1);

    QStringList left = Entries(FFolder);
    if (left.removeOne(QStringLiteral("Brevantis.reg.bak"))) {
      EXPECT_EQ(ReadBytes(FFile + QStringLiteral(".bak")), c.old);
    }
    if (c.old) {
      EXPECT_EQ(ReadBytes(FFile), *c.old);
      EXPECT_EQ(left, QStringList{QStringLiteral("Brevantis.reg")});
    } else {
      EXPECT_EQ(left, QStringList{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FailingStepTest,
    testing::Values(StepCase{"OtherProgramsValues",
                             StoreOfTwoPrograms(),
                             {TSaveStep::Folder, TSaveStep::Lock, TSaveStep::Read, TSaveStep::Create,
                              TSaveStep::Write, TSaveStep::Sync, TSaveStep::Close, TSaveStep::Rename}},
                    StepCase{"NoFileYet",
                             std::nullopt,
                             {TSaveStep::Folder, TSaveStep::Lock, TSaveStep::Read, TSaveStep::Create,
                              TSaveStep::Write, TSaveStep::Sync, TSaveStep::Close, TSaveStep::Rename}},
                    // The damaged file is kept as a copy first, with the same steps.
                    StepCase{"Damaged",
                             StoreOfTwoPrograms() + "junk\n",
                             {TSaveStep::Folder, TSaveStep::Lock, TSaveStep::Read, TSaveStep::Create,
                              TSaveStep::Write, TSaveStep::Sync, TSaveStep::Close, TSaveStep::Rename,
                              TSaveStep::Create, TSaveStep::Write, TSaveStep::Sync, TSaveStep::Close,
                              TSaveStep::Rename}}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// ---- A real file system with one free page ----

// The second process of the full-disk test: it saves on the full file system, then again after
// space was freed, prints what it found and ends before any test runs.
int SaveOnAFullDisk(const QString& Folder) {
  if (!MountSmallFileSystem(QFile::encodeName(Folder))) return NoFileSystemHere;
  const QString store = Folder + QStringLiteral("/Brevantis.reg");
  const QByteArray old = StoreOfTwoPrograms();
  {
    QFile file(store);
    if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size()) return 1;
  }
  if (!FillToOnePage(Folder)) return 2;
  for (const char* when : {"full", "freed"}) {
    if (std::string(when) == "freed" && !QFile::remove(Folder + QStringLiteral("/filler"))) return 3;
    TRegistry registry(KEY_WRITE, store);
    WriteSome(registry);
    const std::optional<std::string> message = Save(registry);
    std::printf("%s: %s\n", when, message ? message->c_str() : "saved");
    std::printf("%s old file whole: %s\n", when, ReadBytes(store) == old ? "yes" : "no");
    std::printf("%s left: %s\n", when, Entries(Folder).join(u' ').toUtf8().constData());
    const TRegStore now = TRegStore::Parse(ReadBytes(store));
    const TRegKey* other = now.FindKey(OtherPath);
    std::printf("%s values of the other program: %zu\n", when, other ? other->Values().size() : 0);
  }
  return 0;
}

const bool FullDiskChild = [] {
  const QByteArray folder = qgetenv("BREVANTIS_FULL_DISK_FOLDER");
  if (folder.isEmpty()) return false;
  const int code = SaveOnAFullDisk(QString::fromLocal8Bit(folder));
  std::fflush(stdout);
  std::_Exit(code);
}();

TEST_F(RegistrySaveTest, AFullFileSystemLeavesTheStoreWholeAndSaysSo) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BREVANTIS_FULL_DISK_FOLDER"), FFolder);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
  if (child.exitCode() == NoFileSystemHere)
    GTEST_SKIP() << "no file system of its own can be mounted here; the failing steps are covered above";
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  const std::string expected = "full: " + Failed("No space left on device") +
                               "\n"
                               "full old file whole: yes\n"
                               "full left: Brevantis.reg filler\n"
                               "full values of the other program: 90\n"
                               "freed: saved\n"
                               "freed old file whole: no\n"
                               "freed left: Brevantis.reg\n"
                               "freed values of the other program: 90\n";
  EXPECT_EQ(child.readAllStandardOutput().toStdString(), expected);
}

// ---- Locks ----

TEST_F(RegistrySaveTest, ALockPathThatIsAFolderFailsAtOnce) {
  WriteBytes(FFile, StoreOfTwoPrograms());
  ASSERT_TRUE(QDir().mkdir(FFile + QStringLiteral(".lock")));
  TRegistry registry(KEY_WRITE, FFile);
  WriteSome(registry);
  EXPECT_EQ(Save(registry), Failed("cannot lock it: '" + FFile.toStdString() + ".lock' is not a lock file"));
  EXPECT_EQ(ReadBytes(FFile), StoreOfTwoPrograms());
}

// A lock that its maker did not live to fill in is taken over; one that is held is not.
TEST_F(RegistrySaveTest, AnEmptyLockIsTakenOverOnlyWhenNobodyHoldsIt) {
  const QString lockName = FFile + QStringLiteral(".lock");
  WriteBytes(lockName, {});
  {
    QFile lock(lockName);
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        lock.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
  }
  const int held = ::open(QFile::encodeName(lockName).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  {
    TRegistry registry(KEY_WRITE, FFile);
    WriteSome(registry);
    EXPECT_EQ(Save(registry), Failed("another program keeps it locked"));
  }
  ::close(held);
  TRegistry registry(KEY_WRITE, FFile);
  WriteSome(registry);
  EXPECT_EQ(Save(registry), std::nullopt);
  EXPECT_FALSE(QFile::exists(lockName));
}

TEST_F(RegistrySaveTest, ALockHeldByAnotherInstanceIsReported) {
  WriteBytes(FFile, StoreOfTwoPrograms());
  QLockFile other(FFile + QStringLiteral(".lock"));
  ASSERT_TRUE(other.tryLock());
  TRegistry registry(KEY_WRITE, FFile);
  WriteSome(registry);
  EXPECT_EQ(Save(registry), Failed("another program keeps it locked"));
  EXPECT_EQ(ReadBytes(FFile), StoreOfTwoPrograms());
}

TEST_F(RegistrySaveTest, ASaveKeepsTheFilesPermissions) {
  WriteBytes(FFile, StoreOfTwoPrograms());
  const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(FFile, mode));
  TRegistry registry(KEY_WRITE, FFile);
  WriteSome(registry);
  ASSERT_EQ(Save(registry), std::nullopt);
  EXPECT_EQ(QFile::permissions(FFile) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

// ---- A link as the settings file ----

struct LinkCase {
  const char* name;
  const char* target;  // relative to the test's folder, where "settings" is the settings folder
  bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkTest : public RegistrySaveTest, public testing::WithParamInterface<LinkCase> {};

// Wherever a link at the store's name points, the save replaces the link by the store and
// neither reads nor writes what it pointed to.
TEST_P(LinkTest, IsReplacedAndNeverFollowed) {
  const LinkCase& c = GetParam();
  const QString target = FDir.filePath(QString::fromLatin1(c.target));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
  if (c.targetExists) WriteBytes(target, StoreOfTwoPrograms());
  ASSERT_TRUE(QFile::link(target, FFile));
  {
    TRegistry registry(KEY_WRITE, FFile);
    WriteSome(registry);
    ASSERT_EQ(Save(registry), std::nullopt);
  }
  EXPECT_FALSE(QFileInfo(FFile).isSymLink());
  EXPECT_EQ(QFile::permissions(FFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
  EXPECT_EQ(ReadBytes(target), c.targetExists ? StoreOfTwoPrograms() : QByteArray());
  // The store holds the values written and nothing of the link's target.
  const TRegStore store = TRegStore::Parse(ReadBytes(FFile));
  const TRegKey* video =
      store.FindKey(QStringLiteral("HKEY_CURRENT_USER") + MainKey + QStringLiteral("\\Video"));
  ASSERT_NE(video, nullptr);
  EXPECT_NE(video->FindValue(QStringLiteral("Top")), nullptr);
  EXPECT_EQ(store.FindKey(OtherPath), nullptr);
  // Nothing was written beside the target, and no copy of it was kept.
  const QString targetFolder = QFileInfo(target).absolutePath();
  if (targetFolder != FFolder) {
    EXPECT_EQ(Entries(targetFolder),
              c.targetExists ? QStringList{QFileInfo(target).fileName()} : QStringList{});
  }
  EXPECT_FALSE(QFile::exists(FFile + QStringLiteral(".bak")));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTest,
                         testing::Values(LinkCase{"ToAFileInTheFolder", "settings/mine.reg", true},
                                         LinkCase{"ToAFileOutside", "outside/shared.reg", true},
                                         LinkCase{"ToAFileInASubFolder", "settings/sub/mine.reg", true},
                                         LinkCase{"Dangling", "outside/missing.reg", false}),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
