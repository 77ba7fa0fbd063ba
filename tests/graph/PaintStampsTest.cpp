// Stamped pictures: a picture drawn once and copied gives the pixels of drawing it in place,
// and one that reaches beyond its box or leaves pixels to what lies beneath is drawn in place.

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <utility>

#include "graph/GraphPainter.h"
#include "graph/PaintStamps.h"
#include "platform/Canvas.h"

namespace {

struct TStampCase {
  std::string Name;
  int Grow;     // pixels the drawing reaches beyond the box it claims
  bool Opaque;  // whether the drawing covers its box
};

void PrintTo(const TStampCase& Case, std::ostream* Os) { *Os << Case.Name; }

class Stamps : public testing::TestWithParam<TStampCase> {};

// A label on a box of the background, and (Grow) a line past the box's right edge.
TRect DrawLabel(TCanvas& Canvas, int x, int y, const TStampCase& Case) {
  Canvas.Font = GraphFont(clNavy);
  Canvas.Brush.Color = clSilver;
  Canvas.Brush.Style = Case.Opaque ? bsSolid : bsClear;
  Canvas.SetTextAlign(TA_LEFT | TA_TOP);
  Canvas.TextOut(x, y, QStringLiteral("Q 51 intra"));
  const int right = x + Canvas.TextWidth(QStringLiteral("Q 51 intra"));
  if (Case.Grow > 0) {
    Canvas.Brush.Color = clRed;
    Canvas.Brush.Style = bsSolid;
    Canvas.FillRect(TRect{right, y + 2, right + Case.Grow, y + 3});
  }
  return TRect{x, y, right, y + Canvas.TextHeight(QStringLiteral("Q"))};
}

// Twice at places apart on a picture of stripes, against the same drawn in place: the first
// paint makes the stamp, the second copies it.
TEST_P(Stamps, GiveThePixelsOfDrawingInPlace) {
  const TStampCase& c = GetParam();
  QImage expected(200, 60, QImage::Format_RGB32), actual;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      expected.setPixel(x, y, (x + y) % 3 ? 0xFF204080u : 0xFFFFFFFFu);
  actual = expected.copy();
  TCanvas direct(expected), stamped(actual);
  const QString key = QStringLiteral("stamp test ") + QString::fromStdString(c.Name);
  for (const auto& [x, y] : {std::pair{5, 4}, std::pair{93, 31}}) {
    DrawLabel(direct, x, y, c);
    PaintStamped(stamped, x, y, key, [&](TCanvas& On, int ax, int ay) { return DrawLabel(On, ax, ay, c); });
    ASSERT_EQ(actual, expected) << x;
    EXPECT_TRUE(stamped.Changed().contains(QRect(x, y, 30, 8)));
  }
  const TRect box = StampBox(key, [&](TCanvas& On, int ax, int ay) { return DrawLabel(On, ax, ay, c); });
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 0);
  EXPECT_GT(box.Right, 30);
}

INSTANTIATE_TEST_SUITE_P(Cases, Stamps,
                         testing::Values(TStampCase{"Opaque", 0, true},
                                         TStampCase{"InkBeyondTheBox", 3, true},
                                         TStampCase{"ClearBrush", 0, false}),
                         [](const testing::TestParamInfo<TStampCase>& Info) { return Info.param.Name; });

}  // namespace
