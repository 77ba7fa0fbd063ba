#include "app/BrevantisForm.h"

TBrevantisForm* BrevantisForm = nullptr;
TGraphForm* GraphForm = nullptr;
TVideoPlayerForm* VideoPlayerForm = nullptr;

namespace Ui {
class BrevantisForm {};
}

TBrevantisForm::TBrevantisForm(const QStringList&, QWidget* Owner) : QMainWindow(Owner) {
  BrevantisForm = this;
  setWindowTitle(QStringLiteral("Brevantis"));
  resize(1088, 750);
  show();
}

TBrevantisForm::~TBrevantisForm() = default;

void TBrevantisForm::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
