// The files the program keeps on its own account: a replacement never writes through what stands
// at the name, a failing step leaves the old file whole, and a read refuses what would block, never
// end or exceed its bound.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "core/SafeFile.h"
#include "tests/tools/FileBytes.h"

namespace {

// Runs SafeFile's Replace, MakeFolders and ReadRegularFile on real files in a temporary folder.
// The fixture keeps a decoy file outside the folder "own", and the tests put different kinds of
// file at "own/entry", call SafeFile, then look at the bytes, the mode and what the folder holds.
// Replace and MakeFolders return 0 or an errno value; ReadRegularFile returns a status with a
// reason. Entries also lists hidden and system entries, so a leftover working file, a FIFO or a
// dangling link shows up.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

class SafeFileTest : public testing::Test {
protected:
  // A fatal failure here keeps the test body from running. The decoy lies beside Folder(), not in
  // it, so it doesn't appear in the listings that expect "entry" alone.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(QDir().mkpath(Folder()));
    WriteBytes(Decoy(), "the decoy's own bytes");
  }
  QString Folder() const { return FDir.filePath(QStringLiteral("own")); }
  QString Name() const { return Folder() + QStringLiteral("/entry"); }
  QString Decoy() const { return FDir.filePath(QStringLiteral("decoy")); }
  // SafeFile takes its paths as std::string, so the name is first put in the encoding the file
  // system uses.
  std::string Std(const QString& name) const { return QFile::encodeName(name).toStdString(); }
  QTemporaryDir FDir;
};

// ---- Replacing a file ----

struct TStanding {
  const char* Name;
  // Puts something at Name and returns false when that fails, so a case that could not be set up
  // is reported as such and not as a fault of Replace.
  std::function<bool(const SafeFileTest&, const QString& Name, const QString& Decoy)> Make;
};
void PrintTo(const TStanding& c, std::ostream* os) { *os << c.Name; }

class WhatStandsAtTheName : public SafeFileTest, public testing::WithParamInterface<TStanding> {};

TEST_P(WhatStandsAtTheName, IsReplacedAndNeverWrittenThrough) {
  ASSERT_TRUE(GetParam().Make(*this, Name(), Decoy()));
  ASSERT_EQ(SafeFile::Replace(Std(Name()), "new bytes", 0600), 0);
  // Opening the name for writing would follow a link and change the decoy, so its bytes show
  // whether the name itself was replaced.
  EXPECT_EQ(ReadBytes(Decoy()), QByteArray("the decoy's own bytes"));
  EXPECT_TRUE(S_ISREG(ModeOf(Name())));
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(ModeOf(Name()) & 07777, 0600u);
  EXPECT_EQ(ReadBytes(Name()), QByteArray("new bytes"));
  EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("entry")});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WhatStandsAtTheName,
    testing::Values(TStanding{"Nothing",
                              [](const SafeFileTest&, const QString&, const QString&) { return true; }},
                    TStanding{"ALinkToADecoy", [](const SafeFileTest&, const QString& name,
                                                  const QString& decoy) { return QFile::link(decoy, name); }},
                    TStanding{"ALinkToNothing",
                              [](const SafeFileTest&, const QString& name, const QString& decoy) {
                                // The target does not exist; writing through this link would
                                // create it outside the folder.
                                return QFile::link(decoy + QStringLiteral(".none"), name);
                              }},
                    TStanding{"AHardLinkToTheDecoy",
                              [](const SafeFileTest&, const QString& name, const QString& decoy) {
                                // A hard link shares the decoy's inode, so truncating and
                                // rewriting the file in place would change the decoy as well.
                                return ::link(QFile::encodeName(decoy).constData(),
                                              QFile::encodeName(name).constData()) == 0;
                              }},
                    TStanding{"AFifo",
                              [](const SafeFileTest&, const QString& name, const QString&) {
                                // Opening a FIFO only for writing waits until a reader comes, so a
                                // Replace that opened the name would hang here.
                                return ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0;
                              }},
                    TStanding{"AFileOfAnyoneElsesMode",
                              [](const SafeFileTest&, const QString& name, const QString&) {
                                // The old file ends up with mode 0606, and the test expects 0600
                                // afterwards: the new file must not inherit the old mode.
                                QFile file(name);
                                return file.open(QIODevice::WriteOnly) && file.write("old") == 3 &&
                                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadOther | QFileDevice::WriteOther);
                              }}),
    [](const testing::TestParamInfo<TStanding>& info) { return std::string(info.param.Name); });

TEST_F(SafeFileTest, TheModeIsTheOneAskedForWhateverTheUmask) {
  // The umask belongs to the whole process, so it is put back before the first assertion, which
  // would leave the test on failure. Under 0077 a file created with 0640 gets only 0600, so the
  // mode passed at creation is not enough.
  const mode_t old = ::umask(0077);
  const int result = SafeFile::Replace(Std(Name()), "x", 0640);
  ::umask(old);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ModeOf(Name()) & 07777, 0640u);
}

class FailingStep : public SafeFileTest, public testing::WithParamInterface<SafeFile::TStep> {};

TEST_P(FailingStep, LeavesTheOldFileWholeAndNothingBeside) {
  WriteBytes(Name(), "old bytes");
  const SafeFile::TStep failing = GetParam();
  // The last argument is asked at the steps of the replacement, and a value other than 0 makes
  // that step fail with it. Here only the step under test answers ENOSPC, which Replace must hand
  // back unchanged.
  const int result =
      SafeFile::Replace(Std(Name()), std::string(100000, 'n'), 0600,
                        [failing](SafeFile::TStep step) { return step == failing ? ENOSPC : 0; });
  EXPECT_EQ(result, ENOSPC);
  EXPECT_EQ(ReadBytes(Name()), QByteArray("old bytes"));
  // The new file must not stay behind either, whichever step failed.
  EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("entry")});
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingStep,
                         testing::Values(SafeFile::TStep::Create, SafeFile::TStep::Write,
                                         SafeFile::TStep::Sync, SafeFile::TStep::Close,
                                         SafeFile::TStep::Rename));

TEST_F(SafeFileTest, AFolderAtTheNameIsAFailureThatLeavesNothing) {
  // The subfolder keeps "entry" from being empty, so it can be neither overwritten by a rename nor
  // removed by a plain rmdir.
  ASSERT_TRUE(QDir().mkpath(Name() + QStringLiteral("/inside")));
  EXPECT_NE(SafeFile::Replace(Std(Name()), "x", 0600), 0);
  EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("entry")});
}

TEST_F(SafeFileTest, MissingFoldersAreMadePrivate) {
  const QString deep = FDir.filePath(QStringLiteral("a/b/c"));
  ASSERT_EQ(SafeFile::MakeFolders(Std(deep)), 0);
  // The folders made on the way are checked too, not just the last one: each gets 0700.
  for (const char* folder : {"a", "a/b", "a/b/c"}) {
    const mode_t mode = ModeOf(FDir.filePath(QString::fromLatin1(folder)));
    EXPECT_TRUE(S_ISDIR(mode)) << folder;
    EXPECT_EQ(mode & 07777, 0700u) << folder;
  }
  // A folder that is there keeps its mode; a file in the way is no folder.
  ASSERT_TRUE(QFile::setPermissions(deep, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup));
  EXPECT_EQ(SafeFile::MakeFolders(Std(deep)), 0);
  // 0750 is the mode set just above; 0700 here would mean that MakeFolders had reset a folder it
  // did not make.
  EXPECT_EQ(ModeOf(deep) & 07777, 0750u);
  // The decoy is a regular file, so nothing can be made beneath it.
  EXPECT_EQ(SafeFile::MakeFolders(Std(Decoy() + QStringLiteral("/sub"))), ENOTDIR);
}

// ---- Reading a file ----

struct TReadCase {
  const char* Name;
  std::function<bool(const QString& Name, const QString& Decoy)> Make;
  // Whether a symbolic link at the name is resolved. When false, the link itself is refused, even
  // if it leads to a regular file.
  bool FollowLinks;
  SafeFile::TReadStatus Status;
  // The exact text expected from Reason(), empty after a successful read. For a missing file it is
  // the system's own error text.
  const char* Reason;
};
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

class ReadOf : public SafeFileTest, public testing::WithParamInterface<TReadCase> {};

// None of these blocks or reads without end: the test would hang or run out of memory.
TEST_P(ReadOf, IsRefusedBeforeItBlocksOrGrowsBeyondItsBound) {
  const TReadCase& c = GetParam();
  ASSERT_TRUE(c.Make(Name(), Decoy()));
  // Starts out filled, so a refusal that left the caller's buffer untouched would fail the isEmpty
  // check below.
  QByteArray bytes = "stale";
  const SafeFile::TRead read = SafeFile::ReadRegularFile(Std(Name()), 1024, c.FollowLinks, bytes);
  EXPECT_EQ(read.Status, c.Status);
  EXPECT_EQ(read.Reason(), c.Reason);
  // A successful read is compared with the decoy, so a case that expects Read must leave the
  // decoy's content at the name, by a copy or a link.
  if (read.Status == SafeFile::TReadStatus::Read)
    EXPECT_EQ(bytes, ReadBytes(Decoy()));
  else
    EXPECT_TRUE(bytes.isEmpty());
}

bool MakeLink(const char* target, const QString& name) {
  return ::symlink(target, QFile::encodeName(name).constData()) == 0;
}

// The bound is inclusive: 1024 bytes are read and 1025 are too many. /dev/zero never reaches an
// end, so it has to be refused for its type. FIFOs and links appear with FollowLinks both off and
// on, because following a link must not skip the check of what it leads to.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadOf,
    testing::Values(
        TReadCase{"AFile", [](const QString& n, const QString& d) { return QFile::copy(d, n); }, false,
                  SafeFile::TReadStatus::Read, ""},
        TReadCase{"AFileOfExactlyTheBound",
                  [](const QString& n, const QString& d) {
                    // The decoy is rewritten before it is copied, since the result is compared
                    // with it.
                    WriteBytes(d, QByteArray(1024, 'b'));
                    return QFile::copy(d, n);
                  },
                  false, SafeFile::TReadStatus::Read, ""},
        TReadCase{"AFileOverTheBound",
                  [](const QString& n, const QString&) {
                    WriteBytes(n, QByteArray(1025, 'b'));
                    return true;
                  },
                  false, SafeFile::TReadStatus::TooLarge, "it is larger than 1024 bytes"},
        TReadCase{"AFifo",
                  [](const QString& n, const QString&) {
                    // Opening a FIFO for reading normally waits for a writer, and none ever comes
                    // here.
                    return ::mkfifo(QFile::encodeName(n).constData(), 0600) == 0;
                  },
                  false, SafeFile::TReadStatus::NotRegular, "it is not a regular file"},
        TReadCase{"AFifoThroughALinkFollowed",
                  [](const QString& n, const QString& d) {
                    return ::mkfifo(QFile::encodeName(d + QStringLiteral(".fifo")).constData(), 0600) == 0 &&
                           QFile::link(d + QStringLiteral(".fifo"), n);
                  },
                  true, SafeFile::TReadStatus::NotRegular, "it is not a regular file"},
        TReadCase{"ALinkToZeros", [](const QString& n, const QString&) { return MakeLink("/dev/zero", n); },
                  false, SafeFile::TReadStatus::NotRegular, "it is a symbolic link"},
        TReadCase{"ALinkToZerosFollowed",
                  [](const QString& n, const QString&) { return MakeLink("/dev/zero", n); }, true,
                  SafeFile::TReadStatus::NotRegular, "it is not a regular file"},
        TReadCase{"ALinkToAFile", [](const QString& n, const QString& d) { return QFile::link(d, n); }, false,
                  SafeFile::TReadStatus::NotRegular, "it is a symbolic link"},
        TReadCase{"ALinkToAFileFollowed",
                  [](const QString& n, const QString& d) { return QFile::link(d, n); }, true,
                  SafeFile::TReadStatus::Read, ""},
        TReadCase{"AFolder", [](const QString& n, const QString&) { return QDir().mkdir(n); }, false,
                  SafeFile::TReadStatus::NotRegular, "it is not a regular file"},
        TReadCase{"Nothing", [](const QString&, const QString&) { return true; }, false,
                  SafeFile::TReadStatus::Missing, "No such file or directory"}),
    [](const testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.Name); });

}  // namespace
