// A value of any length in a statistics file: the error box shows a message of a few lines
// that quotes the value's first 40 characters, and the frames before it stay loaded.

#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

TEST_F(MainWindowTest, AHundredMillionDigitValueGivesAShortMessage) {
  QByteArray log =
      "in:0 out:0 type:1 q:5 itex:5 ptex:0 mv:0 misc:2 icount:3 skipcount:1 hbits:5;\n"
      "in:1 out:1 type:2 q:5 itex:";
  log += QByteArray(100000000, '7');
  log += " ptex:0 mv:0 misc:2 icount:3 skipcount:1 hbits:5;\n";
  const QString name = Put(QStringLiteral("long.log"), log);
  log.clear();
  Start({name});
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  const QString text = Scripted().Messages[0].Text;
  EXPECT_LT(text.size(), 400) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("the value \"") + QString(40, u'7') +
                            QStringLiteral("\u2026\" of \"itex\"")))
      << text.left(400).toStdString();
  EXPECT_EQ(Form->Graph()->Model().FrameCount(), 1);
}

}  // namespace
