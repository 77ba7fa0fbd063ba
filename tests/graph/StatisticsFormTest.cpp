// The Statistics window: the figures of the selection or of the whole file, in the user's
// locale, undefined figures as a dash, frame links that move the cursor.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <vector>

#include "graph/GraphForm.h"
#include "graph/GraphModel.h"
#include "graph/StatisticsForm.h"
#include "tests/tools/Fixtures.h"

namespace {

// The same block counts in each frame, 10 + 30 + 60 = 100, make the shares independent of the
// range: 60 of 100 gives the 60,0 % skipped.
TFrameInfo Frame(char type, int32_t length, int32_t quant) {
  TFrameInfo f;
  f.FrameType = type;
  f.Length = length;
  f.Quant = quant;
  f.KBlocks = 10;
  f.MBlocks = 30;
  f.UBlocks = 60;
  return f;
}

// Two keyframe intervals (0 ... 4, 5 ... 7); frame 5 is the largest, 1,500,000 bytes.
std::vector<TFrameInfo> Frames() {
  // The sizes add up to 170,000 bytes in the first interval and 1,540,000 in the second. The total
  // of 1,710,000, the mean of 213,750 and the maximum are passed to Assign by hand, so they must
  // be changed along with this list.
  return {Frame('i', 90000, 2), Frame('p', 30000, 4),   Frame('b', 10000, 6), Frame('b', 12000, 6),
          Frame('p', 28000, 4), Frame('i', 1500000, 2), Frame('b', 9000, 6),  Frame('p', 31000, 4)};
}

class StatisticsFormTest : public testing::Test {
protected:
  // The default locale holds for the whole process, so TearDown sets it back to C. German swaps
  // the separators of the C locale, which shows up any figure written without the user's locale.
  // The form is shown because a hidden one does not follow the model.
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Model.SetFps(25);
    Model.Assign(Frames(), 1500000, 1710000, 213750);
    Form.SetModel(&Model);
    Form.show();
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  // Declared before the form, so that it is destroyed after it: the form is given a pointer to
  // this model.
  TGraphModel Model;
  TStatisticsForm Form;
};

TEST_F(StatisticsFormTest, WholeFileWhenNothingIsSelected) {
  // Start and end are equal, so the selection is empty although it is not 0 and 0.
  Model.SetSelection(3, 3);
  EXPECT_EQ(Form.ValueText(QStringLiteral("Frames")), QStringLiteral("8"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Total bytes")), QStringLiteral("1.710.000"));
  // 8 frames / 25 per second = 0.32 s.
  EXPECT_EQ(Form.ValueText(QStringLiteral("Duration")), QStringLiteral("0,320 s"));
  // 1,710,000 bytes in 8 frames at 25 fps.
  EXPECT_EQ(Form.ValueText(QStringLiteral("Average bitrate")), QStringLiteral("42.750,00 kbps"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Largest frame")), QStringLiteral("1.500.000 bytes, frame 5"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Smallest frame")), QStringLiteral("9.000 bytes, frame 6"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("I.Count")), QStringLiteral("2"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("I.Max")), QStringLiteral("1.500.000"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("B.Quant")), QStringLiteral("6,00"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("other.Count")), QStringLiteral("0"));
  // A count of nothing is 0, but a mean of nothing is undefined and becomes a dash.
  EXPECT_EQ(Form.ValueText(QStringLiteral("other.Mean")), QStringLiteral("\u2014"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Intervals")), QStringLiteral("2"));
  // Frames 5 to 7 make the shortest interval and frames 0 to 4 the longest. The last one ends with
  // the file, not at a keyframe, and still counts.
  EXPECT_EQ(Form.ValueText(QStringLiteral("Shortest interval")), QStringLiteral("3 frames"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Longest interval")), QStringLiteral("5 frames"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Blocks.Skipped")), QStringLiteral("60,0 %"));
}

// The selection as the graph stores it: end exclusive, reversed or not.
TEST_F(StatisticsFormTest, SelectionInEitherOrder) {
  // Both pairs mean frames 2, 3 and 4, with 10,000 + 12,000 + 28,000 = 50,000 bytes. None of them
  // is a keyframe, so no interval starts in the range.
  for (auto [start, end] : {std::pair{2, 5}, std::pair{5, 2}}) {
    Model.SetSelection(start, end);
    EXPECT_EQ(Form.ValueText(QStringLiteral("Frames")), QStringLiteral("3"));
    EXPECT_EQ(Form.ValueText(QStringLiteral("First frame")), QStringLiteral("2"));
    EXPECT_EQ(Form.ValueText(QStringLiteral("Last frame")), QStringLiteral("4"));
    EXPECT_EQ(Form.ValueText(QStringLiteral("Total bytes")), QStringLiteral("50.000"));
    EXPECT_EQ(Form.ValueText(QStringLiteral("Intervals")), QStringLiteral("0"));
  }
  // One I-frame: its interval runs on to the next keyframe.
  Model.SetSelection(5, 6);
  EXPECT_EQ(Form.ValueText(QStringLiteral("I.Share")), QStringLiteral("100,0 %"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Longest interval")), QStringLiteral("3 frames"));
  // The peak takes in the selected frame alone, although its interval runs on to frame 7:
  // 1,500,000 * 8 * 25 / 1000 = 300,000 kbps.
  EXPECT_EQ(Form.ValueText(QStringLiteral("Peak bitrate")), QStringLiteral("300.000,00 kbps from frame 5"));
}

TEST_F(StatisticsFormTest, NoRateGivesDashesNeverAFault) {
  // NaN compares false with any number, so a check for a rate of zero or less does not catch it.
  // It has to be turned away on its own account.
  for (double fps : {0.0, -25.0, std::numeric_limits<double>::quiet_NaN()}) {
    Model.SetFps(fps);
    EXPECT_EQ(Form.ValueText(QStringLiteral("Duration")), QStringLiteral("\u2014"));
    EXPECT_EQ(Form.ValueText(QStringLiteral("Average bitrate")), QStringLiteral("\u2014"));
    EXPECT_EQ(Form.ValueText(QStringLiteral("Peak bitrate")), QStringLiteral("\u2014"));
    // Sizes do not depend on the rate and stay as they were.
    EXPECT_EQ(Form.ValueText(QStringLiteral("Total bytes")), QStringLiteral("1.710.000"));
  }
}

TEST_F(StatisticsFormTest, AnEmptyFile) {
  // Without frames the counts are 0, while figures that need a frame or a divisor become dashes.
  Model.Assign({}, 1, 0, 0);
  EXPECT_EQ(Form.ValueText(QStringLiteral("Frames")), QStringLiteral("0"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("First frame")), QStringLiteral("\u2014"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Average bitrate")), QStringLiteral("\u2014"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Largest frame")), QStringLiteral("\u2014"));
  EXPECT_EQ(Form.ValueText(QStringLiteral("Blocks.Intra")), QStringLiteral("\u2014"));
}

TEST_F(StatisticsFormTest, AFrameLinkNamesItsFrame) {
  std::vector<int32_t> clicked;
  QObject::connect(&Form, &TStatisticsForm::FrameClick, [&](int32_t frame) { clicked.push_back(frame); });
  for (const char* name : {"Largest frame", "Smallest frame", "Peak bitrate", "First frame", "Last frame"}) {
    QLabel* label = Form.ValueLabel(QString::fromLatin1(name));
    const QString text = label->text();
    // indexOf gives -1 when the label holds no link, which makes this 5. The assertion below
    // therefore stops on a missing link before the text is cut up.
    const int at = text.indexOf(QStringLiteral("href=\"")) + 6;
    ASSERT_GT(at, 5) << name;
    // Sends the link's own target, the text between the quotes, as a click on the label would.
    emit label->linkActivated(text.mid(at, text.indexOf(QLatin1Char('"'), at) - at));
  }
  // The peak is measured over more than one frame here: it starts at frame 0, not at the largest
  // frame, 5.
  EXPECT_EQ(clicked, (std::vector<int32_t>{5, 6, 0, 0, 7}));
}

// A hidden window does no work; shown, it has caught up.
TEST_F(StatisticsFormTest, AHiddenWindowCatchesUpWhenShown) {
  Form.hide();
  Model.SetSelection(0, 2);
  // Still the 8 frames of the whole file, as the new selection arrived while the window was
  // hidden.
  EXPECT_EQ(Form.ValueText(QStringLiteral("Frames")), QStringLiteral("8"));
  Form.show();
  // No events are processed after show, so the figures have to be brought up to date during the
  // call itself.
  EXPECT_EQ(Form.ValueText(QStringLiteral("Frames")), QStringLiteral("2"));
}

// A log's kept columns get a row each, in the user's locale; the scene cut and the frame
// coded furthest ahead are links; the rows of columns the file lacks, and all of them for a
// file without any, stay hidden.
TEST(StatisticsFormKept, RowsOfTheColumnsTheFileHas) {
  // There is no fixture here, so the test sets the default locale itself and puts it back at its
  // end.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TGraphForm graph;
  graph.LoadStats(FixturePath("kept_x265.log"));
  TStatisticsForm form;
  form.SetModel(&graph.Model());
  form.show();
  // isVisible is true only when the label's parents are visible too, so the form must be shown
  // before this is asked.
  const auto shown = [&](const char* key) {
    return form.ValueLabel(QStringLiteral("Kept:") + key)->isVisible();
  };
  EXPECT_TRUE(shown("q-aq") && shown("q-noVbv") && shown("q-Rceq") && shown("sc") && shown("out"));
  EXPECT_FALSE(shown("aq") || shown("ref"));
  EXPECT_EQ(form.ValueText(QStringLiteral("Kept:sc")), QStringLiteral("1 scene cut, at frame 50"));
  EXPECT_TRUE(form.ValueText(QStringLiteral("Kept:q-aq")).startsWith(QStringLiteral("mean I ")))
      << form.ValueText(QStringLiteral("Kept:q-aq")).toStdString();
  EXPECT_TRUE(form.ValueText(QStringLiteral("Kept:q-Rceq")).contains(QStringLiteral("1,00")));
  EXPECT_TRUE(form.ValueText(QStringLiteral("Kept:q-noVbv"))
                  .endsWith(QStringLiteral("; no quantizer moved by a rate cap")));
  EXPECT_TRUE(form.ValueText(QStringLiteral("Kept:out")).startsWith(QStringLiteral("coded up to ")));
  int32_t clicked = -1;
  QObject::connect(&form, &TStatisticsForm::FrameClick, [&](int32_t frame) { clicked = frame; });
  emit form.ValueLabel(QStringLiteral("Kept:sc"))->linkActivated(QStringLiteral("50"));
  EXPECT_EQ(clicked, 50);
  graph.Model().SetSelection(0, 40);
  // The selection covers frames 0 to 39, which leaves out the cut at frame 50. The row stays and
  // says so in words.
  EXPECT_EQ(form.ValueText(QStringLiteral("Kept:sc")), QStringLiteral("no scene cut"));

  // Another file in the same window: rows must appear and disappear with its columns, not pile up
  // from the file before.
  graph.LoadStats(FixturePath("log_x264-0.log"));
  EXPECT_TRUE(shown("aq") && shown("ref") && shown("out"));
  EXPECT_FALSE(shown("q-aq") || shown("sc"));
  // The column is there but has nothing to share out, so the row is shown with words in place of
  // percentages.
  EXPECT_EQ(form.ValueText(QStringLiteral("Kept:ref")), QStringLiteral("no blocks counted"));
  graph.LoadStats(FixturePath("kept_x264-0.log"));
  EXPECT_TRUE(form.ValueText(QStringLiteral("Kept:ref")).startsWith(QStringLiteral("0: ")));
  EXPECT_TRUE(form.ValueText(QStringLiteral("Kept:ref")).contains(QStringLiteral(" %, 1: ")));
  // Loaded last, after logs that had each of these rows but one or more of them shown, so it also
  // proves that rows are hidden again.
  graph.LoadStats(FixturePath("small.pass"));
  for (const char* key : {"out", "aq", "q-aq", "q-noVbv", "q-Rceq", "sc", "ref"})
    EXPECT_FALSE(shown(key)) << key;
  QLocale::setDefault(QLocale::c());
}

}  // namespace
