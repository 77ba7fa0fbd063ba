// Tools > Second Pass in the main window: the dialog proposes the log's own bitrate, the plan
// at the bitrate given becomes the graph's predicted series (sizes, quantizers and the frames of
// low confidence as the plan has them), a new target replaces it, a cancel changes nothing,
// what the plan leaves out is said once, and for an XviD file the command is off with the reason.

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "graph/GraphModel.h"
#include "graph/StatisticsForm.h"
#include "stats/SecondPass.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// Answers the next modal dialog with the target given, keeping what the dialog proposed.
void AnswerTarget(const QString& Target, QString* Proposed = nullptr) {
  Scripted().ModalAnswers.push_back([=](QDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("TargetEdit"));
    if (!edit) return static_cast<int>(QDialog::Rejected);
    if (Proposed) *Proposed = edit->text();
    edit->setText(Target);
    return static_cast<int>(QDialog::Accepted);
  });
}

TEST_F(MainWindowTest, TheSecondPassOfALogIsShownAsAPredictedSeries) {
  const QString log = FixturePath(QStringLiteral("plan_x264_mbtree-0.log"));
  Start({log});
  ASSERT_TRUE(Ui().ToolsSecondPassCommand->isEnabled());
  QString proposed;
  AnswerTarget(QStringLiteral("250"), &proposed);
  Ui().ToolsSecondPassCommand->trigger();
  EXPECT_EQ(proposed, QStringLiteral("300"));  // the log's bitrate=300

  const TGraphModel& model = Form->Graph()->Model();
  ASSERT_EQ(model.SeriesCount(), 2);
  const TFrameSeries& series = model.Series(1);
  EXPECT_EQ(series.Source(), TSeriesSource::Plan);
  EXPECT_EQ(series.Name(), "plan_x264_mbtree-0.log at 250 kbps");
  const QByteArray bytes = Bytes(log);
  const TSecondPassPlan plan = PlanSecondPass(std::string_view(bytes.constData(), bytes.size()), 250);
  ASSERT_EQ(series.FrameCount(), static_cast<int32_t>(plan.Frames.size()));
  std::vector<int32_t> doubtful;
  for (int32_t i = 0; i < series.FrameCount(); ++i) {
    EXPECT_EQ(series.Frame(i).Size, plan.Size(static_cast<size_t>(i))) << i;
    EXPECT_NEAR(series.Quant(i), plan.Frames[static_cast<size_t>(i)].Quantizer, 0.005) << i;
    EXPECT_EQ(series.Frame(i).Type, model.Frames()[static_cast<size_t>(i)].FrameType) << i;
    if (plan.Frames[static_cast<size_t>(i)].LowConfidence) doubtful.push_back(i);
  }
  EXPECT_EQ(series.LowConfidence(), doubtful);
  EXPECT_EQ(model.Marks(1).LowConfidence, doubtful);
  EXPECT_TRUE(Scripted().Messages.empty());

  // Another target replaces the preview; a cancel leaves it.
  AnswerTarget(QStringLiteral("400"));
  Ui().ToolsSecondPassCommand->trigger();
  ASSERT_EQ(model.SeriesCount(), 2);
  EXPECT_EQ(model.Series(1).Name(), "plan_x264_mbtree-0.log at 400 kbps");
  Ui().ToolsSecondPassCommand->trigger();  // no answer queued: cancelled
  EXPECT_EQ(model.Series(1).Name(), "plan_x264_mbtree-0.log at 400 kbps");
}

TEST_F(MainWindowTest, ASecondPassSaysWhatThePlanLeavesOut) {
  QByteArray bytes = Bytes(FixturePath(QStringLiteral("plan_x264_mbtree-0.log")));
  bytes.replace("rc=abr", "rc=abr vbv_maxrate=400 vbv_bufsize=800");
  Start({Put(QStringLiteral("vbv.log"), bytes)});
  AnswerTarget(QStringLiteral("not a number"));
  AnswerTarget(QStringLiteral("300"));
  Ui().ToolsSecondPassCommand->trigger();
  ASSERT_EQ(Scripted().Messages.size(), 2u);
  EXPECT_EQ(Scripted().Messages[0].Text, QStringLiteral("'not a number' is not a bitrate in kbps"));
  EXPECT_EQ(Scripted().Messages[1].Text,
            QStringLiteral("VBV is not modelled: peaks will be lower than shown"));
  EXPECT_EQ(Form->Graph()->Model().SeriesCount(), 2);
}

TEST_F(MainWindowTest, TheSecondPassIsOffWhereNoPlanCanBeMade) {
  Start();
  EXPECT_FALSE(Ui().ToolsSecondPassCommand->isEnabled());
  Form->LoadStatsFile(FixturePath(QStringLiteral("small.pass")));
  EXPECT_FALSE(Ui().ToolsSecondPassCommand->isEnabled());
  EXPECT_EQ(
      Ui().ToolsSecondPassCommand->toolTip(),
      QStringLiteral("A second pass can be planned only from an x264 or x265 log; this is an XviD file"));
  Form->LoadStatsFile(FixturePath(QStringLiteral("plan_x265-0.log")));
  EXPECT_TRUE(Ui().ToolsSecondPassCommand->isEnabled());
}

}  // namespace

namespace {

// The Statistics window shows the predicted pass's own figures of the selection: its bytes,
// mean and peak one-second bitrate and mean quantizer per class, as the series holds them.
TEST_F(MainWindowTest, TheStatisticsWindowShowsThePredictedFigures) {
  Start({FixturePath(QStringLiteral("plan_x264_mbtree-0.log"))});
  AnswerTarget(QStringLiteral("250"));
  Ui().ToolsSecondPassCommand->trigger();
  Ui().ViewStatisticsCommand->trigger();
  auto* label = Form->StatisticsForm()->findChild<QLabel*>(QStringLiteral("Compare.Predicted pass"));
  ASSERT_NE(label, nullptr);
  const TFrameSeries& plan = Form->Graph()->Model().Series(1);
  int64_t bytes = 0, best = -1;
  int32_t bestStart = 0;
  for (int32_t i = 0; i < plan.FrameCount(); ++i) bytes += plan.Frame(i).Size;
  for (int32_t s = 0; s + 25 <= plan.FrameCount(); ++s) {
    const int64_t window = plan.SizeSum(s, s + 25);
    if (window > best) best = window, bestStart = s;
  }
  const QString text = label->text();
  EXPECT_TRUE(
      text.startsWith(QLocale().toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" bytes, mean ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("from frame %1;").arg(bestStart))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("quantizer I "))) << text.toStdString();
}

}  // namespace
