// The buffer view of the graph on logs made under a rate cap: the model's trace is the buffer
// model over the file's coding order at the rate in use, the plot draws its fill as a line on
// the buffer's scale with the underflowing frames marked, the status bar and the Statistics
// window show the fill, and a log without a cap paints and shows exactly what it did before.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>

#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "graph/StatisticsForm.h"
#include "stats/BufferModel.h"
#include "stats/LogOptions.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/Fixtures.h"

namespace {

QByteArray FileBytes(const QString& Path) {
  QFile file(Path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Path.toStdString();
  return file.readAll();
}

// A copy of a fixture in Dir with its options line's text From replaced by To.
QString EditedCopy(const QTemporaryDir& Dir, const char* Fixture, const QByteArray& From,
                   const QByteArray& To) {
  QByteArray bytes = FileBytes(FixturePath(Fixture));
  const qsizetype end = bytes.indexOf('\n');
  QByteArray line = bytes.left(end);
  EXPECT_TRUE(line.contains(From)) << From.toStdString();
  line.replace(From, To);
  const QString path = Dir.filePath(QString::fromLatin1(Fixture));
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(line + bytes.mid(end));
  return path;
}

// The same buffer computed apart from the model: the cap the log's options line states, the
// frames in the order the file lists them.
TVbvTrace Expected(const TGraphModel& Model, const QByteArray& Bytes) {
  const std::optional<TVbvSettings> settings = VbvFromOptions(
      TLogOptions::FromLog(std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()))));
  EXPECT_TRUE(settings);
  return TraceVbv(Model.Frames(), CodingOrder(Model.Layout(), Model.FrameCount()),
                  settings.value_or(TVbvSettings{}), static_cast<double>(Model.Fps()));
}

void ExpectSameTrace(const TVbvTrace& Actual, const TVbvTrace& Wanted) {
  ASSERT_EQ(Actual.FillKbits.size(), Wanted.FillKbits.size());
  for (size_t f = 0; f < Wanted.FillKbits.size(); ++f)
    EXPECT_EQ(Actual.FillKbits[f], Wanted.FillKbits[f]) << f;
  EXPECT_EQ(Actual.Underflows, Wanted.Underflows);
  EXPECT_EQ(Actual.FirstUnderflow, Wanted.FirstUnderflow);
}

class CappedLogs : public testing::TestWithParam<const char*> {};

TEST_P(CappedLogs, TraceIsTheBufferOverTheCodingOrderAtTheRateInUse) {
  TGraphModel model;
  model.LoadStats(FixturePath(GetParam()).toStdString(), {});
  ASSERT_TRUE(model.Vbv());
  EXPECT_EQ(model.Vbv()->MaxKbps, 400);
  EXPECT_EQ(model.Vbv()->BufferKbits, 800);
  const QByteArray bytes = FileBytes(FixturePath(GetParam()));
  ASSERT_NE(model.VbvTrace(), nullptr);
  ExpectSameTrace(*model.VbvTrace(), Expected(model, bytes));
  // The rows are in coding order: the first frame after the keyframe in the file is not frame 1,
  // and display order would give another trace.
  ASSERT_FALSE(model.Layout().Lines.empty());
  EXPECT_EQ(model.VbvTrace()->FillKbits[0], 720.0f);

  // A new rate: the trace follows it.
  const std::vector<float> before = model.VbvTrace()->FillKbits;
  model.OverrideFps(10);
  ExpectSameTrace(*model.VbvTrace(), Expected(model, bytes));
  EXPECT_NE(model.VbvTrace()->FillKbits, before);

  // A video's frames state no cap: the view is off.
  model.LoadFrames(model.Frames(), {});
  EXPECT_FALSE(model.Vbv());
  EXPECT_EQ(model.VbvTrace(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(X264AndX265, CappedLogs, testing::Values("vbv_x264-0.log", "vbv_x265.log"));

class VbvPlot : public testing::Test {
protected:
  static constexpr int B = 250, T = 50;

  QImage Load(const QString& Path) {
    Form.LoadStats(Path);
    Form.Model().SetCursor(Form.Model().LastFrame());
    return Picture(Form);
  }
  static int FillRow(double Kbits) { return B - static_cast<int>(std::lround(Kbits / 800 * (B - T))); }

  void SetUp() override { SetPlotSize(Form, 600, 300); }
  QTemporaryDir Dir;
  TGraphForm Form;
};

TEST_F(VbvPlot, LineOnTheBufferScaleAndNothingElseChanges) {
  const QImage capped = Load(FixturePath("vbv_x264-0.log"));
  const TVbvTrace trace = *Form.Model().VbvTrace();
  for (const int f : {0, 10, 50, 90})
    EXPECT_EQ(Px(capped, f, FillRow(trace.FillKbits[static_cast<size_t>(f)])), Rgb(VbvLineColor)) << f;

  // The same log without the cap: no line, and every other pixel as with it.
  const QImage plain = Load(
      EditedCopy(Dir, "vbv_x264-0.log", "vbv_maxrate=400 vbv_bufsize=800", "vbv_maxrate=0 vbv_bufsize=0"));
  EXPECT_EQ(Form.Model().VbvTrace(), nullptr);
  ASSERT_EQ(plain.size(), capped.size());
  int64_t lineOnly = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      EXPECT_NE(Px(plain, x, y), Rgb(VbvLineColor));
      if (Px(plain, x, y) != Px(capped, x, y)) {
        // The cursor's column shows the line inverted.
        const uint32_t line = x == Form.Model().Cursor() ? Inverted(VbvLineColor) : Rgb(VbvLineColor);
        EXPECT_EQ(Px(capped, x, y), line) << x << "," << y;
        ++lineOnly;
      }
    }
  EXPECT_GT(lineOnly, 0);
}

TEST_F(VbvPlot, UnderflowingFramesAreMarkedFromThePlotTop) {
  const QImage p = Load(EditedCopy(Dir, "vbv_x264-0.log", "vbv_maxrate=400", "vbv_maxrate=40"));
  const TVbvTrace& trace = *Form.Model().VbvTrace();
  ASSERT_GE(trace.FirstUnderflow, 0);
  const std::vector<TFrameInfo>& frames = Form.Model().Frames();
  for (int32_t f = 0; f < Form.Model().LastFrame(); ++f) {
    const bool under =
        trace.FillKbits[static_cast<size_t>(f)] - frames[static_cast<size_t>(f)].Length * 0.008 < 0;
    // The mark's lowest row, clear of the line wherever the buffer is nearly empty.
    EXPECT_EQ(Px(p, f, T + VbvMarkRows - 1) == Rgb(VbvUnderflowColor), under) << f;
  }
}

TEST_F(VbvPlot, StatusBarShowsTheFillAtTheCursorOnlyWithACap) {
  Load(FixturePath("vbv_x265.log"));
  auto* panel = Form.findChild<QLabel*>(QStringLiteral("StatusPanelVbv"));
  ASSERT_NE(panel, nullptr);
  const TVbvTrace& trace = *Form.Model().VbvTrace();
  for (const int32_t f : {0, 7, 42}) {
    Form.ShowFrameInfo(f);
    EXPECT_EQ(panel->text(), QStringLiteral("VBV %1 kbits")
                                 .arg(QString::number(
                                     static_cast<double>(trace.FillKbits[static_cast<size_t>(f)]), 'f', 1)));
    EXPECT_FALSE(panel->isHidden());
  }
  EXPECT_EQ(panel->text().left(4), QStringLiteral("VBV "));
  Load(EditedCopy(Dir, "vbv_x265.log", "vbv-maxrate=400", "vbv-maxrate=0"));
  Form.ShowFrameInfo(7);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(panel->text(), QString());
}

TEST(VbvStatistics, LowestFillOfTheSelectionLinksItsFrame) {
  QLocale::setDefault(QLocale::c());
  TGraphModel model;
  model.LoadStats(FixturePath("vbv_x264-0.log").toStdString(), {});
  TStatisticsForm form;
  form.SetModel(&model);
  form.show();
  const QString name = QStringLiteral("Lowest buffer fill");
  for (const auto& [start, end] : {std::pair{0, 0}, std::pair{10, 40}, std::pair{60, 30}}) {
    model.SetSelection(start, end);
    int32_t first = 0, last = model.LastFrame();
    model.SelectedFrames(first, last);
    const std::optional<TLowestFill> lowest = LowestFill(*model.VbvTrace(), model.Frames(), first, last);
    ASSERT_TRUE(lowest);
    EXPECT_EQ(form.ValueText(name), QStringLiteral("%1 kbits after frame %2")
                                        .arg(QString::number(lowest->Kbits, 'f', 1))
                                        .arg(lowest->Frame))
        << start << "-" << end;
    EXPECT_TRUE(form.ValueLabel(name)->isVisible());
  }
  model.LoadFrames(model.Frames(), {});
  EXPECT_FALSE(form.ValueLabel(name)->isVisible());
}

}  // namespace
