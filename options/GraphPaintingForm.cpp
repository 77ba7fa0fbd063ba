/*
 * Builds a modal dialog entirely in code and uses it to edit eight values of a caller's colour
 * set. The constructor creates the controls and keeps pointers to those that carry a value;
 * Execute fills them from the set, runs the dialog and copies them back if it was accepted.
 * Between those two copies the edits live only in the controls, so the set stays unchanged while
 * the page is open.
 */
#include "options/GraphPaintingForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "options/GraphColors.h"
#include "platform/ColorBox.h"
#include "platform/Dialogs.h"

namespace {

// The check box is a child of Parent, which deletes it; the returned pointer is only borrowed.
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
  // A label cannot take focus itself, so its "&" shortcut works only through this buddy link to
  // the colour box.
  label->setBuddy(box);
  Layout->addRow(label, box);
  return box;
}

}  // namespace

TGraphPaintingForm::TGraphPaintingForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("GraphPaintingForm"));
  setWindowTitle(QStringLiteral("Graph Painting"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  ClassColorsCheck = AddCheck(this, layout, QStringLiteral("&Bars in the colour of their frame type"), "ClassColorsCheck");
  auto* colors = new QFormLayout;
  // The left margin of 20 pixels indents the colour rows beneath the check box above them.
  colors->setContentsMargins(20, 0, 0, 0);
  IFrameColorBox = AddColor(this, colors, QStringLiteral("&I-frames:"), "IFrameColorBox");
  PFrameColorBox = AddColor(this, colors, QStringLiteral("&P-frames:"), "PFrameColorBox");
  // The shortcut is F because the "&Bars" check box already uses B; a new caption needs a letter
  // still free on this page.
  BFrameColorBox = AddColor(this, colors, QStringLiteral("B-&frames:"), "BFrameColorBox");
  OtherFrameColorBox = AddColor(this, colors, QStringLiteral("&Other frames:"), "OtherFrameColorBox");
  layout->addLayout(colors);
  QuantLaneCheck = AddCheck(this, layout, QStringLiteral("&Quantizer and block mix under the plot"), "QuantLaneCheck");
  BitrateLineCheck = AddCheck(this, layout, QStringLiteral("Bitrate of the &surrounding second"), "BitrateLineCheck");
  IntervalBarsCheck = AddCheck(this, layout, QStringLiteral("&Keyframe intervals as flat bars"), "IntervalBarsCheck");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Has to follow the last addWidget, since the size hint covers only the rows present in the
  // layout by then.
  setFixedSize(sizeHint());
}

bool TGraphPaintingForm::Execute(TGraphColors& Colors) {
  ClassColorsCheck->setChecked(Colors.ClassColors);
  IFrameColorBox->SetSelected(Colors.IFrameColor);
  PFrameColorBox->SetSelected(Colors.PFrameColor);
  BFrameColorBox->SetSelected(Colors.BFrameColor);
  OtherFrameColorBox->SetSelected(Colors.OtherFrameColor);
  QuantLaneCheck->setChecked(Colors.QuantLane);
  BitrateLineCheck->setChecked(Colors.BitrateLine);
  IntervalBarsCheck->setChecked(Colors.IntervalBars);
  // Leaving here comes before the first write to Colors, so a cancelled page needs no undo.
  if (Dialogs().ShowModal(this) != QDialog::Accepted) return false;
  Colors.ClassColors = ClassColorsCheck->isChecked();
  Colors.IFrameColor = IFrameColorBox->Selected();
  Colors.PFrameColor = PFrameColorBox->Selected();
  Colors.BFrameColor = BFrameColorBox->Selected();
  Colors.OtherFrameColor = OtherFrameColorBox->Selected();
  Colors.QuantLane = QuantLaneCheck->isChecked();
  Colors.BitrateLine = BitrateLineCheck->isChecked();
  Colors.IntervalBars = IntervalBarsCheck->isChecked();
  return true;
}
