// Encoder logs in the graph window: the caption names the format, the status bar shows the
// columns as the encoder wrote them (empty where the format does not tell one), and the
// bitrate figures use the rate the log states or the open video's, while the stored rate
// changes only through the options dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "graph/GraphForm.h"
#include "options/GraphOptionsForm.h"
#include "platform/FloatText.h"
#include "tests/tools/Fixtures.h"
#include "tests/tools/ScriptedDialogs.h"
#include "ui_GraphOptionsForm.h"

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

std::vector<std::string> FileLines(const QString& path) {
  std::ifstream in(path.toStdString());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Value(const std::string& row, const std::string& key) {
  const size_t at = row.rfind(key + ":", 0) == 0 ? 0 : row.find(" " + key + ":") + 1;
  const size_t start = at + key.size() + 1;
  return row.substr(start, row.find_first_of(" ;", start) - start);
}

struct TLogCase {
  const char* Name;
  const char* File;
  const char* Caption;
  bool QuantAsWritten;            // x264 and x265 write the quantizer with two decimals
  std::vector<std::string> Kept;  // the columns beyond the records, in the rows' order
};

// The status bar's tip as (key, value) pairs, from its table's cells.
std::vector<std::pair<std::string, std::string>> TipPairs(const QString& tip) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const QRegularExpression cells(QStringLiteral("<tr><td>([^<]*?)(?:&nbsp;)*</td><td>([^<]*)</td></tr>"));
  for (auto it = cells.globalMatch(tip); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    pairs.emplace_back(m.captured(1).toStdString(), m.captured(2).toStdString());
  }
  return pairs;
}

void PrintTo(const TLogCase& c, std::ostream* os) { *os << c.Name; }

class GraphLogs : public testing::TestWithParam<TLogCase> {};

// Every frame of the file: the panels show the row that holds it, found by its display number.
TEST_P(GraphLogs, ShowEveryFrameAsItsRowWroteIt) {
  const TLogCase& c = GetParam();
  TGraphForm form;
  form.LoadStats(FixturePath(c.File));
  EXPECT_EQ(form.windowTitle(), QString::fromLatin1(c.Caption));
  const std::vector<std::string> lines = FileLines(FixturePath(c.File));
  ASSERT_GT(form.Model().FrameCount(), 0);
  for (int32_t frame = 0; frame < form.Model().FrameCount(); ++frame) {
    const std::string& row = lines[static_cast<size_t>(form.Model().Layout().LineOfFrame(frame))];
    ASSERT_EQ(Value(row, "in"), std::to_string(frame)) << row;
    form.ShowFrameInfo(frame);
    EXPECT_EQ(form.StatusPanelText(0), QString::number(frame));
    if (c.QuantAsWritten) {
      EXPECT_EQ(form.StatusPanelText(1).toStdString(), Value(row, "type")) << row;
      EXPECT_EQ(form.StatusPanelText(2).toStdString(), Value(row, "q")) << row;
    } else {
      EXPECT_EQ(form.StatusPanelText(1).toStdString(),
                std::string(1, "IPBS"[std::stoi(Value(row, "type")) - 1]));
      char quant[16];
      std::snprintf(quant, sizeof quant, "%.2f", std::stoi(Value(row, "q")) / 118.0);
      EXPECT_EQ(form.StatusPanelText(2).toStdString(), quant) << row;
    }
    EXPECT_EQ(form.StatusPanelText(6), QString::number(form.Model().Frame(frame).Length));
    // The tip: every kept column by key, its value as the row wrote it (x264's reference
    // counts without their closing blank; "(none)" for an I-frame's empty list).
    std::vector<std::pair<std::string, std::string>> expected;
    for (const std::string& key : c.Kept) {
      std::string value = Value(row, key);
      if (key == "ref") {
        value = row.substr(row.find(" ref:") + 5, row.find(';') - row.find(" ref:") - 5);
        while (!value.empty() && value.back() == ' ') value.pop_back();
      }
      expected.emplace_back(key, value.empty() ? "(none)" : value);
    }
    EXPECT_EQ(TipPairs(form.StatusToolTip()), expected) << row;
    EXPECT_TRUE(form.StatusToolTip().startsWith(QStringLiteral("<b>Frame %1</b>").arg(frame)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodes, GraphLogs,
    testing::Values(
        TLogCase{"X264", "log_x264-0.log", "Graph - x264", true, {"out", "aq", "ref"}},
        TLogCase{"X265", "log_x265.log", "Graph - x265", true, {"out", "q-aq", "q-noVbv", "q-Rceq", "sc"}},
        TLogCase{"Mpeg4", "log_mpeg4_bf-0.log", "Graph - FFmpeg", false, {"out"}}),
    [](const testing::TestParamInfo<TLogCase>& info) { return std::string(info.param.Name); });

TEST(GraphLogs, AnXvidFileKeepsItsCaptionAndItsLetters) {
  TGraphForm form;
  form.LoadStats(FixturePath("log_x264-0.log"));
  EXPECT_FALSE(form.StatusToolTip().isEmpty());
  form.LoadStats(FixturePath("bframes.pass"));
  EXPECT_EQ(form.windowTitle(), "Graph");
  EXPECT_TRUE(form.StatusToolTip().isEmpty());
  for (int32_t frame = 0; frame < form.Model().FrameCount(); ++frame) {
    if (form.Model().Frame(frame).FrameType != 'b') continue;
    form.ShowFrameInfo(frame);
    EXPECT_EQ(form.StatusPanelText(1), "B");
    EXPECT_EQ(form.StatusPanelText(2), QString::number(form.Model().Frame(frame).Quant));
    return;
  }
  FAIL() << "no B-frame";
}

// FFmpeg's inter blocks come from an intra frame's count; without one the panel stays empty.
TEST(GraphLogs, AColumnTheFileDoesNotTellIsEmpty) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no_intra.log"));
  {
    std::ofstream out(path.toStdString());
    out << "in:0 out:0 type:2 q:236 itex:0 ptex:800 mv:8 misc:0 icount:2 skipcount:7 hbits:8;\n";
  }
  TGraphForm form;
  form.LoadStats(path);
  form.ShowFrameInfo(0);
  EXPECT_EQ(form.StatusPanelText(3), "2");
  EXPECT_EQ(form.StatusPanelText(4), "");
  EXPECT_EQ(form.StatusPanelText(5), "7");
  form.LoadStats(FixturePath("log_mpeg4-0.log"));
  form.ShowFrameInfo(1);
  EXPECT_EQ(form.StatusPanelText(4), QString::number(form.Model().Frame(1).MBlocks));
  EXPECT_NE(form.StatusPanelText(4), "");
}

class GraphLogRates : public testing::Test {
protected:
  void SetUp() override {
    Scripted().Reset();
    FSeparator = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    Form.Model().SetFps(23.976L);
  }
  void TearDown() override {
    FormatSettings().DecimalSeparator = FSeparator;
    Scripted().Reset();
  }
  // Answers the next options dialog: notes the rate it shows, types Rate (unless empty), OK.
  void Answer(const QString& Rate, QString& Shown) {
    Scripted().ModalAnswers.push_back([Rate, &Shown](QDialog* d) {
      auto& dialog = *static_cast<TGraphOptionsForm*>(d);
      dialog.show();
      Shown = dialog.FUi->FpsComboBox->currentText();
      if (!Rate.isEmpty()) dialog.FUi->FpsComboBox->setCurrentText(Rate);
      QTest::mouseClick(dialog.FUi->OKButton, Qt::LeftButton);
      const int result = dialog.result();
      dialog.hide();
      return result;
    });
  }
  QString AverageText() const {
    return QStringLiteral("Average bitrate: %1 kbps")
        .arg(FormatFixed2(Form.Geometry().BytesToKbps(Form.Model().TotalSize() / Form.Model().FrameCount())));
  }

  TGraphForm Form;
  QChar FSeparator;
};

TEST_F(GraphLogRates, TheRateALogStatesHoldsWhileItIsShown) {
  Form.SetVideoFps(30);
  Form.LoadStats(FixturePath("log_x264-0.log"));
  EXPECT_EQ(Form.Model().Fps(), 25);  // over the video's
  EXPECT_EQ(Form.Model().StoredFps(), 23.976L);
  EXPECT_EQ(Form.Geometry().BytesToKbps(1000), 200);
  EXPECT_EQ(Form.StatusPanelText(8), AverageText());
  // A file that states none takes the open video's rate, and the stored one without a video.
  Form.LoadStats(FixturePath("log_mpeg4-0.log"));
  EXPECT_EQ(Form.Model().Fps(), 30);
  Form.LoadStats(FixturePath("small.pass"));
  EXPECT_EQ(Form.Model().Fps(), 30);
  Form.SetVideoFps(0);
  EXPECT_EQ(Form.Model().Fps(), 23.976L);
  EXPECT_EQ(Form.StatusPanelText(8), AverageText());
}

TEST_F(GraphLogRates, TheDialogShowsTheRateInUseAndStoresOnlyARateChangedThere) {
  Form.LoadStats(FixturePath("log_x264-0.log"));
  QString shown;
  Answer(QString(), shown);
  Form.OptionsButtonClick(nullptr);
  EXPECT_EQ(shown, "25");
  EXPECT_EQ(Form.Model().StoredFps(), 23.976L);  // confirmed, the rate untouched
  EXPECT_EQ(Form.Model().Fps(), 25);

  Answer(QStringLiteral("50"), shown);
  Form.OptionsButtonClick(nullptr);
  EXPECT_EQ(Form.Model().StoredFps(), 50);
  EXPECT_EQ(Form.Model().Fps(), 50);
  EXPECT_EQ(Form.StatusPanelText(8), AverageText());
  // The next load brings its own rate again; the stored one stays.
  Form.LoadStats(FixturePath("log_x265.log"));
  EXPECT_EQ(Form.Model().Fps(), 25);
  Form.LoadStats(FixturePath("small.pass"));
  EXPECT_EQ(Form.Model().Fps(), 50);
}

}  // namespace
