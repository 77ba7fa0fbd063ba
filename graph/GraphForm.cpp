// The graph window: its controls, the plot surface and how they are wired, the show and hide
// events, and the access keys typed alone while the plot surface has the focus.

#include "graph/GraphForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "graph/DisplayModes.h"
#include "platform/Application.h"
#include "platform/PaintScrollBox.h"
#include "ui_GraphForm.h"

TGraphForm::TGraphForm(QWidget* Owner) : QWidget(Owner, Qt::Window), FUi(std::make_unique<Ui::GraphForm>()) {
  // The surface leads the Tab order: made before the form's controls, it stands first in the
  // window's focus chain and keeps that place when it moves into GraphPanel below (a widget
  // keeps its place when it changes parent within its window; setTabOrder cannot put a
  // widget first).
  FPaintBox = new TPaintScrollBox(this);
  FUi->setupUi(this);
  // The form description places the window; uic applies only its size to a top-level form.
  move(191, 108);
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(11);
  setFont(font);
  // 29 pixels hold "Go to:" in the font of its design; a wider substitute font must not clip it.
  FUi->GotoLabel->setFixedWidth(std::max(29, FUi->GotoLabel->sizeHint().width()));
  FitStatusPanels();
  // Closing the graph only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);

  FFrames.clear();
  FMaxFrameSize = 1;
  FFps = 23.976L;
  FZoom = 1;
  FColors = std::make_unique<TGraphColors>();
  FDisplayMode = DisplayFrameSize;

  FPaintBox->setObjectName(QStringLiteral("FPaintBox"));
  FPaintBox->setFrameShape(QFrame::NoFrame);
  // A Tab stop that a click does not focus: a click on the plot leaves the focus in GotoEdit.
  FPaintBox->setFocusPolicy(Qt::TabFocus);
  FUi->GraphPanelLayout->addWidget(FPaintBox, 1);
  FPaintBox->setVisible(true);

  // The surface runs these inside its own guard (and reports a failing paint after the paint).
  FPaintBox->OnPaint = [this](QObject* Sender) { PaintGraph(Sender); };
  FPaintBox->OnMouseDown = [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    PaintBoxMouseDown(Sender, Button, Shift, X, Y);
  };
  FPaintBox->OnMouseMove = [this](QObject* Sender, TShiftState Shift, int X, int Y) {
    PaintBoxMouseMove(Sender, Shift, X, Y);
  };
  FPaintBox->OnMouseUp = [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    PaintBoxMouseUp(Sender, Button, Shift, X, Y);
  };
  FPaintBox->OnKeyDown = [this](QObject* Sender, uint16_t& Key, TShiftState Shift) {
    PaintBoxKeyDown(Sender, Key, Shift);
  };

  // Caption-only tool buttons that never take the focus, as on a tool bar.
  const std::pair<QToolButton*, void (TGraphForm::*)(QObject*)> buttons[] = {
      {FUi->ZoomInButton, &TGraphForm::ZoomInButtonClick},
      {FUi->ZoomOutButton, &TGraphForm::ZoomOutButtonClick},
      {FUi->GoButton, &TGraphForm::GoButtonClick},
      {FUi->OptionsButton, &TGraphForm::OptionsButtonClick},
      {FUi->FrameSizeModeButton, &TGraphForm::FrameSizeModeButtonClick},
      {FUi->BitrateModeButton, &TGraphForm::BitrateModeButtonClick},
  };
  for (auto [button, handler] : buttons) {
    button->setFixedHeight(21);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this,
            Guarded([this, button, handler](bool) { (this->*handler)(button); }));
  }

  FUi->GraphPanel->installEventFilter(this);
  FUi->AxisImage->installEventFilter(this);
  FUi->GotoEdit->installEventFilter(this);
  FPaintBox->installEventFilter(this);
}

TGraphForm::~TGraphForm() {
  // The controls outlive this body; they must not call back into a half-destroyed window.
  FUi->GraphPanel->removeEventFilter(this);
  FUi->AxisImage->removeEventFilter(this);
  FUi->GotoEdit->removeEventFilter(this);
  FPaintBox->removeEventFilter(this);
  FPaintBox->OnPaint = nullptr;
  FPaintBox->OnMouseDown = nullptr;
  FPaintBox->OnMouseMove = nullptr;
  FPaintBox->OnMouseUp = nullptr;
  FPaintBox->OnKeyDown = nullptr;
  FFrames.clear();
  FFrames.shrink_to_fit();
  FColors.reset();
}

void TGraphForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) Guard([this] { Fire(OnShow, this); });
}

void TGraphForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) Guard([this] { Fire(OnHide, this); });
}

void TGraphForm::GraphPanelResize(QObject* /*Sender*/) { RedrawAxis(); }

bool TGraphForm::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::Resize:
      // The panel's layout has already given AxisImage its new size.
      if (Watched == FUi->GraphPanel) Guard([this] { GraphPanelResize(FUi->GraphPanel); });
      // A strip widened for its labels after the panel was laid out.
      if (Watched == FUi->AxisImage && FUi->AxisImage->width() != FAxisBitmap.width()) Guard([this] { RedrawAxis(); });
      break;
    case QEvent::Paint:
      if (Watched == FUi->AxisImage) {
        Guard([this] { PaintAxisImage(); });
        return true;
      }
      break;
    case QEvent::KeyPress: {
      auto* keyEvent = static_cast<QKeyEvent*>(Event);
      if (Watched == FUi->GotoEdit) {
        uint16_t key = VirtualKeyOf(*keyEvent);
        if (key == 0) break;
        Guard([&] { GotoEditKeyDown(FUi->GotoEdit, key, ShiftStateOf(*keyEvent)); });
        return key == 0;
      }
      if (Watched == FPaintBox) return AccessKeyAlone(keyEvent);
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

// The plot surface takes no characters, so a letter typed there acts as the access key of the
// window's control with that letter, as Alt with the letter does anywhere in the window.
bool TGraphForm::AccessKeyAlone(QKeyEvent* Event) {
  if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (Event->key()) {
    case Qt::Key_G:
      FUi->GotoEdit->setFocus(Qt::ShortcutFocusReason);
      return true;
    case Qt::Key_O:
      FUi->OptionsButton->click();
      return true;
    case Qt::Key_S:
      FUi->FrameSizeModeButton->click();
      return true;
    case Qt::Key_B:
      FUi->BitrateModeButton->click();
      return true;
    default:
      return false;
  }
}

// The strip is shown pixel for pixel: on a high-DPI screen each of its pixels becomes a block
// of device pixels, never a blurred one.
void TGraphForm::PaintAxisImage() {
  QPainter painter(FUi->AxisImage);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!FAxisBitmap.isNull()) painter.drawImage(QPoint(0, 0), FAxisBitmap);
}
