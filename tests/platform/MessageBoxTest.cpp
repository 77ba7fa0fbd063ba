// The real message box opens centred on the window it belongs to: the one given, else the
// window in use (the default error handler gives none).

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <optional>

#include "platform/Dialogs.h"

namespace {

class MessageBoxTest : public testing::TestWithParam<bool> {
protected:
  void SetUp() override { FScripted = SetDialogService(nullptr); }
  void TearDown() override { SetDialogService(std::move(FScripted)); }
  std::unique_ptr<TDialogService> FScripted;
};

TEST_P(MessageBoxTest, OpensCentredOnItsWindow) {
  const bool ownerGiven = GetParam();
  QWidget window;
  window.move(100, 80);  // far from the screen's centre
  window.resize(500, 300);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::optional<QPoint> offset;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    const QPoint centre = window.frameGeometry().center();
    // Placed once it has sized itself; the box is then centred, give or take a pixel of rounding.
    if (QTest::qWaitFor([&] { return (box->frameGeometry().center() - centre).manhattanLength() <= 1; }, 5000))
      offset = box->frameGeometry().center() - centre;
    box->accept();
  });
  Dialogs().MessageBox(ownerGiven ? &window : nullptr, QStringLiteral("Not a number"), QStringLiteral("Brevantis"),
                       MB_OK | MB_ICONERROR);
  ASSERT_TRUE(offset.has_value()) << "the box was not centred on its window";
  EXPECT_LE(offset->manhattanLength(), 1);
}

INSTANTIATE_TEST_SUITE_P(Owner, MessageBoxTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Given" : "TheActiveWindow");
                         });

}  // namespace
