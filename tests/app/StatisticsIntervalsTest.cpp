// The Statistics window's table of keyframe intervals in the program: the whole file's rows are
// what `brevantis --gops` writes for it, and a start chosen in the table moves the graph cursor.

#include <QHeaderView>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <cctype>

#include "graph/IntervalTable.h"
#include "graph/StatisticsForm.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// Each parameter is the name of a statistics fixture. Gops gets the program's own output for it
// and TableCsv rebuilds the same text from the table's model, so the two can be compared byte for
// byte.
class StatisticsIntervals : public MainWindowTest, public testing::WithParamInterface<const char*> {
protected:
  void TearDown() override {
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(QLocale::c());
    MainWindowTest::TearDown();
  }
  static QByteArray Gops(const QString& File) {
    QProcess process;
    process.start(QStringLiteral(BREVANTIS_BINARY), {QStringLiteral("--gops"), File});
    // These checks are not fatal ones because Google Test's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
  }
  static QByteArray TableCsv(const TIntervalTableModel& Table) {
    QByteArray csv = QByteArray(GopCsvHeader) + "\r\n";
    for (int row = 0; row < Table.rowCount(); ++row) {
      QStringList cells;
      // The loop relies on the columns from Start to Quant being numbered in the order of the CSV
      // fields.
      for (int column = TIntervalTableModel::Start; column <= TIntervalTableModel::Quant; ++column) {
        const QString text = Table.data(Table.index(row, column), Qt::DisplayRole).toString();
        // A dash stands for no value in the table and an empty field in the CSV: 12, a dash and 7
        // give "12,,7".
        cells << (text == QStringLiteral("\u2014") ? QString() : text);
      }
      csv += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return csv;
  }
};

TEST_P(StatisticsIntervals, AreTheCommandLinesAndLeadTheCursor) {
  // Set before the window starts, so that numbers are shown without group separators, as the CSV
  // needs them.
  QLocale::setDefault(QLocale::c());
  const QString file = FixturePath(QString::fromLatin1(GetParam()));
  Start({file});
  Ui().ViewStatisticsCommand->trigger();
  TStatisticsForm& statistics = *Form->StatisticsForm();
  ASSERT_TRUE(statistics.isVisible());
  TIntervalTable& table = statistics.Intervals();
  EXPECT_EQ(TableCsv(table.Intervals()), Gops(file));

  // Sorting by size, largest first, makes the row order differ from the file's, so a click must
  // follow the row as shown.
  table.sortByColumn(TIntervalTableModel::Bytes, Qt::DescendingOrder);
  const int32_t largest = table.Intervals().RowAt(0).Start;
  // The cursor is first moved away, or the click could pass without moving it.
  Form->Graph()->MoveCursor(Form->Graph()->Model().FrameCount() - 1);
  ASSERT_NE(Form->Graph()->Model().Cursor(), largest);
  const QModelIndex start = table.Intervals().index(0, TIntervalTableModel::Start);
  // Item views take mouse input on their viewport, and visualRect gives coordinates in it.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(start).center());
  EXPECT_EQ(Form->Graph()->Model().Cursor(), largest);
  // The current cell is in the Frames column, yet Return must lead to the start of its row.
  table.setCurrentIndex(
      table.Intervals().index(table.Intervals().rowCount() - 1, TIntervalTableModel::Frames));
  QTest::keyClick(&table, Qt::Key_Return);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), table.Intervals().RowAt(table.Intervals().rowCount() - 1).Start);
  EXPECT_TRUE(Scripted().Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StatisticsIntervals,
                         testing::Values("graph_long.pass", "log_x264-0.log", "log_mpeg4_bf-0.log"),
                         [](const auto& info) {
                           // Google Test allows only letters, digits and underscores here:
                           // "log_x264-0.log" becomes "log_x264_0_log".
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
