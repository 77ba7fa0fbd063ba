// The keys that find keyframes, frames above the threshold, the largest frames and the peak
// second, and the wheel that scrolls and zooms, as the plot surface receives them.

#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

#include "graph/GraphForm.h"
#include "platform/PaintScrollBox.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

// 400 frames of 100 bytes, keyframes at 0, 100, 250 and 390 (the rest P-frames), larger
// frames at 37 (900), 120 (5000, the file's largest), 300 (2000) and a heavy run 200 ... 229.
std::vector<TFrameInfo> Frames() {
  std::vector<TFrameInfo> frames = FrameRecords(UniformFrames(400, 100));
  for (size_t i = 0; i < frames.size(); ++i) frames[i].FrameType = 'p';
  for (int k : {0, 100, 250, 390}) frames[static_cast<size_t>(k)].FrameType = 'i';
  frames[37].Length = 900;
  frames[120].Length = 5000;
  frames[300].Length = 2000;
  for (int i = 200; i < 230; ++i) frames[static_cast<size_t>(i)].Length = 1500;
  return frames;
}

struct TFindCase {
  const char* Name;
  int32_t Cursor;
  int32_t SelStart, SelEnd;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  int32_t Expected;
};

class FindKeys : public testing::TestWithParam<TFindCase> {};

TEST_P(FindKeys, MoveTheCursor) {
  const TFindCase& c = GetParam();
  TGraphForm form;
  SetPlotSize(form, 600, 400);
  SetRecords(form, Frames());
  form.Model().SetFps(25);
  form.Model().SetThreshold(1000);
  form.JumpTo(c.Cursor);
  form.Model().SetSelection(c.SelStart, c.SelEnd);
  QTest::keyClick(form.Surface(), c.Key, c.Modifiers);
  EXPECT_EQ(form.Model().Cursor(), c.Expected) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindKeys,
    testing::Values(TFindCase{"NextKeyframe", 5, 0, 0, Qt::Key_K, Qt::NoModifier, 100},
                    TFindCase{"NextKeyframeFromOne", 100, 0, 0, Qt::Key_K, Qt::NoModifier, 250},
                    TFindCase{"NoKeyframeAfterTheLast", 395, 0, 0, Qt::Key_K, Qt::NoModifier, 395},
                    TFindCase{"PreviousKeyframe", 249, 0, 0, Qt::Key_K, Qt::ShiftModifier, 100},
                    TFindCase{"PreviousKeyframeFromOne", 250, 0, 0, Qt::Key_K, Qt::ShiftModifier, 100},
                    TFindCase{"NextAboveThreshold", 0, 0, 0, Qt::Key_T, Qt::NoModifier, 120},
                    TFindCase{"NextAboveThresholdInARun", 205, 0, 0, Qt::Key_T, Qt::NoModifier, 206},
                    TFindCase{"PreviousAboveThreshold", 299, 0, 0, Qt::Key_T, Qt::ShiftModifier, 229},
                    TFindCase{"NoneAboveBefore", 100, 0, 0, Qt::Key_T, Qt::ShiftModifier, 100},
                    TFindCase{"LargestOfTheView", 0, 0, 0, Qt::Key_L, Qt::NoModifier, 120},
                    TFindCase{"LargestOfTheSelection", 0, 250, 320, Qt::Key_L, Qt::ShiftModifier, 300},
                    TFindCase{"LargestOfAReversedSelection", 0, 60, 10, Qt::Key_L, Qt::ShiftModifier, 37},
                    TFindCase{"NoSelectionNoMove", 7, 3, 3, Qt::Key_L, Qt::ShiftModifier, 7},
                    TFindCase{"LargestOfTheFile", 390, 0, 0, Qt::Key_L, Qt::ControlModifier, 120},
                    // 25 frames a second: the heavy run makes the peak second start at 200.
                    TFindCase{"PeakSecondOfTheFile", 0, 0, 0, Qt::Key_P, Qt::NoModifier, 200},
                    TFindCase{"PeakSecondOfTheSelection", 0, 280, 330, Qt::Key_P, Qt::NoModifier, 280},
                    TFindCase{"OtherShiftStatesDoNothing", 5, 0, 0, Qt::Key_K, Qt::ControlModifier, 5}),
    [](const testing::TestParamInfo<TFindCase>& info) { return std::string(info.param.Name); });

// The largest frame of the view is of the frames shown, not of the file.
TEST(FindKeys, LargestOfTheViewIsOfTheVisibleFrames) {
  TGraphForm form;
  SetPlotSize(form, 600, 400);
  std::vector<TFrameInfo> frames = FrameRecords(UniformFrames(3000, 100));
  frames[10].Length = 9000;
  frames[2000].Length = 700;
  SetRecords(form, std::move(frames));
  form.JumpTo(2100);
  form.Surface()->SetPosition(1800);
  QTest::keyClick(form.Surface(), Qt::Key_L);
  EXPECT_EQ(form.Model().Cursor(), 2000);
}

void Wheel(TGraphForm& Form, int Delta, Qt::KeyboardModifiers Modifiers, int X) {
  QWheelEvent event(QPointF(X, 100), Form.Surface()->viewport()->mapToGlobal(QPointF(X, 100)), QPoint(),
                    QPoint(0, Delta), Qt::NoButton, Modifiers, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(Form.Surface()->viewport(), &event);
}

TEST(Wheel, ScrollsTheViewAndZoomsAboutThePointer) {
  TGraphForm form;
  SetPlotSize(form, 600, 400);
  SetRecords(form, FrameRecords(UniformFrames(5000, 100)));
  form.Surface()->SetPosition(1000);
  Wheel(form, -120, Qt::NoModifier, 300);  // towards the user: on through the file
  EXPECT_EQ(form.Geometry().ScrollPos, 1060);
  Wheel(form, 240, Qt::NoModifier, 300);
  EXPECT_EQ(form.Geometry().ScrollPos, 940);
  // Half a notch twice is one notch.
  Wheel(form, -60, Qt::NoModifier, 300);
  EXPECT_EQ(form.Geometry().ScrollPos, 940);
  Wheel(form, -60, Qt::NoModifier, 300);
  EXPECT_EQ(form.Geometry().ScrollPos, 1000);

  // Ctrl: out, then in; the frame under the pointer stays under it.
  const int32_t under = 1000 + 300;
  Wheel(form, -120, Qt::ControlModifier, 300);
  EXPECT_EQ(form.Model().Zoom(), 2);
  EXPECT_EQ(form.Geometry().PixelToFrame(form.Geometry().ScrollPos + 300), under);
  Wheel(form, 120, Qt::ControlModifier, 300);
  EXPECT_EQ(form.Model().Zoom(), 1);
  EXPECT_EQ(form.Geometry().PixelToFrame(form.Geometry().ScrollPos + 300), under);
  // Nothing moves the cursor or the selection.
  EXPECT_EQ(form.Model().Cursor(), 0);
}

}  // namespace
