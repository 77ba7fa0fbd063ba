// File > Properties: the settings an x264 or x265 log states, named, beside the file's format
// and frames; a file without an options line says it states none.

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <map>

#include "tests/app/MainWindowFixture.h"
#include "ui_BrevantisForm.h"

namespace {

// The rows of the Properties dialog, shown by the next trigger of the command.
std::map<QString, QString> ShownProperties(Ui::BrevantisForm& Ui, QString* Options = nullptr,
                                           bool* Note = nullptr) {
  // The answer below fills this map by reference. That works because the trigger runs the answer
  // before this function returns; left unused in the queue, it would hold dangling references.
  std::map<QString, QString> rows;
  Scripted().ModalAnswers.push_back([&](QDialog* dialog) {
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("SettingsTable"));
    // Without a table the map stays empty, and the caller's at() then throws, which fails the
    // test.
    for (int r = 0; table && r < table->rowCount(); ++r)
      rows[table->item(r, 0)->text()] = table->item(r, 1)->text();
    // The caller's string is left as it was when the dialog has no such text box.
    if (auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("OptionsText")); text && Options)
      *Options = text->toPlainText();
    // The label's presence is the answer; its wording is not looked at.
    if (Note) *Note = dialog->findChild<QLabel*>(QStringLiteral("NoSettingsLabel")) != nullptr;
    return static_cast<int>(QDialog::Rejected);
  });
  Ui.FilePropertiesCommand->trigger();
  return rows;
}

// One window shows three files in turn, so each load must replace the properties of the file
// before it.
TEST_F(MainWindowTest, PropertiesNameTheSettingsOfTheEncode) {
  Start({FixturePath(QStringLiteral("vbv_x264-0.log"))});
  QString options;
  const std::map<QString, QString> x264 = ShownProperties(Ui(), &options);
  EXPECT_EQ(x264.at(QStringLiteral("Format")), QStringLiteral("x264"));
  EXPECT_EQ(x264.at(QStringLiteral("Frames")), QStringLiteral("100"));
  EXPECT_EQ(x264.at(QStringLiteral("Rate control")), QStringLiteral("abr, 300 kbps"));
  EXPECT_EQ(x264.at(QStringLiteral("VBV maximum rate")), QStringLiteral("400 kbps"));
  EXPECT_EQ(x264.at(QStringLiteral("VBV buffer")), QStringLiteral("800 kbits"));
  EXPECT_EQ(x264.at(QStringLiteral("Resolution")), QStringLiteral("320x240"));
  EXPECT_EQ(x264.at(QStringLiteral("Frame rate")), QStringLiteral("25 fps"));
  EXPECT_EQ(x264.at(QStringLiteral("Macroblock tree")), QStringLiteral("on"));
  // Only the presence of the row is checked here, not its value.
  EXPECT_TRUE(x264.count(QStringLiteral("B-frames")));
  // The raw options line stays available beside the named rows: vbv_bufsize=800 is the source of
  // "800 kbits" above.
  EXPECT_TRUE(options.contains(QStringLiteral("vbv_bufsize=800")));

  Form->LoadStatsFile(FixturePath(QStringLiteral("vbv_x265.log")));
  const std::map<QString, QString> x265 = ShownProperties(Ui());
  EXPECT_EQ(x265.at(QStringLiteral("CU tree")), QStringLiteral("on"));
  EXPECT_EQ(x265.at(QStringLiteral("Frame threads")), QStringLiteral("1"));
  EXPECT_EQ(x265.at(QStringLiteral("B-pyramid")), QStringLiteral("on"));

  Form->LoadStatsFile(FixturePath(QStringLiteral("small.pass")));
  // Starts as false, so the check below passes only if the answer ran and found the label.
  bool note = false;
  const std::map<QString, QString> xvid = ShownProperties(Ui(), nullptr, &note);
  EXPECT_EQ(xvid.at(QStringLiteral("Format")), QStringLiteral("XviD"));
  // The exact count shows that no setting rows are left over from the x265 log.
  EXPECT_EQ(xvid.size(), 3u);
  EXPECT_TRUE(note);
}

}  // namespace
