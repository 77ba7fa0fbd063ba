// Encoder logs in the main window: the listing highlights the lines that hold the selected
// frames wherever coding order put them, a log opens from the command line by its .log name,
// and an XviD file's bitrates use the rate of the open video.

#include <QFontMetrics>
#include <algorithm>

#include "graph/StatisticsForm.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// The position of the start of file line Line (from 0) in Text, counted independently; the
// end of the text for a line past the last.
int64_t LineStart(const QByteArray& Text, int64_t Line) {
  int64_t pos = 0;
  for (int64_t i = 0; i < Line; ++i) {
    pos = Text.indexOf('\n', pos) + 1;
    if (pos == 0) return Text.size();
  }
  return pos;
}

// The display number of every row of a log, by file line.
std::vector<int> DisplayNumbers(const QByteArray& Text) {
  std::vector<int> numbers;
  for (const QByteArray& line : Text.split('\n'))
    numbers.push_back(line.startsWith("in:") ? line.mid(3, line.indexOf(' ') - 3).toInt() : -1);
  return numbers;
}

struct TLogSelection {
  const char* Name;
  int32_t SelStart, SelEnd;
};

void PrintTo(const TLogSelection& r, std::ostream* os) { *os << r.Name; }

class LogListingSelection : public MainWindowTest, public testing::WithParamInterface<TLogSelection> {};

TEST_P(LogListingSelection, HighlightsFromTheFirstToTheLastLineHoldingASelectedFrame) {
  const TLogSelection& r = GetParam();
  const QString log = Copy(QStringLiteral("log_x264-0.log"), QStringLiteral("movie-0.log"));
  Start({log});
  ASSERT_TRUE(Scripted().Messages.empty());
  const QByteArray text = Bytes(log);
  const std::vector<int> numbers = DisplayNumbers(text);
  const int32_t frames = Form->Graph()->Model().FrameCount();
  ASSERT_EQ(frames, std::count_if(numbers.begin(), numbers.end(), [](int n) { return n >= 0; }));

  Form->Graph()->Model().SetSelection(r.SelStart, r.SelEnd);
  Form->GraphSelectionChanged(Form->Graph());
  const int32_t lo = std::min(r.SelStart, r.SelEnd), hi = std::max(r.SelStart, r.SelEnd);
  int64_t first = -1, last = -1;
  for (size_t line = 0; line < numbers.size(); ++line)
    if (numbers[line] >= lo && numbers[line] < hi) {
      if (first < 0) first = static_cast<int64_t>(line);
      last = static_cast<int64_t>(line);
    }
  int64_t from, to;
  if (first < 0) {  // an empty selection: the caret on the line of its frame
    const auto at = std::find(numbers.begin(), numbers.end(), lo);
    from = to = at == numbers.end() ? text.size() : LineStart(text, at - numbers.begin());
  } else {
    from = LineStart(text, first);
    to = LineStart(text, last + 1);
  }
  const bool reversed = r.SelEnd < r.SelStart;
  EXPECT_EQ(Memo().AnchorPos(), reversed ? to : from);
  EXPECT_EQ(Memo().CaretPos(), reversed ? from : to);
  EXPECT_GT(to - from, first < 0 ? -1 : (hi - lo) * 40) << "every selected frame's line is inside";
}

INSTANTIATE_TEST_SUITE_P(Rows, LogListingSelection,
                         testing::Values(TLogSelection{"FirstFrames", 0, 3}, TLogSelection{"OneBFrame", 2, 3},
                                         TLogSelection{"Middle", 17, 42}, TLogSelection{"Reversed", 42, 17},
                                         TLogSelection{"Empty", 9, 9}, TLogSelection{"ToTheLastFrame", 100, 120},
                                         TLogSelection{"WholeFile", 0, 120}),
                         [](const testing::TestParamInfo<TLogSelection>& info) { return std::string(info.param.Name); });

// The caret on a row's line puts the graph cursor on that row's frame, whatever its place.
TEST_F(MainWindowTest, TheListingCaretFindsTheFrameOfALogsRow) {
  const QString log = Copy(QStringLiteral("log_x264-0.log"), QStringLiteral("movie-0.log"));
  Start({log});
  const QByteArray text = Bytes(log);
  const std::vector<int> numbers = DisplayNumbers(text);
  for (const int line : {1, 2, 3, 4, 5, 30, 77, 120}) {
    ASSERT_GE(numbers[static_cast<size_t>(line)], 0);
    Form->ListingCaretMoved(LineStart(text, line) + 5);
    EXPECT_EQ(Form->Graph()->Model().Cursor(), numbers[static_cast<size_t>(line)]) << "line " << line;
  }
  Form->Graph()->MoveCursor(7);
  Form->ListingCaretMoved(2);  // the options line holds no frame
  EXPECT_EQ(Form->Graph()->Model().Cursor(), 7);
}

// A .log name on the command line is a statistics file, read by its content.
TEST_F(MainWindowTest, OpensALogFromTheCommandLine) {
  const QString log = Copy(QStringLiteral("log_mpeg4_bf-0.log"), QStringLiteral("clip.log"));
  Start({log});
  EXPECT_TRUE(Scripted().Messages.empty());
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 100);
  EXPECT_EQ(Form->Graph()->windowTitle(), QStringLiteral("Graph - FFmpeg"));
  EXPECT_EQ(Memo().Text(), QString::fromLatin1(Bytes(log)));
}

// A log of current FFmpeg (no skipcount) tells intra blocks only: the status bar's inter and
// skipped panels are empty, the block mix is undefined in the Statistics window and its text,
// and the CSV leaves both columns empty; the older form of the same encode tells all three.
TEST_F(MainWindowTest, ALogWithoutSkipcountTellsNoBlockMix) {
  for (const char* fixture : {"log_mpeg4_bf-current.log", "log_mpeg4_bf-0.log"}) {
    const bool told = std::string(fixture).find("current") == std::string::npos;
    Start({Copy(QString::fromLatin1(fixture), QStringLiteral("clip.log"))});
    ASSERT_TRUE(Scripted().Messages.empty()) << fixture;
    TGraphForm& graph = *Form->Graph();
    ASSERT_EQ(graph.Model().FrameCount(), 100);
    graph.MoveCursor(4);
    EXPECT_FALSE(graph.StatusPanelText(3).isEmpty()) << fixture;
    EXPECT_EQ(graph.StatusPanelText(4).isEmpty(), !told) << fixture;
    EXPECT_EQ(graph.StatusPanelText(5).isEmpty(), !told) << fixture;

    Ui().ViewStatisticsCommand->trigger();
    for (const char* name : {"Blocks.Intra", "Blocks.Inter", "Blocks.Skipped"})
      EXPECT_EQ(Form->StatisticsForm()->ValueText(QString::fromLatin1(name)) == QStringLiteral("\u2014"), !told)
          << fixture << " " << name;

    const QString text = Dir.filePath(QString::fromLatin1(fixture) + QStringLiteral(".txt"));
    const QString csv = Dir.filePath(QString::fromLatin1(fixture) + QStringLiteral(".csv"));
    Scripted().SaveFileAnswers.push_back([text](const TSaveDialogOptions&) { return std::optional<QString>(text); });
    Form->ExportStatisticsCommandClick(nullptr);
    EXPECT_EQ(QString::fromUtf8(Bytes(text)).contains(QStringLiteral("Blocks              \u2014\n")), !told) << fixture;
    Scripted().SaveFileAnswers.push_back([csv](const TSaveDialogOptions&) { return std::optional<QString>(csv); });
    Form->ExportFramesCommandClick(nullptr);
    const QStringList row = QString::fromUtf8(Bytes(csv)).split(QStringLiteral("\r\n"))[5].split(QLatin1Char(','));
    ASSERT_GE(row.size(), 7) << fixture;
    EXPECT_FALSE(row[4].isEmpty()) << fixture;
    EXPECT_EQ(row[5].isEmpty(), !told) << fixture;
    EXPECT_EQ(row[6].isEmpty(), !told) << fixture;
    Form.reset();
  }
}

// The rate of the open video is the XviD file's, without the stored rate changing.
TEST_F(MainWindowTest, XvidBitratesUseTheOpenVideosRate) {
  const QString movie = Copy(QStringLiteral("small.avi"), QStringLiteral("movie.avi"));
  Copy(QStringLiteral("small.pass"), QStringLiteral("movie.pass"));
  Start({movie, QStringLiteral("/auto")});
  ASSERT_TRUE(Form->Video()->Opened());
  ASSERT_EQ(Form->Graph()->Model().FrameCount(), 250);
  EXPECT_EQ(Form->Graph()->Model().Fps(), 25);
  EXPECT_EQ(Form->Graph()->Model().StoredFps(), 23.976L);
}

}  // namespace
