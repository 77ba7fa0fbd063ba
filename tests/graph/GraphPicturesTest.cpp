// Reference pictures: the plot and the axis strip of real libxvid statistics files at several
// zooms in both modes, and of the painting tests' own frame sets, each checked against the
// hash of the picture as it was painted when the reference file was made. A changed picture
// prints its new hash; a deliberate change of the painting rewrites the file from that output.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTextStream>
#include <QToolButton>
#include <functional>
#include <map>

#include "graph/GraphForm.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/tools/Fixtures.h"

namespace {

// Each case is a name, a plot size and a closure that brings a form into one state, and one
// parameterised test runs them all. The test sizes a fresh form, lets the closure drive it through
// its public calls, button clicks and mouse handlers, then hashes the plot and the axis strip
// together. That hash is looked up under the case's name in a table read from a text file. The
// lists of cases are built before any test runs, so they hold only closures; the forms come to
// life inside the test body.
struct PictureCase {
  std::string Name;
  int ViewWidth;
  int StripHeight;
  // Runs after the plot has its size, so view columns and scroll positions used in it refer to the
  // final width.
  std::function<void(TGraphForm&)> Prepare;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureCase; without it a failure would print the struct's raw bytes.
void PrintTo(const PictureCase& Case, std::ostream* Os) { *Os << Case.Name; }

std::map<std::string, std::string> References() {
  std::map<std::string, std::string> hashes;
  QFile file(TestDataPath(QStringLiteral("graph-pictures.txt")));
  // An unreadable file gives an empty table, so every case then fails with "no reference" and
  // prints its hash instead of passing unnoticed.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return hashes;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A line without exactly two fields is skipped, and of two lines with the same name the later
    // one wins.
    if (fields.size() == 2) hashes[fields[0].toStdString()] = fields[1].toStdString();
  }
  return hashes;
}

// The rows of both pictures, without any padding at the ends of their lines.
std::string PictureHash(const QImage& Plot, const QImage& Strip) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const QImage* image : {&Plot, &Strip}) {
    // The size goes in first because the pixel bytes alone don't tell the shape: an all-white 600
    // x 300 picture and a 300 x 600 one both give 720000 equal bytes.
    const int size[] = {image->width(), image->height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    for (int y = 0; y < image->height(); ++y)
      hash.addData(QByteArrayView(reinterpret_cast<const char*>(image->constScanLine(y)), image->width() * 4));
  }
  // Twenty hex digits are the first 80 bits of the SHA-1; the hashes in the reference file must
  // have the same length to compare equal.
  return hash.result().toHex().left(20).toStdString();
}

void Bitrate(TGraphForm& Form) { Control<QToolButton>(Form, "BitrateModeButton")->click(); }

// A Zoom of 0 or less means the largest one: it zooms out step by step until a step leaves the
// zoom unchanged. The limit therefore comes from the form and the loaded frames, not from a number
// here.
void ZoomTo(TGraphForm& Form, int32_t Zoom) {
  if (Zoom > 0) {
    Form.SetZoom(Zoom);
    return;
  }
  for (int32_t last = 0; last != Form.Model().Zoom();) {
    last = Form.Model().Zoom();
    Form.ZoomOutButtonClick(nullptr);
  }
}

// A drag over view columns From ... To, which also moves the cursor to where it started.
void Drag(TGraphForm& Form, int From, int To) {
  Form.PaintBoxMouseDown(nullptr, mbLeft, ssNone, From, 100);
  Form.PaintBoxMouseMove(nullptr, ssNone, To, 100);
  Form.PaintBoxMouseUp(nullptr, mbLeft, ssNone, To, 100);
}

std::vector<PictureCase> RealFileCases() {
  std::vector<PictureCase> cases;
  for (const char* file : {"small", "bframes", "graph_long", "graph_large"})
    for (bool bitrate : {false, true})
      for (int32_t zoom : {1, 4, 16, 256, 0}) {
        // The name is also the key in the reference file, whose lines are split at spaces, so it
        // must hold none; GoogleTest further wants it unique and made of letters, digits and
        // underscores. An example is "small_bitrate_zoomlargest".
        const std::string name = std::string(file) + (bitrate ? "_bitrate" : "_framesize") + "_zoom" +
                                 (zoom > 0 ? std::to_string(zoom) : std::string("largest"));
        // Captures by value, since the closure runs long after the loops have ended.
        cases.push_back({name, 800, 400, [=](TGraphForm& Form) {
                           Form.LoadStats(FixturePath(QString::fromLatin1(file) + ".pass"));
                           if (bitrate) Bitrate(Form);
                           ZoomTo(Form, zoom);
                           // Comes after the zoom because the drag counts view columns: 3 to 9
                           // cover other frames at each zoom.
                           Drag(Form, 3, 9);
                         }});
      }
  // Scrolled, with a selection and the cursor elsewhere.
  cases.push_back({"graph_long_scrolled", 700, 500, [](TGraphForm& Form) {
                     Form.LoadStats(FixturePath(QStringLiteral("graph_long.pass")));
                     Form.Surface()->SetPosition(1037);
                     // Dragged from right to left, so the selection is a reversed one.
                     Drag(Form, 40, 10);
                     uint16_t key = VK_RIGHT;
                     Form.PaintBoxKeyDown(nullptr, key, ssShift);
                   }});
  cases.push_back({"graph_long_tall_bitrate_zoom2", 1000, 900, [](TGraphForm& Form) {
                     Form.LoadStats(FixturePath(QStringLiteral("graph_long.pass")));
                     Bitrate(Form);
                     Form.SetZoom(2);
                     Form.JumpTo(900);
                   }});
  return cases;
}

// The same frames as in the SmallPlot fixture of the painting tests; a change there doesn't carry
// over to here.
std::vector<TFrameSpec> PaintTestFrames() {
  std::vector<TFrameSpec> frames(200, TFrameSpec{0, 0});
  frames[0] = {1000, 1000};
  frames[3] = {500, 800};
  frames[4] = {800, 200};
  frames[50] = {100, 100};
  frames[60] = {1000, 0};
  return frames;
}

std::vector<PictureCase> FixtureCases() {
  std::vector<PictureCase> cases;
  for (int32_t zoom : {1, 3}) {
    cases.push_back({"small_plot_zoom" + std::to_string(zoom), 600, 300, [=](TGraphForm& Form) {
                       TGraphColors colors = Form.Colors();
                       colors.Axes = clMaroon;
                       colors.Text = clBlue;
                       colors.Data = clGreen;
                       Form.SetColors(colors);
                       SetFrames(Form, PaintTestFrames());
                       Form.Model().SetThreshold(900);
                       Form.Model().SetAverageSize(600);
                       Form.SetZoom(zoom);
                       Form.JumpTo(20);
                       Drag(Form, 30, 10);
                     }});
  }
  // No frames are loaded, so the strip is redrawn by an explicit call.
  cases.push_back({"empty", 600, 300, [](TGraphForm& Form) { Form.RedrawAxis(); }});
  cases.push_back({"zoomed_column", 600, 679, [](TGraphForm& Form) {
                     std::vector<TFrameSpec> frames(3000, TFrameSpec{0, 0});
                     frames[48].Length = 4000;
                     frames[49].Length = 5000;
                     frames[50].Length = 6001;
                     frames[51].Length = 3000;
                     frames[2999].Length = 60000;
                     SetFrames(Form, frames);
                     // Zoom before position, as positions count zoomed columns: column 10 starts
                     // at frame 40, which puts frames 48 ... 51 in view column 2. Unlike the
                     // painting test, the threshold and average lines are left where they are.
                     Form.SetZoom(4);
                     Form.Surface()->SetPosition(10);
                   }});
  cases.push_back({"frame_numbers", 600, 300, [](TGraphForm& Form) {
                     SetFrames(Form, UniformFrames(10000, 0));
                     Form.JumpTo(9999);
                     // Set after the jump, so that this position decides the view, with the
                     // cursor's frame far outside it.
                     Form.Surface()->SetPosition(1037);
                   }});
  for (bool bitrate : {false, true}) {
    const std::string mode = bitrate ? "_bitrate" : "_framesize";
    cases.push_back({"low_strip" + mode, 600, 90, [=](TGraphForm& Form) {
                       SetFrames(Form, PeakThenZeros(60000));
                       if (bitrate) Bitrate(Form);
                     }});
    cases.push_back({"megabyte_frames" + mode, 600, 679, [=](TGraphForm& Form) {
                       SetFrames(Form, PeakThenZeros(2000000, 300));
                       if (bitrate) Bitrate(Form);
                     }});
    cases.push_back({"design_size" + mode, 600, 679, [=](TGraphForm& Form) {
                       SetFrames(Form, {{60000, 60000}, {100, 100}});
                       if (bitrate) Bitrate(Form);
                     }});
  }
  return cases;
}

class GraphPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(GraphPictures, AreThoseOfTheReference) {
  const PictureCase& c = GetParam();
  // Read once, when the first case runs, and shared by the rest.
  static const std::map<std::string, std::string> references = References();
  TGraphForm form;
  SetPlotSize(form, c.ViewWidth, c.StripHeight);
  c.Prepare(form);
  // Delivers events that Prepare left posted, so their effects are in the pictures.
  QCoreApplication::processEvents();
  const QImage plot = Picture(form);
  const std::string hash = PictureHash(plot, form.AxisPicture());
  const auto reference = references.find(c.Name);
  // Stops here, since the comparison below would otherwise dereference the end iterator. A new
  // case needs its printed line added to the reference file.
  ASSERT_NE(reference, references.end()) << "no reference; new: " << c.Name << " " << hash;
  EXPECT_EQ(hash, reference->second) << "new: " << c.Name << " " << hash;
}

std::vector<PictureCase> AllCases() {
  std::vector<PictureCase> cases = RealFileCases();
  for (PictureCase& c : FixtureCases()) cases.push_back(std::move(c));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Graph, GraphPictures, testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
