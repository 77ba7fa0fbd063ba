// A statistics file read once for the listing and the graph: what the listing shows, the
// files it refuses before opening them, an open that fails, a read that fails partway and a
// file that grows while it loads.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "core/Exceptions.h"
#include "platform/FileNames.h"
#include "stats/StatsSource.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/stats/StatsTestFiles.h"
#include "ui_BrevantisForm.h"

namespace {

qsizetype StartOfLine(const QByteArray& Bytes, int Line) {
  qsizetype pos = 0;
  for (int i = 0; i < Line; ++i) pos = Bytes.indexOf('\n', pos) + 1;
  return pos;
}

std::string MessageOf(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(MainWindowTest, TheListingShowsTheFileByteForByte) {
  const QString name = FixturePath(QStringLiteral("small.pass"));
  const QByteArray bytes = Bytes(name);
  Start({name});
  EXPECT_EQ(Memo().Text(), bytes);
  // Three header lines and 250 frame lines, each ended by a line end.
  EXPECT_EQ(Memo().LineCount(), bytes.count('\n') + 1);
  EXPECT_EQ(Memo().LineIndex(3), StartOfLine(bytes, 3));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
}

TEST_F(MainWindowTest, TheListingHoldsTheTextWithinTwiceItsSize) {
  QByteArray bytes;
  for (int i = 0; i < 200000; ++i) bytes += "p 2 0 87 213 " + QByteArray::number(i) + " 197\r\n";
  const QString name = Put(QStringLiteral("big.pass"), bytes);
  Start({name});
  EXPECT_EQ(Memo().LineCount(), 200001);
  EXPECT_LE(Memo().MemoryUsage(), 2 * static_cast<size_t>(bytes.size()));
}

struct TOpenFailure {
  const char* Name;
  QString (*Make)(const QTemporaryDir& Dir);
  const char* Reason;
};

void PrintTo(const TOpenFailure& c, std::ostream* os) { *os << c.Name; }

class ListingOpenFailure : public MainWindowTest, public testing::WithParamInterface<TOpenFailure> {};

TEST_P(ListingOpenFailure, NamesTheFullPathAndTheReasonAndChangesNothing) {
  const TOpenFailure& c = GetParam();
  const QString good = FixturePath(QStringLiteral("small.pass"));
  Start({good});
  Memo().SetSelection(2, 5);
  const QString cwd = QDir::currentPath();
  const QString name = c.Make(Dir);
  const QString full = ExpandUNCFileName(name);
  EXPECT_EQ(MessageOf([&] { Form->LoadStatsFile(name); }),
            QStringLiteral("Cannot open file \"%1\". %2").arg(full, c.Reason).toStdString());
  QDir::setCurrent(cwd);
  EXPECT_EQ(Memo().Text(), Bytes(good));
  EXPECT_EQ(Memo().AnchorPos(), 2);
  EXPECT_EQ(Memo().CaretPos(), 7);
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ListingOpenFailure,
    testing::Values(TOpenFailure{"Missing",
                                 [](const QTemporaryDir& d) {
                                   return d.filePath(QStringLiteral("none.pass"));
                                 },
                                 "No such file or directory"},
                    TOpenFailure{"Folder", [](const QTemporaryDir& d) { return d.path(); }, "Is a directory"},
                    TOpenFailure{"RelativeName",
                                 [](const QTemporaryDir& d) {
                                   QDir::setCurrent(d.path());
                                   return QStringLiteral("none.pass");
                                 },
                                 "No such file or directory"}),
    [](const testing::TestParamInfo<TOpenFailure>& info) { return std::string(info.param.Name); });

struct TSpecialFile {
  const char* Name;
  // Makes the file under the name given.
  bool (*Make)(const QByteArray& Path);
};

void PrintTo(const TSpecialFile& c, std::ostream* os) { *os << c.Name; }

class SpecialFiles : public MainWindowTest, public testing::WithParamInterface<TSpecialFile> {};

// A FIFO's open would block until a writer came, a device like /dev/zero never ends: both
// are refused before anything opens them, as statistics and as a video.
TEST_P(SpecialFiles, AreRefusedBeforeAnythingOpensThem) {
  const TSpecialFile& c = GetParam();
  const QString good = FixturePath(QStringLiteral("small.pass"));
  Start({good});
  Form->Graph()->hide();
  for (const QString& name :
       {Dir.filePath(QStringLiteral("x.pass")), Dir.filePath(QStringLiteral("x.avi"))}) {
    ASSERT_TRUE(c.Make(QFile::encodeName(name))) << std::strerror(errno);
    Scripted().Messages.clear();
    Form->ProcessCommandLine({name});
    ASSERT_EQ(Scripted().Messages.size(), 1u) << name.toStdString();
    // Named, so that a box of several failures says which argument failed.
    EXPECT_EQ(Scripted().Messages[0].Text,
              QStringLiteral("Cannot open file \"%1\". File access denied\r").arg(name));
    // No reader holds a FIFO open: a writer that does not wait finds none.
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      const int writer = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
      EXPECT_EQ(writer, -1);
      EXPECT_EQ(errno, ENXIO);
      if (writer >= 0) ::close(writer);
    }
  }
  EXPECT_EQ(Memo().Text(), Bytes(good));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_FALSE(Form->Graph()->isVisible());
  EXPECT_FALSE(Form->Video()->isVisible());
  EXPECT_EQ(Form->FRecentFiles, QStringList{good});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFiles,
    testing::Values(
        TSpecialFile{"Fifo", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; }},
        TSpecialFile{"LinkToDevZero",
                     [](const QByteArray& p) { return ::symlink("/dev/zero", p.constData()) == 0; }},
        TSpecialFile{"DevNullItself",
                     [](const QByteArray& p) { return ::symlink("/dev/null", p.constData()) == 0; }}),
    [](const testing::TestParamInfo<TSpecialFile>& info) { return std::string(info.param.Name); });

// A read that fails at the start of a record: the listing shows what was read, the graph keeps
// the records before it, and the error is shown.
TEST_F(MainWindowTest, AReadThatFailsOnALineBoundaryFailsTheLoad) {
  const QString name = Copy(QStringLiteral("small.pass"), QStringLiteral("cut.pass"));
  const QByteArray bytes = Bytes(name);
  const qsizetype cut = StartOfLine(bytes, 3 + 5);
  Start();
  TReadSeam seam([cut](int File, void* Buffer, size_t Count) -> ssize_t {
    const off_t at = ::lseek(File, 0, SEEK_CUR);
    if (at >= cut) {
      errno = EIO;
      return -1;
    }
    return ::read(File, Buffer, std::min(Count, static_cast<size_t>(cut - at)));
  });
  Scripted().OpenFileAnswers.push_back([&](const TOpenDialogOptions&) { return name; });
  Ui().FileOpenStatsCommand->trigger();
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text,
            QStringLiteral("Cannot read file \"%1\". I/O error %2.").arg(name).arg(EIO));
  EXPECT_EQ(Memo().Text(), bytes.left(cut));
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 5);
  EXPECT_FALSE(Form->Graph()->isVisible());
  EXPECT_TRUE(Form->FRecentFiles.isEmpty());
}

// Lines added while the file is read reach the listing and the graph alike, each byte read
// once.
TEST_F(MainWindowTest, AFileThatGrowsDuringTheLoadShowsTheSameInTheListingAndTheGraph) {
  const QString name = Copy(QStringLiteral("small.pass"), QStringLiteral("growing.pass"));
  const QByteArray first = Bytes(name);
  QByteArray added;
  for (int i = 0; i < 10; ++i) added += "p 2 0 87 213 " + QByteArray::number(7000 + i) + " 197\n";
  Start();
  qsizetype bytesRead = 0;
  bool grown = false;
  TReadSeam seam([&](int File, void* Buffer, size_t Count) -> ssize_t {
    if (!grown && ::lseek(File, 0, SEEK_CUR) == first.size()) {
      QFile file(name);
      EXPECT_TRUE(file.open(QIODevice::Append));
      file.write(added);
      grown = true;
    }
    const ssize_t got = ::read(File, Buffer, Count);
    if (got > 0) bytesRead += got;
    return got;
  });
  Form->LoadStatsFile(name);
  EXPECT_TRUE(grown);
  EXPECT_EQ(Memo().Text(), first + added);
  EXPECT_EQ(bytesRead, first.size() + added.size());
  ASSERT_EQ(Form->Graph()->Model().FrameCount(), 260);
  EXPECT_EQ(Form->Graph()->Model().Frame(259).Length, 7009);
  EXPECT_EQ(Memo().LineCount() - 4, Form->Graph()->Model().FrameCount());
}

}  // namespace
