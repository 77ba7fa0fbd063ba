// The names of files: a folder reached through a symbolic link, where ".." is not the
// textual parent, so the lookup, the listing, the graph and the recent list use one path;
// names that are not valid UTF-8; extensions under a Turkish locale.

#include <unistd.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLocale>
#include <QMimeData>
#include <cstdlib>
#include <fstream>

#include "platform/FileNames.h"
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
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
}

TEST_F(LinkedFolder, TheRecentListKeepsThePathThatWasOpened) {
  Start({Found});
  ASSERT_EQ(Form->FRecentFiles, QStringList{Found});
  EXPECT_EQ(Bytes(Form->FRecentFiles[0]), Bytes(Real));
  Form->LoadStatsFile(Other);
  ASSERT_EQ(Form->Graph()->Model().FrameCount(), 2);
  RecentItems()[0]->trigger();
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Memo().Text(), Bytes(Real));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
}

}  // namespace

namespace {

// A file whose name is the bytes given, made beside the folder's others.
QString PutBytes(const QTemporaryDir& Dir, const QByteArray& Name, const QByteArray& Bytes) {
  const QByteArray path = QFile::encodeName(Dir.path()) + '/' + Name;
  std::ofstream(path.constData(), std::ios::binary).write(Bytes.constData(), Bytes.size());
  return DecodeFileName(path);
}

// Names in Latin-1, as an older system or a copied archive leaves them: not valid UTF-8.
class NonUtf8Names : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Stats = PutBytes(Dir, "r\xe9sum\xe9.pass", Bytes(FixturePath(QStringLiteral("bframes.pass"))));
    Video = PutBytes(Dir, "clip\xe0.avi", Bytes(FixturePath(QStringLiteral("small.avi"))));
    Beside = PutBytes(Dir, "clip\xe0.pass", Bytes(FixturePath(QStringLiteral("small.pass"))));
  }

  // What the run left: no message, the video open, its statistics loaded by /auto and both
  // files recorded under their own bytes.
  void ExpectOpened() {
    EXPECT_TRUE(Scripted().Messages.empty()) << Scripted().Messages[0].Text.toStdString();
    EXPECT_EQ(Form->FVideoFileName, Video);
    EXPECT_TRUE(Form->Video()->isVisible());
    EXPECT_EQ(Memo().Text(), Bytes(FixturePath(QStringLiteral("small.pass"))));
    EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
    ASSERT_EQ(Form->FRecentFiles, (QStringList{Video, Stats}));
    EXPECT_EQ(EncodeFileName(Form->FRecentFiles[0]), QFile::encodeName(Dir.path()) + "/clip\xe0.avi");
  }

  QString Stats, Video, Beside;
};

TEST_F(NonUtf8Names, OpenFromTheCommandLine) {
  QByteArray args[] = {"brevantis", EncodeFileName(Stats), EncodeFileName(Video), "/auto"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
  const QStringList arguments = CommandLineArguments(4, argv);
  EXPECT_EQ(arguments, (QStringList{Stats, Video, QStringLiteral("/auto")}));
  Start(arguments);
  ExpectOpened();
}

// "--" ends the options: it is no file itself, and what follows opens as named.
TEST(CommandLineFiles, EndOfOptionsIsDropped) {
  char program[] = "brevantis", end[] = "--", dashed[] = "-x.pass", second[] = "--", autoSwitch[] = "/AUTO";
  char* argv[] = {program, end, dashed, second, autoSwitch};
  EXPECT_EQ(CommandLineArguments(5, argv),
            (QStringList{QStringLiteral("-x.pass"), QStringLiteral("--"), QStringLiteral("/AUTO")}));
}

TEST_F(NonUtf8Names, OpenWhenDropped) {
  TBrevantisForm& form = Start();
  // A file manager lists the names' bytes percent-encoded.
  QByteArray list;
  for (const QString& name : {Stats, Video})
    list += "file://" + EncodeFileName(name).toPercentEncoding("/") + "\r\n";
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"), list);
  const QPoint pos = form.rect().center();
  QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  ASSERT_TRUE(drop.isAccepted());
  QCoreApplication::processEvents();
  form.ProcessCommandLine({QStringLiteral("/auto")});
  ExpectOpened();
}

// Under a Turkish or Azeri locale the lower case of "I" is a dotless "ı": extensions still
// compare in any letter case. The locale is the process's own from its start, so the check
// runs in a fresh process of this test binary started under it.
TEST_F(MainWindowTest, ExtensionsMatchInAnyCaseUnderATurkishLocale) {
  if (QLocale(QLocale::Turkish).toLower(QStringLiteral("I")) != QString(QChar(0x131)))
    GTEST_SKIP() << "this Qt has no Turkish case rules, so the fault cannot arise";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QByteArray saved = qgetenv("LC_ALL");
  const bool wasSet = qEnvironmentVariableIsSet("LC_ALL");
  qputenv("LC_ALL", "tr_TR.UTF-8");
  EXPECT_EXIT(
      {
        if (QLocale::system().toLower(QStringLiteral("I")) != QString(QChar(0x131))) std::_Exit(2);
        const QString video = Copy(QStringLiteral("small.avi"), QStringLiteral("MOVIE.AVI"));
        const QString stats = Copy(QStringLiteral("small.pass"), QStringLiteral("STATS.PASS"));
        Start({video, stats});
        const bool opened = Scripted().Messages.empty() && Form->FVideoFileName == video &&
                            Form->Graph()->Model().FrameCount() == 250;
        std::_Exit(opened ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  if (wasSet)
    qputenv("LC_ALL", saved);
  else
    qunsetenv("LC_ALL");
}

}  // namespace
