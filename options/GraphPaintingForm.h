#pragma once
// The second page of the graph options: the painting options and the frame-class colours, and
// the decoder buffer for files whose log states no cap; opened by the options dialog's Painting
// button and editing that dialog's colour set.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class TColorBox;
class TGraphColors;

// The fields of Colors (GraphColorsFields) that have their control on Page: shown in them, or
// taken from them. Fields whose control is elsewhere are left alone.
void ShowGraphColors(QWidget& Page, const TGraphColors& Colors);
void TakeGraphColors(const QWidget& Page, TGraphColors& Colors);

class TGraphPaintingForm : public QDialog {
  Q_OBJECT
public:
  explicit TGraphPaintingForm(QWidget* Owner);

  // Shows Colors' options, runs the page and stores the edited options in Colors on OK only.
  bool Execute(TGraphColors& Colors);
  // The cap the shown file's log states ("R:B:F0"), which is used in place of the buffer
  // fields; empty where it states none.
  void ShowLogVbv(const QString& Text);
  // True when the buffer fields are empty or valid together; otherwise shows why and returns
  // false, and OK leaves the page open.
  bool ValidateInput();

  QCheckBox* ClassColorsCheck = nullptr;
  TColorBox* IFrameColorBox = nullptr;
  TColorBox* PFrameColorBox = nullptr;
  TColorBox* BFrameColorBox = nullptr;
  TColorBox* OtherFrameColorBox = nullptr;
  QCheckBox* QuantLaneCheck = nullptr;
  QCheckBox* QuantLaneAqCheck = nullptr;
  QCheckBox* BitrateLineCheck = nullptr;
  QCheckBox* IntervalBarsCheck = nullptr;
  QLineEdit* VbvMaxRateEdit = nullptr;
  QLineEdit* VbvBufferSizeEdit = nullptr;
  QLineEdit* VbvInitialFillEdit = nullptr;
  QLabel* VbvNote = nullptr;
};
