// File > Export and the Statistics window as the main window wires them: what each export
// writes, that a file is replaced only when the user agrees, and that a failed export leaves
// the old file whole.

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include "core/Exceptions.h"
#include "graph/GraphPainter.h"
#include "graph/StatisticsForm.h"
#include "platform/PaintScrollBox.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/video/VideoFixtures.h"

namespace {

// Gives the export tests a queued save-dialog answer, the written file as lines, and the graph's
// model. Form is read directly here, so each test calls Start before it uses Model.
class ExportTest : public MainWindowTest {
protected:
  // Queue the answer before calling the command, one for each export. The path is captured by
  // value because the function runs later, when the command opens its dialog.
  void SaveAs(const QString& Path) {
    Scripted().SaveFileAnswers.push_back([Path](const TSaveDialogOptions&) { return std::optional<QString>(Path); });
  }
  // Splitting on CR LF makes the line counts check the line ends too: a file with bare LF would
  // come back as one entry. Empty parts are skipped, so the final line end adds no entry.
  QStringList Lines(const QString& Path) {
    return QString::fromUtf8(Bytes(Path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
  TGraphModel& Model() { return Form->Graph()->Model(); }
};

TEST_F(ExportTest, FramesOfTheSelectionAsCsv) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  const QString out = Dir.filePath(QStringLiteral("frames.csv"));
  // A reversed selection of frames 10 ... 19.
  Model().SetSelection(20, 10);
  SaveAs(out);
  Form->ExportFramesCommandClick(nullptr);
  const QStringList lines = Lines(out);
  // The header plus ten frames: the selection runs from its lower end up to, but not including,
  // its upper end, so 20 and 10 give frames 10 to 19.
  ASSERT_EQ(lines.size(), 11);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("frame,type,class,quantizer,")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10,")));
  EXPECT_TRUE(lines[10].startsWith(QStringLiteral("19,")));
  const TFrameInfo& f = Model().Frame(12);
  // The commas at both ends make the three lengths match as whole fields, next to each other and
  // in this order.
  EXPECT_TRUE(lines[3].contains(QStringLiteral(",%1,%2,%3,").arg(f.Length).arg(f.HLength).arg(f.FilteredLength)))
      << lines[3].toStdString();
  ASSERT_EQ(Scripted().SaveFileRequests.size(), 1u);
  EXPECT_EQ(Scripted().SaveFileRequests[0].DefaultExt, QStringLiteral("csv"));
  // The suggested name comes from the loaded statistics file, with its extension changed from pass
  // to csv.
  EXPECT_TRUE(Scripted().SaveFileRequests[0].FileName.endsWith(QStringLiteral("bframes.csv")));

  // Nothing selected: every frame.
  Model().SetSelection(7, 7);
  const QString all = Dir.filePath(QStringLiteral("all.csv"));
  SaveAs(all);
  Form->ExportFramesCommandClick(nullptr);
  EXPECT_EQ(Lines(all).size(), Model().FrameCount() + 1);
}

TEST_F(ExportTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  const QString out = Put(QStringLiteral("keep.csv"), "old bytes");
  SaveAs(out);
  // The dialog returns the path first and the command then asks its own question, so both answers
  // must be waiting before the call.
  Scripted().QuestionAnswers.push_back(IDNO);
  Form->ExportFramesCommandClick(nullptr);
  EXPECT_EQ(Bytes(out), QByteArray("old bytes"));
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, out + QStringLiteral(" already exists.\rDo you want to replace it?"));
  EXPECT_EQ(Scripted().Messages[0].Flags, MB_YESNO | MB_ICONQUESTION);

  SaveAs(out);
  Scripted().QuestionAnswers.push_back(IDYES);
  Form->ExportFramesCommandClick(nullptr);
  EXPECT_TRUE(Bytes(out).startsWith("frame,type,"));
  // The listing must hold the one file and nothing else, so a working copy left beside it under an
  // ordinary name would fail here.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.csv")});
}

// A target that cannot be written: the message names it, and nothing is left behind.
TEST_F(ExportTest, AFailedExportSaysSoAndLeavesNothingHalfWritten) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  const QString missing = Dir.filePath(QStringLiteral("no/such/folder/frames.csv"));
  SaveAs(missing);
  // The command is called directly, not through its menu action, so the exception reaches the test
  // and no message box takes it.
  EXPECT_THROW(Form->ExportFramesCommandClick(nullptr), Exception);
  EXPECT_FALSE(QFileInfo::exists(missing));
  // A folder where the file would go.
  const QString folder = Dir.filePath(QStringLiteral("folder.csv"));
  QDir().mkpath(folder);
  SaveAs(folder);
  // The yes is there so that a replace question raised by the folder cannot end the export before
  // it tries to write.
  Scripted().QuestionAnswers.push_back(IDYES);
  try {
    Form->ExportFramesCommandClick(nullptr);
    // Without this line an export that returned quietly would pass, since the check on the text
    // runs only in the handler.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot write \"" + folder.toStdString() + "\""), std::string::npos) << e.what();
  }
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // QDir::Files leaves folders out, so the list is empty although folder.csv is still there.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{});
}

// The PNG is the view as the window paints it (strip, then plot); the SVG draws the same pixels.
TEST_F(ExportTest, GraphAsPngAndSvgShowTheView) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  Form->Graph()->show();
  Form->Graph()->resize(900, 500);
  // The resize has to be handled before the selection and cursor are set, and the repaint below
  // draws at once. The surface's image then already holds the state that the export is compared
  // with.
  QCoreApplication::processEvents();
  Form->Graph()->SetSelStart(30);
  Form->Graph()->SetSelEnd(60);
  Form->Graph()->MoveCursor(45);
  Form->Graph()->Surface()->viewport()->repaint();
  const QString png = Dir.filePath(QStringLiteral("graph.png"));
  SaveAs(png);
  Form->ExportGraphPngCommandClick(nullptr);
  // The pictures are brought to one format because QImage compares unequal when the formats
  // differ, even if the colours agree.
  const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
  const QImage strip = Form->Graph()->AxisPicture().convertToFormat(QImage::Format_RGB32);
  const QImage plot = Form->Graph()->Surface()->Image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.width(), strip.width() + plot.width());
  EXPECT_EQ(picture.copy(0, 0, strip.width(), strip.height()), strip);
  // The plot starts where the strip ends, so its copy is taken from x = strip.width().
  EXPECT_EQ(picture.copy(strip.width(), 0, plot.width(), plot.height()), plot);

  const QString svg = Dir.filePath(QStringLiteral("graph.svg"));
  SaveAs(svg);
  Form->ExportGraphSvgCommandClick(nullptr);
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  // Equal sizes mean the SVG is rendered at one unit to a pixel; scaling would blend pixels and
  // spoil the exact comparison.
  EXPECT_EQ(renderer.defaultSize(), picture.size());
  QImage drawn(picture.size(), QImage::Format_RGB32);
  // Magenta shows through wherever the SVG paints nothing, so a gap fails the comparison instead
  // of passing as background.
  drawn.fill(Qt::magenta);
  QPainter painter(&drawn);
  renderer.render(&painter);
  painter.end();
  EXPECT_EQ(drawn, picture);
}

TEST_F(ExportTest, StatisticsOfTheSelectionAsText) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  Model().SetSelection(0, 50);
  TStatisticsForm& statistics = *Form->StatisticsForm();
  const TRangeStats& stats = statistics.Stats();
  // The end is exclusive: 0 to 50 is 50 frames, and the text below names them as 0 to 49.
  EXPECT_EQ(stats.Frames, 50);
  const QString out = Dir.filePath(QStringLiteral("statistics.txt"));
  SaveAs(out);
  Form->ExportStatisticsCommandClick(nullptr);
  const QString text = QString::fromUtf8(Bytes(out));
  // The spaces are part of the match, so both labels must be padded to the same column. Lines end
  // in a bare LF here, unlike in the CSV.
  EXPECT_TRUE(text.contains(QStringLiteral("Frames              50 (0 to 49)\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Total bytes         %1\n").arg(stats.TotalBytes))) << text.toStdString();
}

TEST_F(ExportTest, TheVideoPictureAtItsOwnSize) {
  Start({FixturePath(QStringLiteral("video_bf2.avi"))});
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("video_bf2"));
  ASSERT_FALSE(golden.empty());
  Form->Video()->SeekFrame(52);
  // The picture arrives some time after the seek, so the event loop runs until frame 52 is on
  // show, for up to 20 seconds. Starting from -1 keeps an unset result from counting as a match.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        int32_t shown = -1;
        Form->Video()->ShownPicture(shown);
        return shown == 52;
      },
      20000));
  const QString out = Dir.filePath(QStringLiteral("picture.png"));
  SaveAs(out);
  Form->ExportPictureCommandClick(nullptr);
  const QImage picture(out);
  EXPECT_EQ(picture.size(), QSize(320, 240));
  EXPECT_EQ(PictureHash(picture.convertToFormat(QImage::Format_RGB32)), golden[52]);
}

TEST_F(ExportTest, NoVideoNoPicture) {
  Start();
  EXPECT_THROW(Form->ExportPictureCommandClick(nullptr), Exception);
  // The refusal comes before the dialog: the user is not asked for a name that could not be used.
  EXPECT_TRUE(Scripted().SaveFileRequests.empty());
}

// The window follows the graph: the frames of a load, the selection, the rate; a frame link
// moves the graph cursor, and View > Statistics shows and hides it.
TEST_F(ExportTest, TheStatisticsWindowFollowsTheGraph) {
  Start({FixturePath(QStringLiteral("bframes.pass"))});
  TStatisticsForm& statistics = *Form->StatisticsForm();
  EXPECT_FALSE(statistics.isVisible());
  Ui().ViewStatisticsCommand->trigger();
  EXPECT_TRUE(statistics.isVisible());
  EXPECT_TRUE(Ui().ViewStatisticsCommand->isChecked());
  EXPECT_EQ(statistics.ValueText(QStringLiteral("Frames")), QLocale().toString(Model().FrameCount()));
  Model().SetSelection(100, 110);
  EXPECT_EQ(statistics.ValueText(QStringLiteral("Frames")), QStringLiteral("10"));
  // Without a rate there is no duration to work out, so a dash stands in its place. At 25 frames a
  // second the 10 selected frames last 10 / 25 = 0.4 s, shown with three decimals.
  Model().SetFps(0);
  EXPECT_EQ(statistics.ValueText(QStringLiteral("Duration")), QStringLiteral("\u2014"));
  Model().SetFps(25);
  EXPECT_EQ(statistics.ValueText(QStringLiteral("Duration")), QLocale().toString(0.4, 'f', 3) + QStringLiteral(" s"));

  QLabel* largest = statistics.ValueLabel(QStringLiteral("Largest frame"));
  const int32_t frame = statistics.Stats().LargestFrame;
  // Emitting the label's signal stands in for a click. The link's text is the bare frame number,
  // which the window has to turn back into a cursor position.
  emit largest->linkActivated(QString::number(frame));
  EXPECT_EQ(Model().Cursor(), frame);

  Ui().ViewStatisticsCommand->trigger();
  EXPECT_FALSE(statistics.isVisible());
  EXPECT_FALSE(Ui().ViewStatisticsCommand->isChecked());
}

}  // namespace
