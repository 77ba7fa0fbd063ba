/*
 * Builds the painting page of the graph options and moves values between a TGraphColors and the
 * controls of a page. ShowGraphColors and TakeGraphColors walk the GraphColorsFields table and
 * look up each control by its object name, so one pair of functions serves both this page and the
 * options dialog. Execute loads the controls, runs the page modally and reads them back after OK.
 * OK closes the page only once ValidateInput has passed, and the later reading of the number
 * fields relies on that.
 */
#include "options/GraphPaintingForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/Exceptions.h"
#include "options/GraphColors.h"
#include "platform/Application.h"
#include "platform/ColorBox.h"
#include "platform/Dialogs.h"
#include "platform/FloatText.h"

namespace {

// The object name is the key ShowGraphColors and TakeGraphColors search by, so Name must equal the
// Control entry of the field in GraphColorsFields. With another name the box still appears, but it
// is neither loaded nor stored.
QCheckBox* AddCheck(QWidget* Parent, QVBoxLayout* Layout, const QString& Text, const char* Name) {
  auto* check = new QCheckBox(Text, Parent);
  check->setObjectName(QString::fromLatin1(Name));
  Layout->addWidget(check);
  return check;
}

TColorBox* AddColor(QWidget* Parent, QFormLayout* Layout, const QString& Text, const char* Name) {
  auto* box = new TColorBox(Parent);
  box->setObjectName(QString::fromLatin1(Name));
  auto* label = new QLabel(Text, Parent);
  // The buddy makes the ampersand in the label's text a shortcut that moves the focus to the box;
  // without one the label would show the ampersand itself.
  label->setBuddy(box);
  Layout->addRow(label, box);
  return box;
}

QLineEdit* AddNumber(QWidget* Parent, QFormLayout* Layout, const QString& Text, const char* Name,
                     const QString& Tip) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  edit->setToolTip(Tip);
  auto* label = new QLabel(Text, Parent);
  label->setBuddy(edit);
  Layout->addRow(label, edit);
  return edit;
}

// A buffer figure as typed: empty for 0, else a finite number of at least 0.
Extended BufferFigure(const QLineEdit& Edit, const char* What) {
  // Trimmed first, so a field holding only spaces counts as empty and gives 0.
  const QString text = Edit.text().trimmed();
  if (text.isEmpty()) return 0;
  const std::optional<Extended> value = TryStrToFloat(text);
  // The finiteness test also stops NaN, which the comparison with 0 would let through, since every
  // ordered comparison with NaN is false.
  if (!value || !std::isfinite(*value) || *value < 0)
    throw EConvertError("'" + ValueExcerpt(text.toStdString()) + "' is not a valid " + What +
                        ": give a number of at least 0, or leave it empty");
  return *value;
}

const char* const NoteWithoutCap =
    "Used where the file's log states no rate cap. The view is off while the rate or the size is "
    "empty; an empty initial fill is 90 % of the size.";

}  // namespace

void ShowGraphColors(QWidget& Page, const TGraphColors& Colors) {
  for (const TGraphColorsField& f : GraphColorsFields()) {
    const QString name = QString::fromLatin1(f.Control);
    // findChild matches type and name together and searches nested children too, so the edits
    // inside the buffer's group box are found from the page. A null result means the control
    // belongs to another page, and the field is skipped.
    if (f.Color)
      if (auto* box = Page.findChild<TColorBox*>(name)) box->SetSelected(Colors.*f.ColorMember);
    if (f.Switch)
      if (auto* check = Page.findChild<QCheckBox*>(name)) check->setChecked(Colors.*f.SwitchMember);
    // A figure of 0 is shown as an empty field, and BufferFigure turns an empty field back into 0,
    // so an unset figure survives showing and taking unchanged.
    if (f.Number)
      if (auto* edit = Page.findChild<QLineEdit*>(name))
        edit->setText(Colors.*f.NumberMember == 0 ? QString() : FloatToStr(Colors.*f.NumberMember));
  }
}

void TakeGraphColors(const QWidget& Page, TGraphColors& Colors) {
  for (const TGraphColorsField& f : GraphColorsFields()) {
    const QString name = QString::fromLatin1(f.Control);
    if (f.Color)
      if (const auto* box = Page.findChild<TColorBox*>(name)) Colors.*f.ColorMember = box->Selected();
    if (f.Switch)
      if (const auto* check = Page.findChild<QCheckBox*>(name)) Colors.*f.SwitchMember = check->isChecked();
    // BufferFigure throws on text it refuses, and by then the fields earlier in the table are
    // already stored in Colors. The number fields therefore have to be validated before this is
    // called.
    if (f.Number)
      if (const auto* edit = Page.findChild<QLineEdit*>(name))
        Colors.*f.NumberMember = BufferFigure(*edit, "number");
  }
}

TGraphPaintingForm::TGraphPaintingForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("GraphPaintingForm"));
  setWindowTitle(QStringLiteral("Graph Painting"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Widgets are parented to the page or to the group box, and the nested layouts pass to the
  // layout they are added to, so Qt deletes them all with the page and the member pointers own
  // nothing.
  auto* layout = new QVBoxLayout(this);
  ClassColorsCheck =
      AddCheck(this, layout, QStringLiteral("&Bars in the colour of their frame type"), "ClassColorsCheck");
  auto* colors = new QFormLayout;
  colors->setContentsMargins(20, 0, 0, 0);
  IFrameColorBox = AddColor(this, colors, QStringLiteral("&I-frames:"), "IFrameColorBox");
  PFrameColorBox = AddColor(this, colors, QStringLiteral("&P-frames:"), "PFrameColorBox");
  BFrameColorBox = AddColor(this, colors, QStringLiteral("B-&frames:"), "BFrameColorBox");
  OtherFrameColorBox = AddColor(this, colors, QStringLiteral("&Other frames:"), "OtherFrameColorBox");
  layout->addLayout(colors);
  QuantLaneCheck =
      AddCheck(this, layout, QStringLiteral("&Quantizer and block mix under the plot"), "QuantLaneCheck");
  // A second line of the lane, so indented under it and usable only with it.
  auto* aq = new QVBoxLayout;
  aq->setContentsMargins(20, 0, 0, 0);
  QuantLaneAqCheck =
      AddCheck(this, aq, QStringLiteral("With the log's &adaptive quantizer (aq) as a second line"),
               "QuantLaneAqCheck");
  layout->addLayout(aq);
  // The quantizer box starts unchecked and toggled fires only on a change, so the starting state
  // is set by hand. When ShowGraphColors checks that box, the signal enables this one. Disabling
  // keeps the check mark, so TakeGraphColors still stores the choice.
  QuantLaneAqCheck->setEnabled(false);
  connect(QuantLaneCheck, &QCheckBox::toggled, QuantLaneAqCheck, &QWidget::setEnabled);
  BitrateLineCheck =
      AddCheck(this, layout, QStringLiteral("Bitrate of the &surrounding second"), "BitrateLineCheck");
  IntervalBarsCheck =
      AddCheck(this, layout, QStringLiteral("&Keyframe intervals as flat bars"), "IntervalBarsCheck");
  auto* buffer = new QGroupBox(QStringLiteral("Decoder buffer (VBV)"), this);
  auto* bufferLayout = new QVBoxLayout(buffer);
  auto* figures = new QFormLayout;
  VbvMaxRateEdit = AddNumber(buffer, figures, QStringLiteral("&Maximum rate (kbps):"), "VbvMaxRateEdit",
                             QStringLiteral("The rate that fills the buffer (vbv-maxrate)"));
  VbvBufferSizeEdit = AddNumber(buffer, figures, QStringLiteral("Buffer si&ze (kbits):"), "VbvBufferSizeEdit",
                                QStringLiteral("The size of the buffer (vbv-bufsize)"));
  VbvInitialFillEdit =
      AddNumber(buffer, figures, QStringLiteral("I&nitial fill (kbits):"), "VbvInitialFillEdit",
                QStringLiteral("The buffer's fill before the first frame; empty for 90 % of the size"));
  bufferLayout->addLayout(figures);
  VbvNote = new QLabel(QString::fromLatin1(NoteWithoutCap), buffer);
  VbvNote->setObjectName(QStringLiteral("VbvNote"));
  VbvNote->setWordWrap(true);
  bufferLayout->addWidget(VbvNote);
  layout->addWidget(buffer);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, Guarded([this] {
            if (ValidateInput()) accept();
          }));
  // Cancel skips ValidateInput, so a wrong figure cannot keep the user on the page.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The note wraps within the width of the rest rather than widening the page, whose size
  // follows its contents and is not the user's to change.
  VbvNote->setFixedWidth(std::max(figures->sizeHint().width(), ClassColorsCheck->sizeHint().width()));
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Only the note changes; the three fields stay editable either way. The note's width is fixed, so
// a longer text makes it taller, not wider.
void TGraphPaintingForm::ShowLogVbv(const QString& Text) {
  const bool log = !Text.isEmpty();
  VbvNote->setText(
      log ? QStringLiteral("This file's log states its own cap, %1 (kbps:kbits:kbits), which is used "
                           "in place of these; they are kept for files without one.")
                .arg(Text)
          : QString::fromLatin1(NoteWithoutCap));
}

// Works in two stages: each field is read by itself, then the three figures are checked against
// each other. Only the first failure found is shown.
bool TGraphPaintingForm::ValidateInput() {
  QLineEdit* const edits[] = {VbvMaxRateEdit, VbvBufferSizeEdit, VbvInitialFillEdit};
  const char* const names[] = {"maximum rate", "buffer size", "initial fill"};
  Extended figures[3] = {0, 0, 0};
  QString failure;
  QLineEdit* wrong = nullptr;
  // Ends at the first unreadable field; the figures from there on keep their 0.
  for (int i = 0; i < 3 && !wrong; ++i) try {
      figures[i] = BufferFigure(*edits[i], names[i]);
    } catch (const EConvertError& e) {
      failure = QString::fromUtf8(e.what());
      wrong = edits[i];
    }
  const Extended rate = figures[0], size = figures[1], initial = figures[2];
  const auto refuse = [&](QLineEdit* Edit, const QString& Text) {
    // Keeps the first failure. With a rate of 768 and a size of "abc" the figures are 768, 0 and
    // 0, so the pair check below would also object; the message about "abc" has to win.
    if (wrong) return;
    wrong = Edit;
    failure = Text;
  };
  // The focus goes to the empty one of the two: a rate of 5000 without a size points at the size
  // field.
  if ((rate > 0) != (size > 0))
    refuse(rate > 0 ? VbvBufferSizeEdit : VbvMaxRateEdit,
           QStringLiteral("Give both the maximum rate and the buffer size, or leave both empty"));
  // Takes effect only when the rate is empty too, such as 0, 0 and 300, because a rate without a
  // size has been refused just above.
  if (initial > 0 && !(size > 0))
    refuse(VbvBufferSizeEdit, QStringLiteral("An initial fill needs a buffer size"));
  // An initial fill equal to the size passes: with a size of 1000, 1000 is accepted and 1200 is
  // refused. For a size of 0 the check above has already set the message.
  if (initial > size)
    refuse(
        VbvInitialFillEdit,
        QStringLiteral("The initial fill must not exceed the buffer size of %1 kbits").arg(FloatToStr(size)));
  if (!wrong) return true;
  Dialogs().MessageBox(this, failure, Application().Title, MB_OK | MB_ICONERROR);
  // The field to mend has the focus, its text selected.
  wrong->setFocus();
  wrong->selectAll();
  return false;
}

bool TGraphPaintingForm::Execute(TGraphColors& Colors) {
  ShowGraphColors(*this, Colors);
  if (Dialogs().ShowModal(this) != QDialog::Accepted) return false;
  TakeGraphColors(*this, Colors);
  return true;
}
