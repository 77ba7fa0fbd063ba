// Placing a window by its outer frame: fitting stored bounds to the screens, and keeping the
// stored bounds while the window stays where they put it.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <limits>

#include "platform/WindowPlacement.h"

namespace {

constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

struct FitCase {
  const char* Name;
  TBounds Stored;
  std::vector<QRect> Areas;
  QRect Expected;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.Name; }

class FitBoundsTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitBoundsTest, PutsTheFrameOnAScreen) {
  EXPECT_EQ(FitBounds(GetParam().Stored, GetParam().Areas), GetParam().Expected);
}

const QRect Desktop(0, 0, 1600, 1200);
// A 2560 × 1600 laptop at 200 %, with a panel of 28 pixels along its top.
const QRect Laptop(0, 28, 1280, 772);
const QRect Left(0, 0, 1920, 1080), Right(1920, 0, 1280, 1024);

INSTANTIATE_TEST_SUITE_P(
    Cases, FitBoundsTest,
    testing::Values(
        FitCase{"FitsAndStays", {191, 108, 1088, 750}, {Desktop}, {191, 108, 1088, 750}},
        FitCase{"FillsTheAreaExactly", {0, 0, 1600, 1200}, {Desktop}, {0, 0, 1600, 1200}},
        FitCase{"PastTheBottomMovesUpWithoutShrinking", {191, 108, 1088, 750}, {Laptop}, {191, 50, 1088, 750}},
        FitCase{"TallerThanTheAreaIsShrunkOnlyInHeight", {100, 0, 800, 900}, {Laptop}, {100, 28, 800, 772}},
        FitCase{"WiderAndTallerThanTheAreaTakesItWhole", {-50, -50, 4000, 3000}, {Laptop}, Laptop},
        FitCase{"FarOffTheScreenComesBackToItsNearestCorner", {20000, 20000, 400, 300}, {Desktop}, {1200, 900, 400, 300}},
        FitCase{"AboveTheScreenComesDown", {300, -5000, 400, 300}, {Desktop}, {300, 0, 400, 300}},
        FitCase{"TitleBarAboveTheTopIsBroughtDown", {396, -20, 324, 292}, {Desktop}, {396, 0, 324, 292}},
        FitCase{"LargestEdgesDoNotOverflow", {Max, Max, Max, Max}, {Desktop}, Desktop},
        FitCase{"SmallestEdgesDoNotOverflow", {Min, Min, 400, 300}, {Desktop}, {0, 0, 400, 300}},
        FitCase{"TopAtTheLimitWithAHeight", {100, 0x7fffffff, 400, 300}, {Desktop}, {100, 900, 400, 300}},
        FitCase{"EmptySizeTakesOnePixel", {10, 10, 0, -5}, {Desktop}, {10, 10, 1, 1}},
        FitCase{"OnTheSecondScreenStaysThere", {2000, 100, 800, 600}, {Left, Right}, {2000, 100, 800, 600}},
        FitCase{"AcrossTwoScreensGoesToTheOneWithMostOfIt", {1700, 100, 800, 600}, {Left, Right}, {1920, 100, 800, 600}},
        FitCase{"OffBothScreensGoesToTheNearest", {3500, 1500, 400, 300}, {Left, Right}, {2800, 724, 400, 300}},
        FitCase{"BelowTheShorterScreenGoesToTheNearest", {2000, 1050, 400, 300}, {Left, Right}, {2000, 724, 400, 300}},
        FitCase{"NoScreenKeepsWhatAWindowSystemCanPlace", {Max, Min, Max, 10}, {}, {32767, -32767, 32767, 10}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.Name); });

// The stored bounds of a window placed partly off the screen are kept until it is moved, and
// its frame is the one the window system reports once it is shown.
TEST(WindowPlacement, KeepsTheStoredBoundsUntilTheWindowIsMoved) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window(nullptr, Qt::Window);
  const TBounds stored{screen.right() - 100, 40, 500, 300};
  SetWindowBounds(window, stored);
  EXPECT_EQ(WindowBounds(window), stored);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.frameGeometry(), QRect(screen.right() + 1 - 500, 40, 500, 300));
  EXPECT_EQ(WindowBounds(window), stored);
  window.move(window.frameGeometry().topLeft() - QPoint(10, 0));
  EXPECT_EQ(WindowBounds(window), (TBounds{screen.right() + 1 - 510, 40, 500, 300}));
}

// A window the program sizes itself keeps that size when it is first shown.
TEST(WindowPlacement, ASizeTheProgramGivesLaterStands) {
  QWidget window(nullptr, Qt::Window);
  SetWindowBounds(window, {50, 60, 600, 400});
  window.resize(320, 240);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.size(), QSize(320, 240));
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(50, 60));
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(WindowBounds(window), (TBounds{frame.left(), frame.top(), frame.width(), frame.height()}));
}

}  // namespace
