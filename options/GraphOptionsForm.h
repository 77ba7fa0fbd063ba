#pragma once
// The graph options dialog: the eight graph colours, the bitrate threshold in bytes per frame
// or kbps, and the frame rate; its Painting button opens the page of the painting options. Created for one use by the graph window's Options button.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

#include "options/GraphColors.h"
#include "core/Numbers.h"

namespace Ui {
class GraphOptionsForm;
}

class TGraphOptionsForm : public QDialog {
  Q_OBJECT
public:
  // The unit codes are the item indexes of BitrateUnitComboBox.
  static constexpr uint8_t UnitBytes = 0;
  static constexpr uint8_t UnitKbps = 1;

  explicit TGraphOptionsForm(QWidget* Owner);
  ~TGraphOptionsForm() override;

  // Loads the controls, runs the dialog and stores the edited values on OK; true on OK only.
  bool Execute();
  // True when both number texts are valid; otherwise shows the failure and returns false.
  bool ValidateInput();
  // Converts a threshold between the unit codes with the frame rate now typed in the dialog.
  // Raises "incorrect conversion of bitrate units" for any other pair of codes.
  Extended ConvertBitrate(uint8_t FromUnit, uint8_t ToUnit, Extended Value);
  // Rewrites the threshold text in another unit.
  void ChangeBitrateUnit(uint8_t NewUnit);

  void OKButtonClick(QObject* Sender);
  void BitrateUnitComboBoxChange(QObject* Sender);
  // The painting options' page, editing FColors.
  void PaintingButtonClick(QObject* Sender);

  std::unique_ptr<TGraphColors> FColors;
  Extended FFps = 0;
  int32_t FThreshold = 0;
  uint8_t FBitrateUnit = UnitBytes;
  // The rate cap the shown file's log states ("R:B:F0"), which the Painting page says is used
  // in place of its buffer fields; empty where it states none.
  QString FLogVbvText;

  std::unique_ptr<Ui::GraphOptionsForm> FUi;

private:
  // The threshold text in bytes per frame, rounded; raises when it is no number or leaves the
  // 32-bit range.
  int32_t ThresholdInBytes();
};
