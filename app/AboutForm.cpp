/*
 * Fills the dialog's two text areas once, in the constructor, and places the box each time it is
 * shown. The revision text takes its file kinds from the same table that decides what the program
 * opens, so the two agree.
 */
#include "app/AboutForm.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/Application.h"
#include "stats/FileKinds.h"
#include "ui_AboutForm.h"

namespace {

QString FromStd(const std::string& Text) { return QString::fromStdString(Text); }

}  // namespace

TAboutForm::TAboutForm(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FUi(std::make_unique<Ui::AboutForm>()) {
  FUi->setupUi(this);
  setFixedSize(458, 261);

  QTextEdit* about = FUi->AboutMemo;
  QFont font = about->font();
  font.setPixelSize(13);
  about->setFont(font);
  QPalette palette = about->palette();
  // Base is the colour behind editable text; taking the button colour makes the memo blend into
  // the dialog.
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  about->setPalette(palette);
  about->setPlainText(QStringLiteral("Brevantis\nVersion " BREVANTIS_VERSION
                                     "\nA viewer for the first-pass statistics of two-pass encodes.\n"
                                     "It only reads the files it opens and never writes to them."));
  // Centring has to follow setPlainText, which replaces the whole document; merging changes the
  // alignment and keeps other block properties.
  QTextCursor all(about->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);

  // What the program opens comes from the table of file kinds.
  FUi->Memo1->setPlainText(
      QStringLiteral("0.1.0\n- Opens ") + FromStd(KindNames(TFileRole::Statistics)) +
      QStringLiteral(
          ".\n- The raw statistics file in the main window, kept in step with the graph's selection.\n"
          "- The graph of frame sizes and their smoothed curve, with zoom, cursor and selection.\n"
          "- The video window, playing ") +
      FromStd(KindNames(TFileRole::Video)) +
      QStringLiteral(" frame-exact in step with the graph.\n"
                     "- Recent files, the listing's font and the windows' placement kept between runs."));

  connect(FUi->OkButton, &QPushButton::clicked, this, [this] { Guard([this] { accept(); }); });
}

// Defined here because unique_ptr needs the complete Ui::AboutForm to delete it, and the header
// only declares that class.
TAboutForm::~TAboutForm() = default;

// With the fixed 458 by 261 size, rect().center() is (228, 130), so an owner centred at (600, 400)
// puts the box at (372, 270).
void TAboutForm::showEvent(QShowEvent* Event) {
  // Centred over the window that owns the box.
  if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  QDialog::showEvent(Event);
}
