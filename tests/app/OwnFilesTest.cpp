// The files the windows keep on their own account: a link at the settings store's name or at a
// frame-table entry's name is replaced, and what it points to is neither read nor written; a
// store that would hang the start is not read.

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include "media/FrameTableCache.h"
#include "settings/Registry.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/tools/FileBytes.h"
#include "ui_BrevantisForm.h"

namespace {

QString EntryOf(const QString& Video) {
  return FrameTableCache::Folder() + QLatin1Char('/') +
         QString::fromLatin1(
             QCryptographicHash::hash(QFile::encodeName(Video), QCryptographicHash::Sha1).toHex()) +
         QStringLiteral(".frames");
}

class OwnFilesTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    TRegistry::SetStoreNotice([this](const std::string& message) { Notices.push_back(message); });
    Store = TRegistry::DefaultStoreFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Store).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(FrameTableCache::Folder()));
    Decoy = Put(QStringLiteral("decoy"), DecoyBytes);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    TRegistry::SetStoreNotice({});
  }
  const QByteArray DecoyBytes = "the decoy's own bytes";
  QString Store, Decoy;
  std::vector<std::string> Notices;
};

TEST_F(OwnFilesTest, LinksAtTheStoreAndAtACacheEntryAreReplacedAndTheDecoyIsUntouched) {
  const QString video = Copy(QStringLiteral("c_h264.mkv"), QStringLiteral("movie.mkv"));
  const QString entry = EntryOf(video);
  ASSERT_TRUE(QFile::link(Decoy, Store));
  ASSERT_TRUE(QFile::link(Decoy, entry));
  Start({video});
  ASSERT_EQ(Form->FVideoFileName, video);
  EXPECT_GT(Form->Video()->VideoFrameRate(), 0);
  Form->close();
  EXPECT_EQ(Bytes(Decoy), DecoyBytes);
  for (const QString& own : {Store, entry}) {
    EXPECT_TRUE(S_ISREG(ModeOf(own))) << own.toStdString();
    EXPECT_EQ(ModeOf(own) & 07777, 0600u) << own.toStdString();
  }
  // The store was not used, and said so once; the one written at the close is the run's own.
  ASSERT_EQ(Notices.size(), 1u);
  EXPECT_NE(Notices[0].find("it is a symbolic link"), std::string::npos);
  EXPECT_FALSE(Bytes(Store).contains(DecoyBytes));
  EXPECT_TRUE(Bytes(Store).contains("RecentFiles"));
}

// A FIFO as the store blocked the start for good; a link to zeros read until memory ran out.
class UnusableStore : public OwnFilesTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnusableStore, StartsWithTheDefaultsAndSaysSoOnce) {
  const std::string kind = GetParam();
  if (kind == "fifo")
    ASSERT_EQ(::mkfifo(QFile::encodeName(Store).constData(), 0600), 0);
  else
    ASSERT_EQ(::symlink(GetParam(), QFile::encodeName(Store).constData()), 0);
  Start({FixturePath(QStringLiteral("small.pass"))});
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_EQ(Notices.size(), 1u);
  Form->close();
  EXPECT_TRUE(S_ISREG(ModeOf(Store)));
  EXPECT_EQ(Notices.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusableStore, testing::Values("fifo", "/dev/zero", "/dev/urandom"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0   ? "Fifo"
                                              : info.index == 1 ? "Zeros"
                                                                : "Random");
                         });

// The windowed program says it in a box, once, after the windows are up.
TEST_F(OwnFilesTest, TheWindowsSayOnceInABoxThatTheStoreIsNotUsed) {
  TBrevantisForm::TellUnusedSettingsInABox();
  ASSERT_EQ(::mkfifo(QFile::encodeName(Store).constData(), 0600), 0);
  Start();
  EXPECT_TRUE(Scripted().Messages.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text,
            QStringLiteral("The settings in '") + Store +
                QStringLiteral("' are not used (it is not a regular file); the defaults apply."));
  Form->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(Scripted().Messages.size(), 1u);
}

}  // namespace
