// The graph window as a whole: its controls, defaults, show and hide events, resizing, the
// status bar and the keyboard focus with the access keys.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "graph/DisplayModes.h"
#include "graph/GraphForm.h"
#include "platform/FloatText.h"
#include "platform/WindowPlacement.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

TEST(GraphWindow, StartsHiddenWithItsDefaults) {
  TGraphForm form;
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.isWindow());
  EXPECT_EQ(form.windowTitle(), "Graph");
  EXPECT_EQ(WindowBounds(form), (TBounds{191, 108, 1088, 750}));  // the outer frame
  EXPECT_EQ(form.font().family(), "MS Shell Dlg");
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_EQ(form.Model().MaxFrameSize(), 1);
  EXPECT_EQ(form.Model().Fps(), 23.976L);
  EXPECT_EQ(form.Model().Zoom(), 1);
  EXPECT_EQ(form.DisplayMode(), DisplayFrameSize);
  EXPECT_EQ(form.Model().TotalSize(), 0);
  EXPECT_EQ(form.Model().AverageSize(), 0);
  EXPECT_EQ(form.Model().Threshold(), 0);
  EXPECT_EQ(form.Model().Cursor(), 0);
  EXPECT_EQ(form.Model().SelStart(), 0);
  EXPECT_EQ(form.Model().SelEnd(), 0);
  EXPECT_FALSE(form.Selecting());
  EXPECT_EQ(form.Model().FrameCount(), 0);
  EXPECT_EQ(form.Colors().Background, clWhite);
  EXPECT_EQ(form.Colors().Filtered, clTeal);
  ASSERT_NE(form.Surface(), nullptr);
  EXPECT_EQ(form.Surface()->objectName(), "FPaintBox");
  EXPECT_EQ(form.Surface()->parentWidget(), Control(form, "GraphPanel"));
  EXPECT_EQ(form.Surface()->focusPolicy(), Qt::TabFocus);
  EXPECT_TRUE(form.Surface()->OnPaint);
  EXPECT_FALSE(form.Surface()->OnKeyUp);
  EXPECT_FALSE(form.Surface()->OnKeyPress);
}

TEST(GraphWindow, ToolBarHoldsItsItemsInOrder) {
  TGraphForm form;
  auto* layout = Control(form, "ToolBar")->layout();
  ASSERT_NE(layout, nullptr);
  // Each entry pairs the object name expected at that place in the layout with its text. A
  // separator has no text, hence the nullptr, which is never compared because separators fall
  // through to the width check at the end of the loop.
  const std::pair<const char*, const char*> items[] = {
      {"ZoomInButton", "Zoom In"},
      {"ZoomOutButton", "Zoom Out"},
      {"ToolbarSeparator1", nullptr},
      {"GotoLabel", "&Go to:"},
      {"GotoEdit", ""},
      {"GoButton", "Go"},
      {"ToolbarSeparator2", nullptr},
      {"OptionsButton", "&Options"},
      {"ToolbarSeparator3", nullptr},
      {"FrameSizeModeButton", "Frame &size"},
      {"BitrateModeButton", "&Bitrate"},
  };
  for (int i = 0; i < static_cast<int>(std::size(items)); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    ASSERT_NE(w, nullptr) << i;
    EXPECT_EQ(w->objectName(), items[i].first);
    if (auto* button = qobject_cast<QToolButton*>(w)) {
      EXPECT_EQ(button->text(), items[i].second);
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
      // Without a focus policy a click on a tool button leaves the keyboard focus where it was.
      EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), items[i].second);
      // The buddy is what makes the access key work: the ampersand in "&Go to:" sends Alt+G to the
      // edit field.
      EXPECT_EQ(label->buddy(), Control(form, "GotoEdit"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(edit->text(), items[i].second);
      EXPECT_EQ(edit->maximumSize(), QSize(53, 21));
    } else {
      EXPECT_EQ(w->maximumWidth(), 8) << items[i].first;
    }
  }
  auto* frameSize = Control<QToolButton>(form, "FrameSizeModeButton");
  auto* bitrate = Control<QToolButton>(form, "BitrateModeButton");
  EXPECT_TRUE(frameSize->isChecked());
  EXPECT_FALSE(bitrate->isChecked());
  // This has to be checked before the groups are compared, because two buttons without a group
  // would both give nullptr and count as equal.
  ASSERT_NE(frameSize->group(), nullptr);
  EXPECT_EQ(frameSize->group(), bitrate->group());
  EXPECT_TRUE(frameSize->group()->exclusive());
}

TEST(GraphWindow, ShowAndCloseFireTheEventsAndClosingOnlyHides) {
  TGraphForm form;
  std::vector<std::string> events;
  QObject::connect(&form, &TGraphForm::Shown, [&](QObject* sender) {
    EXPECT_EQ(sender, &form);
    events.push_back("show");
  });
  QObject::connect(&form, &TGraphForm::Hidden, [&](QObject* sender) {
    EXPECT_EQ(sender, &form);
    events.push_back("hide");
  });
  form.show();
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(events, (std::vector<std::string>{"show", "hide"}));
  form.show();
  EXPECT_TRUE(form.isVisible());
}

TEST(GraphWindow, ResizingRedrawsTheStripAtTheNewHeightAndRepaintsThePlot) {
  TGraphForm form;
  SetPlotSize(form, 700, 679);
  SetFrames(form, {{60000, 60000}});
  EXPECT_EQ(form.AxisPicture().size(), QSize(50, 679));
  Picture(form);
  const int paints = form.Surface()->PaintCount();
  SetPlotSize(form, 700, 400);
  EXPECT_EQ(form.AxisPicture().size(), QSize(50, 400));
  EXPECT_EQ(Px(form.AxisPicture(), 48, 350), Rgb(clBlack));  // the tick of label 0 on the new baseline
  Picture(form);
  EXPECT_GT(form.Surface()->PaintCount(), paints);
  EXPECT_EQ(form.Surface()->ClientHeight(), 400);
}

TEST(GraphStatusBar, ShowsSampleTextsUntilTheFirstUpdate) {
  TGraphForm form;
  const char* const samples[] = {"888888", "B", "31", "8888", "8888", "8888", "1920000", "1920000", ""};
  // There are eight widths for nine panels. The last panel has no sample text, no right alignment
  // and no least width, so the i < 8 checks below also keep the loop from reading past this array.
  const int widths[] = {50, 15, 20, 35, 35, 35, 50, 50};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(form.StatusPanelText(i), samples[i]) << i;
    auto* panel = Control<QLabel>(form, ("StatusPanel" + std::to_string(i)).c_str());
    EXPECT_EQ(bool(panel->alignment() & Qt::AlignRight), i < 8) << i;
    if (i < 8) {
      EXPECT_GE(panel->width(), widths[i]) << i;
    }
  }
}

// The columns of ink a panel shows, from the first to the last, within its contents.
std::pair<int, int> InkColumns(QLabel& Panel) {
  // The result is two margins, not two positions: the blank columns left of the first ink and
  // those right of the last. With contents from 0 to 49 and ink from 10 to 47 it is {10, 2}. A
  // panel without ink leaves both marks at -1, so the first margin comes out negative and fails
  // the callers' "greater than 0" checks.
  const QImage image = Panel.grab().toImage();
  const QRect inside = Panel.contentsRect();
  // The top left pixel stands for the background, so the measurement holds only while no text
  // reaches that corner.
  const QRgb background = image.pixel(inside.left(), inside.top());
  int first = -1, last = -1;
  for (int x = inside.left(); x <= inside.right(); ++x)
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      if (image.pixel(x, y) != background) {
        if (first < 0) first = x;
        last = x;
      }
  return {first - inside.left(), inside.right() - last};
}

// Every number a panel can show is shown whole in the font in use: the same text one digit
// shorter leaves ink further right, so a cut-off first digit would show as equal starts.
TEST(GraphStatusBar, PanelsShowTheirWidestNumbersWhole) {
  TGraphForm form;
  form.show();
  // The lowest int is written as a subtraction because 2147483648 does not fit an int. It gives
  // the longest text of the three, eleven characters with its minus sign against ten for the
  // highest value.
  SetFrames(form, {{1920000, 0}, {2147483647, 0}, {-2147483647 - 1, 0}});
  for (int frame = 0; frame < 3; ++frame) {
    form.ShowFrameInfo(frame);
    auto* panel = Control<QLabel>(form, "StatusPanel6");
    const auto [left, right] = InkColumns(*panel);
    EXPECT_GT(left, 0) << panel->text().toStdString();
    EXPECT_GE(right, 0) << panel->text().toStdString();
    const QString text = panel->text();
    // The text is right-aligned, so dropping its first character moves the start of the ink to the
    // right. For the lowest value that character is the minus sign. The full text is put back
    // before the next frame.
    panel->setText(text.mid(1));
    EXPECT_GT(InkColumns(*panel).first, left) << text.toStdString();
    panel->setText(text);
  }
  // The sample texts of every panel show whole as well.
  TGraphForm fresh;
  fresh.show();
  // Panel 8 is left out because its sample text is empty and it would have no ink to measure.
  for (int i = 0; i < 8; ++i) {
    auto* panel = Control<QLabel>(fresh, ("StatusPanel" + std::to_string(i)).c_str());
    EXPECT_GT(InkColumns(*panel).first, 0) << i;
  }
}

// The box around the dark ink of a panel's digits (not its grey frame), in the picture's pixels.
QRect InkBox(const QImage& Image) {
  QRect box;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (qGray(Image.pixel(x, y)) < 96) box |= QRect(x, y, 1, 1);
  return box;
}

// At a device pixel ratio of 2 the digits are drawn at 2, not drawn at 1 and doubled: 2 x 2
// blocks of their ink are not all one colour (doubled pictures have none such), and the ink
// stands where twice the ink at 1 stands.
TEST(GraphStatusBar, DigitsAreDrawnAtTheDevicePixelRatio) {
  TGraphForm form;
  form.show();
  SetFrames(form, {{1920368, 0}});
  form.ShowFrameInfo(0);
  auto* panel = Control<QLabel>(form, "StatusPanel6");
  ASSERT_EQ(panel->text(), "1920368");
  QImage single(panel->size(), QImage::Format_RGB32);
  panel->render(&single);
  QImage twice(panel->size() * 2, QImage::Format_RGB32);
  twice.setDevicePixelRatio(2);
  panel->render(&twice);
  const QRect ink1 = InkBox(single), ink2 = InkBox(twice);
  ASSERT_FALSE(ink1.isEmpty());
  int mixedBlocks = 0;
  for (int y = ink2.top() & ~1; y + 1 <= ink2.bottom(); y += 2)
    for (int x = ink2.left() & ~1; x + 1 <= ink2.right(); x += 2) {
      const QRgb p = twice.pixel(x, y);
      mixedBlocks +=
          twice.pixel(x + 1, y) != p || twice.pixel(x, y + 1) != p || twice.pixel(x + 1, y + 1) != p;
    }
  EXPECT_GT(mixedBlocks, 10);
  EXPECT_NEAR(ink2.left(), 2 * ink1.left(), 2);
  EXPECT_NEAR(ink2.right(), 2 * ink1.right() + 1, 2);
  EXPECT_NEAR(ink2.top(), 2 * ink1.top(), 3);
  EXPECT_NEAR(ink2.bottom(), 2 * ink1.bottom() + 1, 3);
  // Back at 1 the cached pictures are drawn again at 1: the same pixels as the first paint.
  QImage again(panel->size(), QImage::Format_RGB32);
  panel->render(&again);
  EXPECT_EQ(again, single);
}

TEST(GraphStatusBar, ShowsEveryColumnOfTheFrameAndKeepsThemOutsideTheFile) {
  TGraphForm form;
  std::vector<TFrameInfo> records = FrameRecords({{1000, 900}, {1200, 1100}, {1001, 1000}});
  // The lower case letter is expected back as "B", while '#', which has no upper case, must appear
  // as it is.
  records[1].FrameType = 'b';
  records[2].FrameType = '#';
  SetRecords(form, records);
  form.ShowFrameInfo(1);
  const char* const frame1[] = {"1", "B", "3", "1", "101", "201", "1200", "7"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(form.StatusPanelText(i), frame1[i]) << i;
  form.ShowFrameInfo(2);
  EXPECT_EQ(form.StatusPanelText(1), "#");
  form.ShowFrameInfo(1);
  // The end of a drag at FrameCount, or any frame outside: only the number changes.
  for (int outside : {3, -1}) {
    form.ShowFrameInfo(outside);
    EXPECT_EQ(form.StatusPanelText(0), QString::number(outside));
    for (int i = 1; i < 8; ++i) EXPECT_EQ(form.StatusPanelText(i), frame1[i]) << i;
  }
}

TEST(GraphStatusBar, AverageBitrateUsesTheWholeByteMeanAndTheUsersSeparator) {
  TGraphForm form;
  form.Model().SetFps(25);
  // The sizes add up to 3001, so the mean is 1000.33 bytes and its whole part 1000. At 25 frames
  // per second that gives 1000 * 8 * 25 / 1000 = 200.00 kbps, where the unrounded mean would give
  // 200.07. At 23.976 it gives 191.808, shown as 191,81.
  SetFrames(form, {{1000, 0}, {1000, 0}, {1001, 0}});
  form.UpdateAverageBitrateText();
  EXPECT_EQ(form.StatusPanelText(8), "Average bitrate: 200.00 kbps");
  // The separator is shared by the whole program, so it is kept here and put back below. A failed
  // EXPECT does not end the test, so the line that restores it is still reached.
  const QChar separator = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = QLatin1Char(',');
  form.Model().SetFps(23.976L);
  form.UpdateAverageBitrateText();
  EXPECT_EQ(form.StatusPanelText(8), "Average bitrate: 191,81 kbps");
  FormatSettings().DecimalSeparator = separator;
  // Switching the mode does not rewrite it; a file without frames empties it.
  Control<QToolButton>(form, "BitrateModeButton")->click();
  EXPECT_EQ(form.StatusPanelText(8), "Average bitrate: 191,81 kbps");
  SetFrames(form, {});
  form.UpdateAverageBitrateText();
  EXPECT_EQ(form.StatusPanelText(8), "");
}

}  // namespace
