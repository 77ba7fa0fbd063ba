// The Statistics window's table of keyframe intervals: the rows --gops writes for the range
// shown, sorted on the numbers, each start a link to the cursor, following the selection.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "graph/GraphModel.h"
#include "graph/IntervalTable.h"
#include "graph/StatisticsForm.h"
#include "tests/tools/Fixtures.h"

namespace {

using TColumn = TIntervalTableModel::TColumn;

// The table as CSV in the columns --gops writes, from the texts shown.
std::string TableCsv(const TIntervalTableModel& Table) {
  std::string csv = std::string(GopCsvHeader) + "\r\n";
  for (int row = 0; row < Table.rowCount(); ++row) {
    QStringList cells;
    for (int column = TColumn::Start; column <= TColumn::Quant; ++column) {
      const QString text = Table.data(Table.index(row, column), Qt::DisplayRole).toString();
      cells << (text == QStringLiteral("\u2014") ? QString() : text);
    }
    csv += cells.join(QLatin1Char(',')).toStdString() + "\r\n";
  }
  return csv;
}

std::vector<int32_t> Keyframes(const std::vector<TFrameInfo>& Frames) {
  std::vector<int32_t> starts;
  for (size_t i = 0; i < Frames.size(); ++i)
    if (IsKeyframe(Frames[i].FrameType)) starts.push_back(static_cast<int32_t>(i));
  return starts;
}

// A selection as the graph stores it (end exclusive, 0 and 0 for none), from the file's keyframes.
struct TRangeCase {
  const char* Name;
  std::pair<int32_t, int32_t> (*Selection)(const std::vector<int32_t>& Keys, int32_t Count);
};

const TRangeCase RangeCases[] = {
    {"WholeFile",
     [](const std::vector<int32_t>&, int32_t) {
       return std::pair{0, 0};
     }},
    {"FromMidInterval",
     [](const std::vector<int32_t>& k, int32_t n) {
       return std::pair{k[0] + 1, n};
     }},
    {"Reversed",
     [](const std::vector<int32_t>& k, int32_t) {
       return std::pair{k[2] + 1, k[1] - 1};
     }},
    {"LastUnfinishedInterval",
     [](const std::vector<int32_t>& k, int32_t n) {
       return std::pair{k.back(), n};
     }},
    {"EndsInsideTheLast",
     [](const std::vector<int32_t>& k, int32_t) {
       return std::pair{k[1], k.back() + 1};
     }},
    {"InsideOneInterval",
     [](const std::vector<int32_t>& k, int32_t) {
       return std::pair{k[0] + 1, k[1] - 1};
     }},
};

class IntervalTableRows : public testing::TestWithParam<std::tuple<const char*, TRangeCase>> {};

TEST_P(IntervalTableRows, AreTheGopsCsvOfTheRange) {
  const auto& [fixture, range] = GetParam();
  QLocale::setDefault(QLocale::c());
  TGraphModel model;
  model.LoadStats(FixturePath(QString::fromLatin1(fixture)).toStdString(), nullptr);
  const std::vector<int32_t> keys = Keyframes(model.Frames());
  ASSERT_GE(keys.size(), 3u) << fixture;
  TStatisticsForm form;
  form.SetModel(&model);
  form.show();
  const auto [start, end] = range.Selection(keys, model.FrameCount());
  model.SetSelection(start, end);
  int32_t first = 0, last = model.FrameCount() - 1;
  model.SelectedFrames(first, last);
  std::string expected;
  WriteGopsCsv(KeyframeIntervals(model.Frames(), first, last), static_cast<double>(model.Fps()),
               [&](std::string_view text) { expected += text; });
  EXPECT_EQ(TableCsv(form.Intervals().Intervals()), expected);
  // Where the file starts at a keyframe, the rows are the intervals the figures count.
  EXPECT_EQ(QString::number(form.Intervals().Intervals().rowCount()),
            form.ValueText(QStringLiteral("Intervals")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IntervalTableRows,
                         testing::Combine(testing::Values("log_x264-0.log", "log_mpeg4_bf-0.log",
                                                          "graph_long.pass", "bframes.pass"),
                                          testing::ValuesIn(RangeCases)),
                         [](const auto& info) {
                           std::string name =
                               std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).Name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TFrameInfo Frame(char type, int32_t length, int32_t quant) {
  TFrameInfo f;
  f.FrameType = type;
  f.Length = length;
  f.Quant = quant;
  return f;
}

// Intervals at 0 (9,000 bytes), 3 (100,000), 5 (10,000, no B frame), 7 (9,000) and 9 (the last,
// 20,000): as text "10.000" would sort before "9.000".
std::vector<TFrameInfo> Frames() {
  return {Frame('i', 5000, 2),  Frame('b', 2000, 8), Frame('p', 2000, 4), Frame('i', 90000, 2),
          Frame('b', 10000, 9), Frame('i', 6000, 3), Frame('p', 4000, 5), Frame('i', 4000, 2),
          Frame('b', 5000, 7),  Frame('i', 20000, 3)};
}

class IntervalTableTest : public testing::Test {
protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Model.SetFps(25);
    Model.Assign(Frames(), 90000, 157000, 15700);
    Form.SetModel(&Model);
    Form.resize(700, 700);
    Form.show();
    QObject::connect(&Form, &TStatisticsForm::FrameClick,
                     [this](int32_t frame) { Clicked.push_back(frame); });
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  TIntervalTable& Table() { return Form.Intervals(); }
  std::vector<int32_t> Starts() {
    std::vector<int32_t> starts;
    for (int row = 0; row < Table().Intervals().rowCount(); ++row)
      starts.push_back(Table().Intervals().RowAt(row).Start);
    return starts;
  }
  void ClickHeading(int Column) {
    QHeaderView& header = *Table().horizontalHeader();
    QTest::mouseClick(
        header.viewport(), Qt::LeftButton, {},
        QPoint(header.sectionViewportPosition(Column) + header.sectionSize(Column) / 2, header.height() / 2));
  }
  QPoint Cell(int Row, int Column) {
    return Table().visualRect(Table().Intervals().index(Row, Column)).center();
  }
  TGraphModel Model;
  TStatisticsForm Form;
  std::vector<int32_t> Clicked;
};

TEST_F(IntervalTableTest, ShowsTheFiguresInTheUsersLocale) {
  const TIntervalTableModel& t = Table().Intervals();
  auto text = [&](int row, int column) { return t.data(t.index(row, column), Qt::DisplayRole).toString(); };
  ASSERT_EQ(t.rowCount(), 5);
  EXPECT_EQ(text(1, TColumn::Bytes), QStringLiteral("100.000"));
  EXPECT_EQ(text(1, TColumn::Seconds), QStringLiteral("0,080"));
  // 100,000 bytes in two frames at 25 fps.
  EXPECT_EQ(text(1, TColumn::Bitrate), QStringLiteral("10.000,00"));
  EXPECT_EQ(text(0, TColumn::Quant), QStringLiteral("4,67"));
  EXPECT_EQ(text(0, TColumn::QuantB), QStringLiteral("8,00"));
  EXPECT_EQ(text(2, TColumn::CountB), QStringLiteral("0"));
  EXPECT_EQ(text(2, TColumn::QuantB), QStringLiteral("\u2014"));
  Model.SetFps(0);
  EXPECT_EQ(text(1, TColumn::Seconds), QStringLiteral("\u2014"));
  EXPECT_EQ(text(1, TColumn::Bitrate), QStringLiteral("\u2014"));
}

TEST_F(IntervalTableTest, AHeadingSortsOnTheNumbersBothWays) {
  ClickHeading(TColumn::Bytes);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 7, 5, 9, 3}));  // ties in the order of their starts
  ClickHeading(TColumn::Bytes);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{3, 9, 5, 0, 7}));
  // An interval without B frames has no B quantizer: last either way.
  ClickHeading(TColumn::QuantB);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{7, 0, 3, 5, 9}));
  ClickHeading(TColumn::QuantB);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{3, 0, 7, 5, 9}));
  ClickHeading(TColumn::Start);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 3, 5, 7, 9}));
}

// The sort holds for the rows of a new selection, and the row chosen stays chosen through a sort.
TEST_F(IntervalTableTest, FollowsTheSelectionKeepingItsSort) {
  Table().sortByColumn(TColumn::Bytes, Qt::DescendingOrder);
  Model.SetSelection(4, 10);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{9, 5, 7}));
  Model.SetSelection(8, 3);  // from frame 3 to 7
  EXPECT_EQ(Starts(), (std::vector<int32_t>{3, 5, 7}));
  Table().setCurrentIndex(Table().Intervals().index(2, TColumn::Frames));
  Table().sortByColumn(TColumn::Start, Qt::DescendingOrder);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{7, 5, 3}));
  EXPECT_EQ(Table().currentIndex().row(), 0);
  Model.SetSelection(0, 0);
  EXPECT_EQ(Starts(), (std::vector<int32_t>{9, 7, 5, 3, 0}));
  Form.hide();
  Model.SetSelection(1, 2);
  EXPECT_EQ(Table().Intervals().rowCount(), 5);
  Form.show();
  EXPECT_EQ(Table().Intervals().rowCount(), 0);
}

// A comparison's change leaves the rows, and the row chosen, as they were; a new rate gives
// new durations.
TEST_F(IntervalTableTest, ASeriesChangeKeepsTheRowChosen) {
  Table().setCurrentIndex(Table().Intervals().index(3, TColumn::Bytes));
  emit Model.SeriesChanged();
  EXPECT_EQ(Table().currentIndex().row(), 3);
  Model.SetFps(50);
  EXPECT_EQ(Table().Intervals().data(Table().Intervals().index(1, TColumn::Seconds), Qt::DisplayRole),
            QStringLiteral("0,040"));
}

TEST_F(IntervalTableTest, AStartMovesTheCursorByClickOrEnter) {
  Table().sortByColumn(TColumn::Bytes, Qt::DescendingOrder);
  QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, Cell(0, TColumn::Start));
  QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, Cell(1, TColumn::Bytes));  // not a link
  // A double click as the window system gives it: a click, then the second press.
  QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, Cell(2, TColumn::Frames));
  QTest::mouseDClick(Table().viewport(), Qt::LeftButton, {}, Cell(2, TColumn::Frames));
  EXPECT_EQ(Clicked, (std::vector<int32_t>{3, 5}));
  Table().setFocus();
  Table().setCurrentIndex(Table().Intervals().index(4, TColumn::Quant));
  QTest::keyClick(&Table(), Qt::Key_Return);
  QTest::keyClick(&Table(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Clicked, (std::vector<int32_t>{3, 5, 7, 7}));
  // Other keys still move through the rows.
  QTest::keyClick(&Table(), Qt::Key_Up);
  EXPECT_EQ(Table().currentIndex().row(), 3);
}

// A file that starts before its first keyframe: those frames are a row of their own, told apart
// from the intervals the figures count.
TEST_F(IntervalTableTest, FramesBeforeTheFirstKeyframeAreARowOfTheirOwn) {
  std::vector<TFrameInfo> frames = Frames();
  frames[0].FrameType = 'p';
  Model.Assign(frames, 90000, 157000, 15700);
  const TIntervalTableModel& t = Table().Intervals();
  ASSERT_EQ(t.rowCount(), 5);
  EXPECT_EQ(Form.ValueText(QStringLiteral("Intervals")), QStringLiteral("4"));
  EXPECT_EQ(t.data(t.index(0, TColumn::Start), Qt::ToolTipRole).toString(),
            QStringLiteral("The frames before the first keyframe. Move the graph cursor to frame 0"));
  EXPECT_EQ(t.data(t.index(1, TColumn::Start), Qt::ToolTipRole).toString(),
            QStringLiteral("Move the graph cursor to frame 3"));
  EXPECT_EQ(t.data(t.index(0, TColumn::CountI), Qt::DisplayRole).toString(), QStringLiteral("0"));
}

TEST_F(IntervalTableTest, AnEmptyFileHasNoRows) {
  Model.Assign({}, 1, 0, 0);
  EXPECT_EQ(Table().Intervals().rowCount(), 0);
  QTest::keyClick(&Table(), Qt::Key_Return);
  EXPECT_TRUE(Clicked.empty());
}

}  // namespace
