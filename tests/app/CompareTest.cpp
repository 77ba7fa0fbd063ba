// Comparing with a second statistics file from the main window: the series it adds, the
// Statistics window's figures of the comparison, Stop Comparing, and files that are refused
// with their message while every series shown stays as it was.

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "core/Exceptions.h"
#include "graph/SeriesBar.h"
#include "graph/StatisticsForm.h"
#include "stats/FrameSeries.h"
#include "tests/app/MainWindowFixture.h"

namespace {

class CompareTest : public MainWindowTest {
protected:
  // Goes through Form, so call it only after Start.
  TGraphModel& Model() { return Form->Graph()->Model(); }
  // Leaves one series of 150 frames in the graph, the first of the comparison; the tests add the
  // second.
  void Open() {
    Start();
    Form->LoadStatsFile(FixturePath(QStringLiteral("series_p1-0.log")));
  }
};

TEST_F(CompareTest, ASecondPassLogStandsBesideTheFirstPass) {
  Open();
  // With a single series there is nothing to stop, so the command starts out disabled.
  EXPECT_FALSE(Ui().FileStopComparingCommand->isEnabled());
  Form->CompareWithFile(FixturePath(QStringLiteral("series_p3-0.log")));
  ASSERT_EQ(Model().SeriesCount(), 2);
  EXPECT_EQ(Model().Series(0).Name(), "series_p1-0.log");
  EXPECT_EQ(Model().Series(1).Name(), "series_p3-0.log");
  EXPECT_TRUE(Ui().FileStopComparingCommand->isEnabled());
  auto* statistics = Form->findChild<TStatisticsForm*>();
  ASSERT_NE(statistics, nullptr);
  statistics->show();
  // The text gives the frames that overlap, then in brackets the frame counts of the first and the
  // second series.
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Frames compared")),
            QStringLiteral("150 of 150 (150 frames, 150 frames)"));
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Classes differ")), QStringLiteral("0"));
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Keyframes moved")), QStringLiteral("0"));
  // The offset box moves the compared series: the overlap shrinks by as many frames.
  auto* offset = Form->Graph()->findChild<QSpinBox*>(QStringLiteral("OffsetBox"));
  ASSERT_NE(offset, nullptr);
  EXPECT_TRUE(offset->isVisibleTo(Form->Graph()));
  // Frame 0 of the compared series now stands at position 10, so its last 10 frames pass the end
  // of the first series and 150 - 10 = 140 remain in common.
  offset->setValue(10);
  EXPECT_EQ(Model().SeriesOffset(1), 10);
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Frames compared")),
            QStringLiteral("140 of 150 (150 frames, 150 frames)"));
  // The status panel names the series at the cursor.
  Form->Graph()->MoveCursor(5);
  auto* panel = Form->Graph()->findChild<QLabel*>(QStringLiteral("SeriesPanel"));
  ASSERT_NE(panel, nullptr);
  // Position 5 lies before the compared series, which begins at 10; position 20 below lies inside
  // it.
  EXPECT_EQ(panel->text(), QStringLiteral("series_p3-0.log: no frame"));
  Form->Graph()->MoveCursor(20);
  EXPECT_TRUE(panel->text().startsWith(QStringLiteral("series_p3-0.log: "))) << panel->text().toStdString();
  // The check of the beginning alone would also accept the "no frame" text, so that text is ruled
  // out here.
  EXPECT_NE(panel->text(), QStringLiteral("series_p3-0.log: no frame"));

  Ui().FileStopComparingCommand->trigger();
  EXPECT_EQ(Model().SeriesCount(), 1);
  EXPECT_FALSE(Ui().FileStopComparingCommand->isEnabled());
  // isVisibleTo asks whether the widget itself is hidden relative to the given parent, so the
  // answer does not depend on that window being on screen.
  EXPECT_FALSE(offset->isVisibleTo(Form->Graph()));
  EXPECT_FALSE(statistics->ValueLabel(QStringLiteral("Compare.Frames compared"))->isVisibleTo(statistics));
  EXPECT_TRUE(Scripted().Messages.empty());
}

TEST_F(CompareTest, AShorterFileComparesTheOverlap) {
  Open();
  // The first 100 rows of the second pass's log (its rows are in coding order).
  const QList<QByteArray> lines = Bytes(FixturePath(QStringLiteral("series_bf0-0.log"))).split('\n');
  // 101 lines are the options line and 100 rows. join puts no newline after the last one, so it is
  // added to keep the final row complete.
  Form->CompareWithFile(Put(QStringLiteral("short.log"), lines.mid(0, 101).join('\n') + '\n'));
  auto* statistics = Form->findChild<TStatisticsForm*>();
  statistics->show();
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Frames compared")),
            QStringLiteral("100 of 150 (150 frames, 100 frames)"));
}

struct TRefusedCase {
  const char* Name;
  // Takes the bytes of a good log and returns the bytes to be refused. A plain function pointer is
  // enough because the lambdas capture nothing.
  QByteArray (*Bytes)(const QByteArray& Log);
  // An empty text matches any message, for cases where only the refusal counts.
  const char* Message;  // the start of the message
};

class RefusedCompareTest : public CompareTest, public testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedCompareTest, KeepsEverySeriesShown) {
  Open();
  // A comparison is already shown, so the test also proves that a refused file does not remove or
  // replace the second series.
  Form->CompareWithFile(FixturePath(QStringLiteral("series_bf0-0.log")));
  // Both totals are taken before the attempt, to be compared with the state after it.
  const int64_t firstTotal = Model().TotalSize();
  const int64_t secondTotal = Model().Series(1).TotalSize();
  const QByteArray log = Bytes(FixturePath(QStringLiteral("series_p3-0.log")));
  const QString file = Put(QStringLiteral("other.log"), GetParam().Bytes(log));
  try {
    Form->CompareWithFile(file);
    // ADD_FAILURE lets the test go on, so the checks of the series still run if the file is
    // wrongly accepted.
    ADD_FAILURE() << "the file was taken";
  } catch (const Exception& e) {
    // rfind with position 0 can match only at the start, so this is a "starts with" test; an empty
    // Message gives 0 as well.
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().Message, 0), 0u) << e.what();
  }
  ASSERT_EQ(Model().SeriesCount(), 2);
  EXPECT_EQ(Model().TotalSize(), firstTotal);
  // The model's total is that of series 0 alone; the compared series adds nothing to it.
  EXPECT_EQ(Model().Series(0).TotalSize(), firstTotal);
  EXPECT_EQ(Model().Series(1).Name(), "series_bf0-0.log");
  EXPECT_EQ(Model().Series(1).TotalSize(), secondTotal);
}

// AnotherFormat passes the length 16 explicitly because its bytes contain zeros, at the first of
// which a plain C string would end.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedCompareTest,
    testing::ValuesIn(std::vector<TRefusedCase>{
        {"AnotherFormat", [](const QByteArray&) { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
         "The file holds no frames"},
        {"Empty", [](const QByteArray&) { return QByteArray(); }, "The file holds no frames"},
        {"CutRow",
         [](const QByteArray& Log) {
           // A row cut in the middle, then the rest.
           const qsizetype row = Log.indexOf("\nin:40 ");
           // row is the newline before "in:40 ", so left keeps that newline and 11 characters of
           // the row. The text after the cut starts again at row + 1, so the whole row 40 follows
           // its own fragment.
           return Log.left(row + 12) + "\n" + Log.mid(row + 1);
         },
         ""},
        {"ValueNoNumber",
         [](const QByteArray& Log) {
           QByteArray bytes = Log;
           // The search starts at row 70, which leaves the earlier rows valid: the bad value comes
           // after many good ones.
           const qsizetype at = bytes.indexOf(" tex:", bytes.indexOf("\nin:70 "));
           // " tex:" is 5 characters long, so at + 5 is the first digit of the value. One
           // character replaces one, and the length stays the same.
           bytes.replace(at + 5, 1, "x");
           return bytes;
         },
         ""},
    }),
    [](const testing::TestParamInfo<TRefusedCase>& Info) { return std::string(Info.param.Name); });

// ffprobe's frames of a video made in set-up, in display order: "size,type,key" lines.
std::vector<TSeriesFrame> ProbedFrames(const QString& Name) {
  QFile file(FixturePath(Name));
  // An ASSERT cannot be used in a function that returns a value. If the file does not open, the
  // test is marked as failed and the list comes back empty.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<TSeriesFrame> frames;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> cells = line.split(',');
    // Passes over the empty piece that split leaves after the last newline.
    if (cells.size() < 3) continue;
    // A line "1200,P,0" becomes size 1200, type 'P' and no keyframe; a missing type becomes '?'.
    // The second field is set to 0 and is not compared.
    frames.push_back(
        TSeriesFrame{cells[0].toInt(), 0, cells[1].isEmpty() ? '?' : cells[1][0], cells[2] == "1"});
  }
  return frames;
}

TEST_F(CompareTest, AVideoWithoutStatisticsShowsItsFramesAsTheGraph) {
  Start();
  EXPECT_FALSE(Ui().ViewVideoFramesCommand->isEnabled());
  Form->OpenVideoFile(FixturePath(QStringLiteral("series_p3.mkv")));
  // Opening the video alone changes nothing in the graph.
  EXPECT_EQ(Model().FrameCount(), 0);
  // Triggering a disabled action does nothing, so the test stops here instead of failing later for
  // an unclear reason.
  ASSERT_TRUE(Ui().ViewVideoFramesCommand->isEnabled());
  Ui().ViewVideoFramesCommand->trigger();
  EXPECT_TRUE(Ui().ViewVideoFramesCommand->isChecked());
  const std::vector<TSeriesFrame> probed = ProbedFrames(QStringLiteral("series_p3.frames"));
  // The loop below indexes the model by the probed count, so the two counts must agree first.
  ASSERT_EQ(Model().FrameCount(), static_cast<int32_t>(probed.size()));
  EXPECT_EQ(Model().Series(0).Source(), TSeriesSource::VideoFrames);
  EXPECT_EQ(Model().Series(0).Name(), "series_p3.mkv");
  for (size_t i = 0; i < probed.size(); ++i) {
    const TSeriesFrame& frame = Model().Series(0).Frame(static_cast<int32_t>(i));
    EXPECT_EQ(frame.Size, probed[i].Size) << i;
    EXPECT_EQ(frame.Type, probed[i].Type) << i;
    EXPECT_EQ(frame.Key, probed[i].Key) << i;
  }
  EXPECT_TRUE(Form->Graph()->isVisible());
  // The command is a toggle: the second trigger takes the frames away, and with no statistics
  // loaded the graph is empty again.
  Ui().ViewVideoFramesCommand->trigger();
  EXPECT_FALSE(Ui().ViewVideoFramesCommand->isChecked());
  EXPECT_EQ(Model().FrameCount(), 0);
  EXPECT_TRUE(Scripted().Messages.empty());
}

TEST_F(CompareTest, TheSecondPassVideoBesideItsFirstPass) {
  Open();
  Form->OpenVideoFile(FixturePath(QStringLiteral("series_p3.mkv")));
  Ui().ViewVideoFramesCommand->trigger();
  // With statistics loaded, the video's frames come second and series 0 stays the log; without
  // statistics they are series 0 themselves.
  ASSERT_EQ(Model().SeriesCount(), 2);
  EXPECT_EQ(Model().Series(1).Source(), TSeriesSource::VideoFrames);
  auto* statistics = Form->findChild<TStatisticsForm*>();
  statistics->show();
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Frames compared")),
            QStringLiteral("150 of 150 (150 frames, 150 frames)"));
  // x264's second pass codes the frame types its first pass chose.
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Classes differ")), QStringLiteral("0"));
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Keyframes moved")), QStringLiteral("0"));
  // The packets carry no quantizer.
  EXPECT_EQ(statistics->ValueText(QStringLiteral("Compare.Quantizer difference")), QStringLiteral("\u2014"));
  Ui().ViewVideoFramesCommand->trigger();
  EXPECT_EQ(Model().SeriesCount(), 1);
  // Taking the video's frames away leaves the 150 frames of the log in place.
  EXPECT_EQ(Model().FrameCount(), 150);
}

TEST_F(CompareTest, AFileThatIsNotThereIsRefused) {
  Open();
  // The failure reaches the caller as an exception, and the series already shown must survive it.
  EXPECT_THROW(Form->CompareWithFile(Dir.filePath(QStringLiteral("gone.log"))), EInOutError);
  EXPECT_EQ(Model().SeriesCount(), 1);
}

}  // namespace
