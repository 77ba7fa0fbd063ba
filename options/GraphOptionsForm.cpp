#include "options/GraphOptionsForm.h"

#include <QFont>
#include <cmath>

#include "core/Exceptions.h"
#include "options/GraphPaintingForm.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FloatText.h"
#include "ui_GraphOptionsForm.h"

TGraphOptionsForm::TGraphOptionsForm(QWidget* Owner)
    : QDialog(Owner),
      FColors(std::make_unique<TGraphColors>()),
      FUi(std::make_unique<Ui::GraphOptionsForm>()) {
  FUi->setupUi(this);
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(11);
  // The face this font resolves to is wider than the classic dialog face the fixed layout was
  // measured in; narrowed, "Bitrate threshold:", "Filtered data:" and "bytes" fit their places.
  font.setStretch(80);
  setFont(font);
  // A fixed dialog border whose only border icon is the system menu with its close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(465, 199);
  // The rate is typed freely: no completion from the list, and a typed rate is not added to it.
  FUi->FpsComboBox->setCompleter(nullptr);
  // The preset rates are read back with StrToFloat, so they are written with its separator.
  const QChar separator = FormatSettings().DecimalSeparator;
  for (int i = 0; i < FUi->FpsComboBox->count(); ++i)
    FUi->FpsComboBox->setItemText(i, FUi->FpsComboBox->itemText(i).replace(QLatin1Char('.'), separator));
  FUi->FpsComboBox->setCurrentText(FUi->FpsComboBox->currentText().replace(QLatin1Char('.'), separator));

  connect(FUi->OKButton, &QPushButton::clicked, this,
          Guarded([this](bool) { OKButtonClick(FUi->OKButton); }));
  connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->PaintingButton, &QPushButton::clicked, this,
          Guarded([this](bool) { PaintingButtonClick(FUi->PaintingButton); }));
  // Only a choice of the user changes the unit; setting the box back after a failure does not.
  connect(FUi->BitrateUnitComboBox, &QComboBox::activated, this,
          Guarded([this](int) { BitrateUnitComboBoxChange(FUi->BitrateUnitComboBox); }));
}

TGraphOptionsForm::~TGraphOptionsForm() = default;

bool TGraphOptionsForm::Execute() {
  Ui::GraphOptionsForm& ui = *FUi;
  ShowGraphColors(*this, *FColors);
  // The threshold is shown in bytes, and the unit box says so.
  FBitrateUnit = UnitBytes;
  ui.BitrateUnitComboBox->setCurrentIndex(UnitBytes);
  ui.BitrateThresholdEdit->setText(FloatToStr(FThreshold));
  const QString fpsText = FloatToStr(FFps);
  ui.FpsComboBox->setCurrentText(fpsText);

  // The painting page edits the colour set in place; a cancel of this dialog undoes it.
  const TGraphColors before = *FColors;
  if (Dialogs().ShowModal(this) != QDialog::Accepted) {
    *FColors = before;
    return false;
  }

  // The eight colours; the Painting page, closed by now, has stored its own fields.
  TakeGraphColors(*this, *FColors);
  FThreshold = ThresholdInBytes();
  // The rate as given stays unless its text was changed: the text holds 15 digits, and read
  // back it would differ from a rate such as 30000/1001 and set that as the user's.
  if (ui.FpsComboBox->currentText() != fpsText) FFps = StrToFloat(ui.FpsComboBox->currentText());
  return true;
}

int32_t TGraphOptionsForm::ThresholdInBytes() {
  const QString text = FUi->BitrateThresholdEdit->text();
  const Extended bytes = ConvertBitrate(FBitrateUnit, UnitBytes, StrToFloat(text));
  const Extended rounded = std::nearbyintl(bytes);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX))
    throw EConvertError("'" + ValueExcerpt(text.toStdString()) +
                        "' is not a valid threshold: it must lie between -2147483648 and 2147483647 bytes "
                        "per frame");
  return static_cast<int32_t>(RoundTiesEven(bytes));
}

bool TGraphOptionsForm::ValidateInput() {
  auto refuse = [this](const std::exception& e) {
    Dialogs().MessageBox(this, QString::fromUtf8(e.what()), Application().Title, MB_OK | MB_ICONERROR);
    return false;
  };
  try {
    StrToFloat(FUi->BitrateThresholdEdit->text());
  } catch (const EConvertError& e) {
    return refuse(e);
  }
  try {
    StrToFloat(FUi->FpsComboBox->currentText());
  } catch (const EConvertError& e) {
    return refuse(e);
  }
  // Both are numbers; the threshold must also fit the 32-bit threshold in bytes. A frame rate
  // of 0 under a kbps threshold is not refused here: the conversion's failure ends Execute.
  try {
    ThresholdInBytes();
  } catch (const EZeroDivide&) {
  } catch (const EInvalidOp&) {
  } catch (const Exception& e) {
    return refuse(e);
  }
  return true;
}

Extended TGraphOptionsForm::ConvertBitrate(uint8_t FromUnit, uint8_t ToUnit, Extended Value) {
  if (FromUnit == ToUnit) return Value;
  Extended result;
  if (FromUnit == UnitBytes && ToUnit == UnitKbps) {
    const Extended fps = StrToFloat(FUi->FpsComboBox->currentText());
    result = Value * fps * 8 / 1000;
  } else if (FromUnit == UnitKbps && ToUnit == UnitBytes) {
    const Extended fps = StrToFloat(FUi->FpsComboBox->currentText());
    const Extended dividend = Value * 1000;
    const Extended divisor = fps * 8;
    // The x87 raises these in the classic runtime; here they are checked and raised by hand.
    if (!std::isfinite(dividend) || !std::isfinite(divisor)) throw Exception("Floating point overflow");
    if (divisor == 0) {
      if (dividend == 0) throw EInvalidOp("Invalid floating point operation");
      throw EZeroDivide("Floating point division by zero");
    }
    result = dividend / divisor;
  } else {
    throw Exception("incorrect conversion of bitrate units");
  }
  if (!std::isfinite(result)) throw Exception("Floating point overflow");
  return result;
}

void TGraphOptionsForm::ChangeBitrateUnit(uint8_t NewUnit) {
  const Extended x = StrToFloat(FUi->BitrateThresholdEdit->text());
  const Extended y = ConvertBitrate(FBitrateUnit, NewUnit, x);
  FUi->BitrateThresholdEdit->setText(FloatToStr(y));
  FBitrateUnit = NewUnit;
}

void TGraphOptionsForm::OKButtonClick(QObject*) {
  // The dialog closes with OK only on valid input; otherwise it stays open as the user left it.
  if (ValidateInput()) accept();
}

void TGraphOptionsForm::PaintingButtonClick(QObject*) {
  // Created for one use, in this dialog's font.
  TGraphPaintingForm page(this);
  page.setFont(font());
  page.ShowLogVbv(FLogVbvText);
  page.Execute(*FColors);
}

void TGraphOptionsForm::BitrateUnitComboBoxChange(QObject*) {
  QComboBox* box = FUi->BitrateUnitComboBox;
  try {
    ChangeBitrateUnit(static_cast<uint8_t>(box->currentIndex()));
  } catch (...) {
    // The text is still written in the unit in force, so the box shows that unit again.
    box->setCurrentIndex(FBitrateUnit);
    throw;
  }
}
