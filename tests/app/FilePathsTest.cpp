// The names of files: a folder reached through a symbolic link, where ".." is not the
// textual parent; the lookup, the listing, the graph and the recent list use one path.

#include <unistd.h>

#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// enc/movie is a link to real/movie, so enc/movie/../stats is real/stats; enc/stats holds an
// unrelated file that a textual clean-up of the path would open instead.
class LinkedFolder : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Copy(QStringLiteral("small.avi"), QStringLiteral("real/movie/video.avi"));
    Real = Copy(QStringLiteral("small.pass"), QStringLiteral("real/stats/video.pass"));
    Other = Put(QStringLiteral("enc/stats/video.pass"),
                "h1\nh2\nh3\np 2 0 87 213 5000 197\np 2 0 87 213 6000 197\n");
    ASSERT_EQ(::symlink(QFile::encodeName(Dir.filePath(QStringLiteral("real/movie"))).constData(),
                        QFile::encodeName(Dir.filePath(QStringLiteral("enc/movie"))).constData()),
              0);
    Video = Dir.filePath(QStringLiteral("enc/movie/video.avi"));
    Found = Dir.filePath(QStringLiteral("enc/movie/../stats/video.pass"));
  }

  QString Real, Other, Video, Found;
};

TEST_F(LinkedFolder, StatisticsFoundForAVideoAreTheOnesLoaded) {
  Start({Video, QStringLiteral("/auto")});
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Form->FindStatsForVideo(Video), Found);
  EXPECT_EQ(Memo().Text(), Bytes(Real));
  EXPECT_EQ(GraphForm->FrameCount(), 250);
}

TEST_F(LinkedFolder, TheRecentListKeepsThePathThatWasOpened) {
  Start({Found});
  ASSERT_EQ(Form->FRecentFiles, QStringList{Found});
  EXPECT_EQ(Bytes(Form->FRecentFiles[0]), Bytes(Real));
  Form->LoadStatsFile(Other);
  ASSERT_EQ(GraphForm->FrameCount(), 2);
  RecentItems()[0]->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Memo().Text(), Bytes(Real));
  EXPECT_EQ(GraphForm->FrameCount(), 250);
}

}  // namespace
