/*
 * Pins down, pixel by pixel, how a canvas that draws into a QImage paints lines, rectangles, text,
 * column runs and copied pictures. The usual test draws on a small white image, gathers the
 * changed pixels with Painted and compares them with a set often built by Box, so a missing pixel
 * fails as well as an extra one. The column run tests take LineTo as their reference and so rest
 * on the line tests. Pen, brush, font, text alignment and pen position are state of the canvas
 * that lasts from call to call, so tests set them before they draw.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <random>
#include <set>
#include <vector>
#include <utility>

#include "platform/Canvas.h"

namespace {

using TPoints = std::set<std::pair<int, int>>;

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// The tables of line and rectangle cases count on the default size: clipped shapes are expected to
// end at column 20 and row 16.
QImage WhiteImage(int width = 20, int height = 16) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kWhite);
  return image;
}

// Every pixel that is not white.
TPoints Painted(const QImage& image) {
  // A pixel painted white looks the same as an untouched one, so tests that use this set draw in
  // other colours.
  TPoints points;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != kWhite) points.insert({x, y});
  return points;
}

// Right and bottom are left out: Box(2, 3, 6, 4) is the four pixels (2, 3) to (5, 3). With right
// <= left or bottom <= top the set is empty.
TPoints Box(int left, int top, int right, int bottom) {
  TPoints points;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) points.insert({x, y});
  return points;
}

// The name becomes part of the test's name, so it must be unique in its table and hold nothing but
// letters, digits and underscores.
struct LineCase {
  const char* name;
  QPoint from, to;
  TPoints expected;
};

class LineTo : public testing::TestWithParam<LineCase> {};

TEST_P(LineTo, PaintsFromTheStartUpToButNotIncludingTheEnd) {
  const LineCase& c = GetParam();
  QImage image = WhiteImage();
  TCanvas canvas(image);
  canvas.Pen.Color = clBlack;
  canvas.MoveTo(c.from.x(), c.from.y());
  canvas.LineTo(c.to.x(), c.to.y());
  EXPECT_EQ(Painted(image), c.expected);
  // The pen ends on the point asked for even if the line was clipped or painted nothing;
  // FarOffEnds must leave it at x = 2000000000.
  EXPECT_EQ(canvas.PenPos(), c.to);
  for (const auto& [x, y] : c.expected) EXPECT_EQ(image.pixel(x, y), kBlack);
}

// The start is painted and the end is not, whatever the direction: Left runs from 6 to 2 and
// covers columns 3 to 6. Halves in a slanting line round up here: ShallowRight has y = 0.5 at x =
// 1 and paints row 1, and 1.5 at x = 3 gives row 2. FarOffEnds spans 4000000000 columns, more than
// a 32-bit int can hold, so clipping must not subtract the ends in int.
INSTANTIATE_TEST_SUITE_P(
    Directions, LineTo,
    testing::Values(LineCase{"Right", {2, 3}, {6, 3}, Box(2, 3, 6, 4)},
                    LineCase{"Left", {6, 3}, {2, 3}, Box(3, 3, 7, 4)},
                    LineCase{"Down", {4, 1}, {4, 5}, Box(4, 1, 5, 5)},
                    LineCase{"Up", {4, 9}, {4, 5}, Box(4, 6, 5, 10)},
                    LineCase{"ToItself", {4, 4}, {4, 4}, {}},
                    LineCase{"DiagonalDownRight", {1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
                    LineCase{"DiagonalUpLeft", {4, 4}, {1, 1}, {{4, 4}, {3, 3}, {2, 2}}},
                    LineCase{"DiagonalUpRight", {1, 4}, {4, 1}, {{1, 4}, {2, 3}, {3, 2}}},
                    LineCase{"DiagonalDownLeft", {4, 1}, {1, 4}, {{4, 1}, {3, 2}, {2, 3}}},
                    LineCase{"ShallowRight", {0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
                    LineCase{"SteepDown", {0, 0}, {2, 4}, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
                    LineCase{"ClippedLeftOfTheImage", {-5, 2}, {3, 2}, Box(0, 2, 3, 3)},
                    LineCase{"ClippedBeyondTheBottom", {7, 12}, {7, 40}, Box(7, 12, 8, 16)},
                    LineCase{"WhollyOutside", {-9, -3}, {30, -3}, {}},
                    LineCase{"DiagonalEnteringTheImage", {-2, -2}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
                    LineCase{"FarOffEnds", {-2000000000, 5}, {2000000000, 5}, Box(0, 5, 20, 6)}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineToPen, ClearPenMovesWithoutPaintingAndAWidePenCoversItsWidth) {
  QImage image = WhiteImage();
  TCanvas canvas(image);
  canvas.Pen.Style = psClear;
  canvas.MoveTo(1, 1);
  canvas.LineTo(8, 1);
  EXPECT_TRUE(Painted(image).empty());
  EXPECT_EQ(canvas.PenPos(), QPoint(8, 1));

  // Replacing the whole pen also ends psClear. The last centre is (8, 5), since the end is left
  // out, and a width of 3 reaches one pixel further on each side: columns 4 to 9, rows 4 to 6.
  canvas.Pen = TPen{clBlack, 3, psSolid};
  canvas.MoveTo(5, 5);
  canvas.LineTo(9, 5);
  EXPECT_EQ(Painted(image), Box(4, 4, 10, 7));  // 3 x 3 squares around (5, 5) ... (8, 5)
}

TEST(LineToPen, SuccessiveLinesJoinWithoutGapsOrDoublePaint) {
  // A closed outline of four LineTo calls has no gap at a corner: each side leaves out its end
  // point, and the next side starts on it.
  QImage image = WhiteImage();
  TCanvas canvas(image);
  canvas.Pen.Color = clBlack;
  canvas.MoveTo(2, 2);
  canvas.LineTo(8, 2);
  canvas.LineTo(8, 6);
  canvas.LineTo(2, 6);
  canvas.LineTo(2, 2);
  // The 7 x 5 box less its 5 x 3 inside leaves 20 pixels, the same as the four sides together: 6 +
  // 4 + 6 + 4.
  TPoints outline = Box(2, 2, 9, 7);
  for (const auto& p : Box(3, 3, 8, 6)) outline.erase(p);
  EXPECT_EQ(Painted(image), outline);
}

// Used by the FillRect and the InvertRect tables, which expect different things of a reversed
// rectangle: a fill paints nothing, an inversion still changes pixels.
struct RectCase {
  const char* name;
  TRect rect;
  TPoints expected;
};

class FillRect : public testing::TestWithParam<RectCase> {};

TEST_P(FillRect, FillsWithoutTheRightAndBottomEdges) {
  QImage image = WhiteImage();
  TCanvas canvas(image);
  canvas.Brush.Color = clRed;
  canvas.FillRect(GetParam().rect);
  EXPECT_EQ(Painted(image), GetParam().expected);
  // Painted tells only that a pixel is not white. This also catches red and blue being swapped,
  // since a TColor has red in its low byte and an image pixel has blue there.
  for (const auto& [x, y] : GetParam().expected) EXPECT_EQ(image.pixel(x, y), 0xFFFF0000u);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, FillRect,
                         testing::Values(RectCase{"Inside", {2, 3, 5, 7}, Box(2, 3, 5, 7)},
                                         RectCase{"OnePixel", {4, 4, 5, 5}, {{4, 4}}},
                                         RectCase{"EmptyWidth", {4, 4, 4, 9}, {}},
                                         RectCase{"Reversed", {6, 6, 2, 2}, {}},
                                         RectCase{"ClippedOnEverySide", {-3, -3, 40, 40}, Box(0, 0, 20, 16)}),
                         [](const testing::TestParamInfo<RectCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FillRectBrush, ClearBrushFillsNothingAndSystemColoursComeFromThePalette) {
  QImage image = WhiteImage();
  TCanvas canvas(image);
  canvas.Brush.Style = bsClear;
  canvas.FillRect({0, 0, 10, 10});
  EXPECT_TRUE(Painted(image).empty());
  canvas.Brush = TBrush{clBtnShadow, bsSolid};
  canvas.FillRect({0, 0, 1, 1});
  // The expected value is asked of ColorToRgb instead of being written out, so the test holds
  // whatever the palette gives for the button shadow.
  EXPECT_EQ(image.pixel(0, 0), 0xFF000000u | ColorToRgb(clBtnShadow));
}

class InvertRect : public testing::TestWithParam<RectCase> {};

// A picture whose pixels all differ, so that a wrong column or a missed restore shows.
QImage Pattern() {
  QImage image(20, 16, QImage::Format_RGB32);
  // Red is x * 11, green x * 7 and blue y * 13. At the last pixel (19, 15) that is 209, 133 and
  // 195, so no channel spills into the next and each pixel is unique. A wider or taller image
  // would break this: y = 20 gives 260.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | (x * 0x0B0700u) | (y * 13));
  return image;
}

TEST_P(InvertRect, XorsWithWhiteAndTwiceRestores) {
  const QImage original = Pattern();
  QImage image = original;
  TCanvas canvas(image);
  canvas.InvertRect(GetParam().rect);
  TPoints changed;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // The XOR flips all 24 colour bits, so an inverted pixel cannot equal its original; equal
      // means untouched.
      if (image.pixel(x, y) == original.pixel(x, y)) continue;
      changed.insert({x, y});
      EXPECT_EQ(image.pixel(x, y), original.pixel(x, y) ^ 0x00FFFFFFu);
    }
  EXPECT_EQ(changed, GetParam().expected);
  canvas.InvertRect(GetParam().rect);
  EXPECT_EQ(image, original);
}

// A reversed side still includes its first edge and leaves out its second. ReversedColumns goes
// from 8 to 5 and changes columns 6 to 8, not 5 to 7. ReversedClippedRight would change columns 18
// to 25, of which the image has 18 and 19.
INSTANTIATE_TEST_SUITE_P(Rectangles, InvertRect,
                         testing::Values(RectCase{"Inside", {2, 3, 5, 7}, Box(2, 3, 5, 7)},
                                         RectCase{"OneColumn", {9, 0, 10, 16}, Box(9, 0, 10, 16)},
                                         RectCase{"ReversedColumns", {8, 2, 5, 4}, Box(6, 2, 9, 4)},
                                         RectCase{"ReversedRows", {1, 9, 3, 6}, Box(1, 7, 3, 10)},
                                         RectCase{"ReversedBoth", {4, 4, 2, 2}, Box(3, 3, 5, 5)},
                                         RectCase{"EmptyWidth", {7, 1, 7, 9}, {}},
                                         RectCase{"EmptyHeight", {1, 5, 9, 5}, {}},
                                         RectCase{"ClippedLeftAndAbove", {-4, -4, 2, 3}, Box(0, 0, 2, 3)},
                                         RectCase{"ReversedClippedRight", {25, 0, 17, 2}, Box(18, 0, 20, 2)},
                                         RectCase{"WhollyOutside", {30, 0, 40, 5}, {}}),
                         [](const testing::TestParamInfo<RectCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Font, DialogFontOfTenPointsIsThirteenPixelsOfDejaVuSans) {
  TFont font;
  font.Size = 10;
  const QFont qfont = ToQFont(font);
  EXPECT_EQ(qfont.pixelSize(), 13);
  EXPECT_FALSE(qfont.kerning());
  // QFontInfo reports the font really found, not the one asked for. The metrics below belong to
  // DejaVu Sans, so on a machine without it this line explains why they differ.
  EXPECT_EQ(QFontInfo(qfont).family(), "DejaVu Sans");
  QImage image = WhiteImage();
  const QFontMetrics metrics(qfont, &image);
  EXPECT_EQ(metrics.ascent(), 12);
  EXPECT_EQ(metrics.descent(), 3);
  TCanvas canvas(image);
  canvas.Font = font;
  EXPECT_EQ(canvas.TextHeight("1000"), 15);
  EXPECT_EQ(canvas.TextWidth("1000"), metrics.horizontalAdvance("1000"));
  EXPECT_GT(canvas.TextWidth("1000"), canvas.TextWidth("10"));
}

TEST(Font, PointsAreRoundedToPixelsAt96DotsPerInchAndNegativeSizesArePixels) {
  // Pixels are points * 96 / 72, rounded: 8 gives 10.67 and so 11, 10 gives 13.33 and so 13. A
  // size of 0 still gives 1, because QFont does not accept a pixel size of 0.
  const std::pair<int, int> cases[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {-11, 11}, {0, 1}};
  for (const auto& [size, pixels] : cases) {
    TFont font;
    font.Size = size;
    EXPECT_EQ(ToQFont(font).pixelSize(), pixels) << size;
  }
}

struct TextCase {
  const char* name;
  unsigned align;
  QPoint at;
  int boxLeftFromX;  // 0 = at x, -1 = a whole width left of x, 2 = centred on x
  int boxTopFromY;   // 0 = at y, -1 = the box's height above y, 1 = the ascent above y
};

class TextOut : public testing::TestWithParam<TextCase> {};

TEST_P(TextOut, PlacesTheOpaqueBoxByTheAlignment) {
  const TextCase& c = GetParam();
  QImage image = WhiteImage(120, 60);
  TCanvas canvas(image);
  canvas.Font.Size = 10;
  canvas.Font.Color = clBlack;
  // The box must not be white, or Painted would miss it. Blends of yellow and black are not white
  // either, so the whole box shows up in the comparison.
  canvas.Brush.Color = clYellow;
  canvas.SetTextAlign(c.align);
  const QString text = QStringLiteral("1037");
  const int width = canvas.TextWidth(text), height = canvas.TextHeight(text);
  const int ascent = QFontMetrics(ToQFont(canvas.Font), &image).ascent();
  const int left = c.boxLeftFromX == 0    ? c.at.x()
                   : c.boxLeftFromX == -1 ? c.at.x() - width
                                          : c.at.x() - width / 2;
  // On the baseline the box starts an ascent above the point: with the ascent of 12 and height of
  // 15 that size 10 has, y = 30 gives rows 18 to 32.
  const int top = c.boxTopFromY == 0 ? c.at.y() : c.boxTopFromY == -1 ? c.at.y() - height : c.at.y() - ascent;
  canvas.TextOut(c.at.x(), c.at.y(), text);

  EXPECT_EQ(Painted(image), Box(left, top, left + width, top + height));
  int textPixels = 0;
  for (const auto& [x, y] : Box(left, top, left + width, top + height)) {
    const uint32_t pixel = image.pixel(x, y);
    if (pixel != 0xFFFFFF00u) ++textPixels;
  }
  EXPECT_GT(textPixels, 10);                       // the digits are drawn on the box
  EXPECT_EQ(image.pixel(left, top), 0xFFFFFF00u);  // the box's corner is the brush colour
}

INSTANTIATE_TEST_SUITE_P(Alignments, TextOut,
                         testing::Values(TextCase{"LeftTop", TA_LEFT | TA_TOP, {10, 20}, 0, 0},
                                         TextCase{"RightBottom", TA_RIGHT | TA_BOTTOM, {100, 50}, -1, -1},
                                         TextCase{"CenterTop", TA_CENTER | TA_TOP, {60, 5}, 2, 0},
                                         TextCase{"LeftBaseline", TA_LEFT | TA_BASELINE, {4, 30}, 0, 1}),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TextOutBrush, RightBottomBoxEndsJustBeforeThePoint) {
  QImage image = WhiteImage(60, 40);
  TCanvas canvas(image);
  canvas.Font.Size = 10;
  canvas.Brush.Color = clBlack;
  canvas.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  canvas.TextOut(50, 30, "8");
  const TPoints painted = Painted(image);
  ASSERT_FALSE(painted.empty());
  int maxX = 0, maxY = 0;
  for (const auto& [x, y] : painted) maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  EXPECT_EQ(maxX, 49);
  EXPECT_EQ(maxY, 29);
}

TEST(TextOutBrush, ClearBrushLeavesTheBackgroundAroundTheGlyphs) {
  QImage image = WhiteImage(60, 30);
  TCanvas canvas(image);
  canvas.Font.Size = 10;
  canvas.Font.Color = clBlack;
  canvas.Brush.Style = bsClear;
  canvas.TextOut(5, 5, "1");
  const TPoints painted = Painted(image);
  ASSERT_FALSE(painted.empty());
  const int width = canvas.TextWidth("1"), height = canvas.TextHeight("1");
  // An opaque box would paint width * height pixels, so fewer than half of that means the
  // background was left alone.
  EXPECT_LT(painted.size(), static_cast<size_t>(width * height) / 2);
  for (const auto& [x, y] : painted) {
    EXPECT_GE(x, 5);
    EXPECT_LT(x, 5 + width);
    EXPECT_GE(y, 5);
    EXPECT_LT(y, 5 + height);
  }
  // The glyph's darkest pixels are the font colour itself.
  bool black = false;
  for (const auto& [x, y] : painted) black = black || image.pixel(x, y) == kBlack;
  EXPECT_TRUE(black);
}

// Column runs give the pixels of drawing each run as a one-pixel vertical line, layer by layer:
// runs up and down, empty and reversed ones, runs beyond the picture's rows and columns, groups
// whose runs all cover some rows and groups whose runs are ragged.
TEST(FillColumnRuns, PaintsWhatLinesDownTheColumnsPaint) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    // Rounds 0, 4, 8 and so on start five columns left of the picture. Rounds 1, 5, 9 and so on
    // start at 30 and run past the right edge: round 1 has 41 columns, 30 to 70, in a picture 70
    // wide.
    const int width = 70, height = 60, left = round % 4 == 0 ? -5 : round % 4 == 1 ? 30 : 0;
    const int count = 40 + round;
    std::vector<int32_t> lo[2], hi[2];
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < count; ++i) {
        // The ends lie between -15 and 74 while the picture has rows 0 to 59, so runs can stick
        // out above and below. They are drawn independently, which also gives runs with a >= b.
        int32_t a = static_cast<int32_t>(random() % 90) - 15, b = static_cast<int32_t>(random() % 90) - 15;
        if (round % 3 == 0) a = 20 + static_cast<int32_t>(random() % 5), b = 50;  // mostly full rows
        lo[l].push_back(a);
        hi[l].push_back(b);
      }
    QImage expected = WhiteImage(width, height), actual = WhiteImage(width, height);
    TCanvas lines(expected);
    const TColor colors[2] = {clTeal, clBlack};
    for (int l = 0; l < 2; ++l) {
      lines.Pen.Color = colors[l];
      for (int i = 0; i < count; ++i)
        if (lo[l][i] < hi[l][i]) {
          // The check above is needed because LineTo would paint a reversed run upwards, whereas
          // FillColumnRuns must skip it. LineTo leaves out its end, so a run covers the rows from
          // lo up to hi - 1.
          lines.MoveTo(left + i, lo[l][i]);
          lines.LineTo(left + i, hi[l][i]);
        }
    }
    TCanvas runs(actual);
    const TCanvas::TColumnRuns layers[] = {{lo[0].data(), hi[0].data(), colors[0]}, {lo[1].data(), hi[1].data(), colors[1]}};
    runs.FillColumnRuns(left, count, layers, 2);
    ASSERT_EQ(actual, expected) << round;
    // The area reported as changed may be larger than the lines' area but must not miss any of it.
    EXPECT_TRUE(runs.Changed().contains(lines.Changed())) << round;
  }
}

// Runs of their own colour per column give the pixels of drawing each as a one-pixel vertical
// line: runs starting above the picture, below it, on the same row, empty and reversed ones,
// and columns beyond the picture's edges.
TEST(FillColumnRunPixels, PaintsWhatLinesInEachColumnsColourPaint) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    const int width = 70, height = 60, left = round % 4 == 0 ? -5 : round % 4 == 1 ? 30 : 0;
    const int count = 40 + round;
    std::vector<int32_t> lo, hi;
    std::vector<uint32_t> pixels;
    std::vector<TColor> colors;
    for (int i = 0; i < count; ++i) {
      int32_t a = static_cast<int32_t>(random() % 90) - 15, b = static_cast<int32_t>(random() % 90) - 15;
      if (round % 3 == 0) a = 20 + static_cast<int32_t>(random() % 3), b = 50;  // many on one row
      lo.push_back(a);
      hi.push_back(b);
      // The high byte stays 0, so these are plain colours and not system ones.
      colors.push_back(static_cast<TColor>(random() % 0xFFFFFF));
      // FillColumnRunPixels takes finished image pixels, while the pen below takes the TColor, so
      // both forms of the same colour are kept.
      pixels.push_back(TCanvas::Pixel(colors.back()));
    }
    QImage expected = WhiteImage(width, height), actual = WhiteImage(width, height);
    TCanvas lines(expected);
    for (int i = 0; i < count; ++i)
      if (lo[i] < hi[i]) {
        lines.Pen.Color = colors[i];
        lines.MoveTo(left + i, lo[i]);
        lines.LineTo(left + i, hi[i]);
      }
    TCanvas runs(actual);
    runs.FillColumnRunPixels(left, count, lo.data(), hi.data(), pixels.data());
    ASSERT_EQ(actual, expected) << round;
    EXPECT_TRUE(runs.Changed().contains(lines.Changed())) << round;
  }
}

TEST(CopyRect, CopiesThePartClippedToBothPictures) {
  QImage source = WhiteImage(10, 8);
  source.setPixel(2, 3, kBlack);
  source.setPixel(9, 7, kBlack);
  QImage image = WhiteImage(20, 10);
  TCanvas canvas(image);
  // The source has columns 0 to 9, so columns 1 to 9 of the part asked for exist. Source (2, 3)
  // lies (1, 2) into the part and lands on (-1 + 1, 4 + 2) = (0, 6). Source (9, 7) is left out
  // because the part ends at row 6. In the second copy it lies (4, 4) in and lands on (19, 9), the
  // picture's last pixel.
  canvas.CopyRect(-1, 4, source, QRect(1, 1, 12, 6));  // beyond the source's right edge, left of the picture
  EXPECT_EQ(image.pixel(0, 6), kBlack);  // source (2, 3)
  EXPECT_EQ(Painted(image).size(), 1u);
  canvas.CopyRect(15, 5, source, QRect(5, 3, 5, 5));
  EXPECT_EQ(image.pixel(19, 9), kBlack);  // source (9, 7)
  EXPECT_EQ(Painted(image).size(), 2u);
}

}  // namespace
