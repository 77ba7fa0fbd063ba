// The rate in use, whichever gives it (the log, the video, the settings): the Statistics
// window, its text export and the P key measure the peak second over as many frames as the
// command line's --summary does, and every one of them says where the rate comes from.

#include <QLabel>
#include <QProcess>
#include <QTest>

#include "graph/StatisticsForm.h"
#include "platform/PaintScrollBox.h"
#include "settings/Registry.h"
#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

struct TRateCase {
  const char* Name;
  const char* Log;
  const char* Video;           // opened beside the log; nullptr for none
  const char* StoredFps;       // the FPS value of the store, as its hex bytes; nullptr for none
  QStringList SummaryOptions;  // what gives --summary the same rate
  TRateSource Source;
  double Fps;
};

void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.Name; }

// The stored rate is never the rate in use but in the last case, and then not 23.976: a
// window of 24 frames where 25 or 30 belong shows in every figure.
const TRateCase RateCases[] = {
    {"StatedByTheLog", "log_x264-0.log", nullptr, nullptr, {}, TRateSource::Log, 25},
    {"FromTheVideo",
     "log_mpeg4-0.log",
     "video_bf2.avi",
     nullptr,
     {QStringLiteral("--fps"), QStringLiteral("25")},
     TRateSource::Video,
     25},
    {"FromTheSettings",
     "log_mpeg4_bf-0.log",
     nullptr,
     "00,00,00,00,00,00,3e,40",
     {},
     TRateSource::Settings,
     30},
};

class RateSources : public MainWindowTest, public testing::WithParamInterface<TRateCase> {
protected:
  void WriteStoredFps(const char* Hex) {
    const QString file = TRegistry::DefaultStoreFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n"
        "\"FPS\"=hex:" +
        QByteArray(Hex) + "\n");
  }
  // The --summary of the command line, run with the same settings folder.
  QString Summary(const QStringList& Arguments) {
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(QStringLiteral(BREVANTIS_BINARY), QStringList{QStringLiteral("--summary")} + Arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  static QString LineOf(const QString& Text, const QString& Label) {
    for (const QString& line : Text.split(QLatin1Char('\n')))
      if (line.startsWith(Label + QLatin1Char(' '))) return line;
    return {};
  }
};

TEST_P(RateSources, WindowExportAndPeakKeyAgreeWithTheSummary) {
  const TRateCase& c = GetParam();
  if (c.StoredFps) WriteStoredFps(c.StoredFps);
  const QString log = FixturePath(QString::fromLatin1(c.Log));
  QStringList arguments{log};
  if (c.Video) arguments.prepend(FixturePath(QString::fromLatin1(c.Video)));
  Start(arguments);
  TGraphModel& model = Form->Graph()->Model();
  ASSERT_GT(model.FrameCount(), 50);
  EXPECT_EQ(static_cast<double>(model.Fps()), c.Fps);
  EXPECT_EQ(model.FpsSource(), c.Source);

  const QString summary = Summary(c.SummaryOptions + QStringList{log});
  const QString peak = LineOf(summary, QStringLiteral("Peak bitrate"));
  const int frames = peak.section(QStringLiteral(" over "), 1).section(QLatin1Char(' '), 0, 0).toInt();
  const int start = peak.section(QStringLiteral(" from frame "), 1).toInt();
  ASSERT_EQ(frames, static_cast<int>(std::lround(c.Fps))) << summary.toStdString();

  // The Statistics window.
  Ui().ViewStatisticsCommand->trigger();
  TStatisticsForm& statistics = *Form->StatisticsForm();
  EXPECT_EQ(statistics.Stats().PeakFrames, frames);
  EXPECT_EQ(statistics.Stats().PeakStart, start);
  EXPECT_EQ(statistics.ValueText(QStringLiteral("Peak bitrate")),
            QLocale().toString(*PeakKbps(statistics.Stats(), c.Fps), 'f', 2) +
                QStringLiteral(" kbps from frame ") + QLocale().toString(start));
  EXPECT_EQ(statistics.ValueText(QStringLiteral("Frame rate")),
            QLocale().toString(c.Fps, 'f', 3) +
                QStringLiteral(" fps (%1)").arg(QLatin1String(RateSourceText(c.Source))));

  // Statistics as Text: the summary's very lines, the rate's source as the windows know it.
  const QString out = Dir.filePath(QStringLiteral("statistics.txt"));
  Scripted().SaveFileAnswers.push_back(
      [out](const TSaveDialogOptions&) { return std::optional<QString>(out); });
  Form->ExportStatisticsCommandClick(nullptr);
  const QString exported = QString::fromUtf8(Bytes(out));
  EXPECT_EQ(LineOf(exported, QStringLiteral("Peak bitrate")), peak);
  EXPECT_EQ(LineOf(exported, QStringLiteral("Frame rate")),
            QStringLiteral("Frame rate          %1 fps (%2)")
                .arg(c.Fps, 0, 'f', 3)
                .arg(QLatin1String(RateSourceText(c.Source))));
  QStringList exportedLines = exported.split(QLatin1Char('\n')),
              summaryLines = summary.split(QLatin1Char('\n'));
  exportedLines.removeAll(LineOf(exported, QStringLiteral("Frame rate")));
  summaryLines.removeAll(LineOf(summary, QStringLiteral("Frame rate")));
  EXPECT_EQ(exportedLines, summaryLines);

  // The P key: the start of the peak second.
  Form->Graph()->JumpTo(3);
  QTest::keyClick(Form->Graph()->Surface(), Qt::Key_P);
  EXPECT_EQ(Form->Graph()->Model().Cursor(), start);
}

INSTANTIATE_TEST_SUITE_P(Cases, RateSources, testing::ValuesIn(RateCases),
                         [](const testing::TestParamInfo<TRateCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
