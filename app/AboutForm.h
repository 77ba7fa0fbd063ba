#pragma once
// The About box: the program's name, version and notice, and its revision history.

#include <QDialog>
#include <memory>

namespace Ui {
class AboutForm;
}

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget* Owner);
  ~TAboutForm() override;

  // OK is both the default and the cancel button: every way out gives the OK result.
  void reject() override { accept(); }

  std::unique_ptr<Ui::AboutForm> FUi;

protected:
  void showEvent(QShowEvent* Event) override;
};
