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
  label->setBuddy(box);
  Layout->addRow(label, box);
  return box;
}

}  // namespace

void ShowGraphColors(QWidget& Page, const TGraphColors& Colors) {
  for (const TGraphColorsField& f : GraphColorsFields()) {
    const QString name = QString::fromLatin1(f.Control);
    if (f.Color)
      if (auto* box = Page.findChild<TColorBox*>(name)) box->SetSelected(Colors.*f.ColorMember);
    if (f.Switch)
      if (auto* check = Page.findChild<QCheckBox*>(name)) check->setChecked(Colors.*f.SwitchMember);
  }
}

void TakeGraphColors(const QWidget& Page, TGraphColors& Colors) {
  for (const TGraphColorsField& f : GraphColorsFields()) {
    const QString name = QString::fromLatin1(f.Control);
    if (f.Color)
      if (const auto* box = Page.findChild<TColorBox*>(name)) Colors.*f.ColorMember = box->Selected();
    if (f.Switch)
      if (const auto* check = Page.findChild<QCheckBox*>(name)) Colors.*f.SwitchMember = check->isChecked();
  }
}

TGraphPaintingForm::TGraphPaintingForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("GraphPaintingForm"));
  setWindowTitle(QStringLiteral("Graph Painting"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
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
  BitrateLineCheck =
      AddCheck(this, layout, QStringLiteral("Bitrate of the &surrounding second"), "BitrateLineCheck");
  IntervalBarsCheck =
      AddCheck(this, layout, QStringLiteral("&Keyframe intervals as flat bars"), "IntervalBarsCheck");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setFixedSize(sizeHint());
}

bool TGraphPaintingForm::Execute(TGraphColors& Colors) {
  ShowGraphColors(*this, Colors);
  if (Dialogs().ShowModal(this) != QDialog::Accepted) return false;
  TakeGraphColors(*this, Colors);
  return true;
}
