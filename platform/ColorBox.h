#pragma once
// A colour box: a drop-down list of the named standard, extended and system colours with
// swatches, plus one custom entry. Any colour set into it comes back unchanged: a colour without
// an entry of its own goes into the custom entry.

#include <QComboBox>

#include "platform/Colors.h"

class TColorBox : public QComboBox {
  Q_OBJECT
public:
  explicit TColorBox(QWidget* parent = nullptr);

  // The colour of the selected entry.
  TColor Selected() const;
  // Selects the first entry of that colour; any other colour becomes the custom colour.
  void SetSelected(TColor color);
  TColor CustomColor() const;

  static constexpr int CustomIndex = 0;
  static constexpr int ItemHeight = 16;

  void showPopup() override;
  void hidePopup() override;

private:
  void SetCustomColor(TColor color);
  void ItemChosen(int index);
  // Opens the colour dialog for the custom entry; true when a colour was picked.
  bool PickCustomColor();

  bool FPopupChoice = false;
  int FIndexBeforePopup = -1;
};
