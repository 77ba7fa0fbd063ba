// The program never writes to its inputs: real statistics files and AVIs opened, loaded,
// played, navigated and closed keep their bytes and modification times, and nothing appears
// beside them. A statistics file that another writer appends to while it loads gives the
// records read so far or a clear error.

#include <sys/stat.h>
#include <utime.h>

#include <QDateTime>
#include <QDirIterator>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/Busy.h"
#include "graph/GraphForm.h"
#include "platform/PaintScrollBox.h"
#include "core/Exceptions.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/video/VideoControls.h"
#include "ui_BrevantisForm.h"

namespace {

constexpr int Patience = 20000;  // ms

// What a file looks like from outside: its bytes and its modification time.
struct TFileState {
  QByteArray Bytes;
  int64_t ModifiedNs = 0;
  bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const QString& Path) {
  TFileState state;
  QFile file(Path);
  if (file.open(QIODevice::ReadOnly)) state.Bytes = file.readAll();
  struct stat info {};
  if (::stat(QFile::encodeName(Path).constData(), &info) == 0)
    state.ModifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return state;
}

QStringList Entries(const QString& Folder) {
  QStringList names;
  QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) names << it.next();
  names.sort();
  return names;
}

// The frames of a statistics file as written: the type letter and the length of each line.
struct TWrittenFrame {
  char Type;
  int32_t Length;
};

std::vector<TWrittenFrame> WrittenFrames(const QByteArray& Bytes) {
  std::vector<TWrittenFrame> frames;
  const QList<QByteArray> lines = Bytes.split('\n');
  for (qsizetype i = 3; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].split(' ');
    if (fields.size() < 6 || fields[0].isEmpty()) continue;
    frames.push_back({fields[0][0], fields[5].toInt()});
  }
  return frames;
}

struct TInputCase {
  const char* Name;
  bool WithAuto;  // the video and "/auto" instead of both files
  bool ReadOnly;  // files and folder without write permission
};
void PrintTo(const TInputCase& c, std::ostream* os) { *os << c.Name; }

class ReadOnlyInputs : public MainWindowTest, public testing::WithParamInterface<TInputCase> {};

TEST_P(ReadOnlyInputs, OpenLoadPlayAndCloseLeaveTheFilesAsTheyWere) {
  const TInputCase& c = GetParam();
  const QString stats = Copy(QStringLiteral("video_bf2.pass"), QStringLiteral("in/clip.pass"));
  const QString video = Copy(QStringLiteral("video_bf2.avi"), QStringLiteral("in/clip.avi"));
  const QString folder = QFileInfo(stats).path();
  // An old time, so that any write would show.
  const struct utimbuf old = {978307200, 978307200};
  for (const QString& path : {stats, video}) {
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &old), 0);
    if (c.ReadOnly) QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  if (c.ReadOnly)
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
  const TFileState statsBefore = StateOf(stats), videoBefore = StateOf(video);
  const QStringList entriesBefore = Entries(folder);

  Start(c.WithAuto ? QStringList{video, QStringLiteral("/auto")} : QStringList{stats, video});
  EXPECT_TRUE(Scripted().Messages.empty());
  ASSERT_EQ(Form->Graph()->Model().FrameCount(),
            static_cast<int32_t>(WrittenFrames(statsBefore.Bytes).size()));
  ASSERT_TRUE(Form->Video()->Opened());

  // Play a while, step and seek through both windows, select, then stop.
  Form->Video()->PlayButtonClick(TVideoControls(*Form->Video()).PlayButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Video()->CurrentFrame() >= 5; }, Patience));
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_End);
  QTest::keyClick(Form->Video(), Qt::Key_Right, Qt::ControlModifier);
  Form->Video()->SeekFrame(Form->Graph()->Model().LastFrame() / 2);
  Form->Video()->StopButtonClick(TVideoControls(*Form->Video()).StopButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->Video()->Polling(); }, Patience));
  EXPECT_TRUE(Scripted().Messages.empty());

  Form->close();
  QCoreApplication::processEvents();
  Form.reset();

  EXPECT_TRUE(StateOf(stats) == statsBefore) << "the statistics file changed";
  EXPECT_TRUE(StateOf(video) == videoBefore) << "the video changed";
  EXPECT_EQ(Entries(folder), entriesBefore);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadOnlyInputs,
                         testing::Values(TInputCase{"BothFiles", false, false},
                                         TInputCase{"VideoWithAuto", true, false},
                                         TInputCase{"WithoutWritePermission", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

QByteArray FrameLine(int32_t Index) {
  // Lengths that differ line by line, so that a record read from the wrong line shows.
  return QStringLiteral("%1 4 0 300 0 %2 100\n")
      .arg(Index % 12 == 0 ? 'i' : 'p')
      .arg(1000 + Index % 977)
      .toLatin1();
}

TEST_F(MainWindowTest, AStatisticsFileGrowingWhileItLoadsGivesTheRecordsReadOrAClearError) {
  constexpr int32_t InitialFrames = 60000;
  QByteArray initial = "# ffmpeg 2-pass log file, using xvid codec\n# Do not modify.\n\n";
  for (int32_t i = 0; i < InitialFrames; ++i) initial += FrameLine(i);
  Start();
  for (int round = 0; round < 3; ++round) {
    const QString path = Put(QStringLiteral("growing%1.pass").arg(round), initial);
    std::atomic<bool> loading = true;
    std::atomic<int32_t> written = InitialFrames;
    // Another writer appends lines while the file loads, each in two writes so that the
    // reader may meet half a line at the end.
    std::thread writer([&] {
      FILE* file = std::fopen(QFile::encodeName(path).constData(), "ab");
      ASSERT_NE(file, nullptr);
      while (loading) {
        const QByteArray line = FrameLine(written);
        const qsizetype half = line.size() / 2;
        std::fwrite(line.constData(), 1, half, file);
        std::fflush(file);
        std::fwrite(line.constData() + half, 1, line.size() - half, file);
        std::fflush(file);
        ++written;
      }
      std::fclose(file);
    });
    std::string error;
    try {
      Form->LoadStatsFile(path);
    } catch (const Exception& e) {
      error = e.Message;
    }
    loading = false;
    writer.join();

    const std::vector<TWrittenFrame> final = WrittenFrames(Bytes(path));
    ASSERT_EQ(static_cast<int32_t>(final.size()), written.load());
    if (!error.empty()) {
      std::cout << "round " << round << ": error \"" << error << "\"\n";
      continue;
    }
    const int32_t count = Form->Graph()->Model().FrameCount();
    std::cout << "round " << round << ": " << count << " of " << written << " frames read\n";
    EXPECT_GE(count, InitialFrames);
    EXPECT_LE(count, written.load());
    // Every record but the last, which may come from half a line, is its line's frame.
    for (int32_t i = 0; i + 1 < count; ++i) {
      ASSERT_EQ(Form->Graph()->Model().Frame(i).FrameType, final[i].Type) << "frame " << i;
      ASSERT_EQ(Form->Graph()->Model().Frame(i).Length, final[i].Length) << "frame " << i;
    }
    EXPECT_FALSE(TBusy::Running(TWork::StatsLoad));
    EXPECT_TRUE(Scripted().Messages.empty());
  }
}

}  // namespace
