// The graph window: its controls, the plot surface and how they are wired, and the show and
// hide events.

#include "graph/GraphForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "core/Busy.h"
#include "core/Exceptions.h"
#include "graph/DisplayModes.h"
#include "graph/GraphPainter.h"
#include "graph/SeriesBar.h"
#include "platform/Application.h"
#include "platform/FileNames.h"
#include "platform/PaintScrollBox.h"
#include "platform/WindowPlacement.h"
#include "stats/StatsSource.h"
#include "ui_GraphForm.h"

TGraphForm::TGraphForm(QWidget* Owner)
    : QWidget(Owner, Qt::Window), FUi(std::make_unique<Ui::GraphForm>()), FModel(new TGraphModel(this)) {
  // The surface leads the Tab order: made before the form's controls, it stands first in the
  // window's focus chain and keeps that place when it moves into GraphPanel below (a widget
  // keeps its place when it changes parent within its window; setTabOrder cannot put a
  // widget first).
  FPaintBox = new TPaintScrollBox(this);
  FUi->setupUi(this);
  // The form description's placement is the outer frame; uic would apply only its size, and
  // to the inside.
  SetWindowBounds(*this, {191, 108, 1088, 750});
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(11);
  setFont(font);
  // 29 pixels hold "Go to:" in the font of its design; a wider substitute font must not clip it.
  FUi->GotoLabel->setFixedWidth(std::max(29, FUi->GotoLabel->sizeHint().width()));
  FitStatusPanels();
  // Closing the graph only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);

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
  FPaintBox->OnMouseWheel = [this](QObject* Sender, int Steps, TShiftState Shift, int X) {
    PaintBoxMouseWheel(Sender, Steps, Shift, X);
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
            Guarded([this, button = button, handler = handler](bool) { (this->*handler)(button); }));
  }

  // The average bitrate is shown as soon as a load knows the file's totals.
  connect(FModel, &TGraphModel::TotalsChanged, this,
          Guarded([this](int64_t, int32_t) { UpdateAverageBitrateText(); }));
  // A series added, moved or shown another way changes the plot.
  // So do the buffer's cap and the series it follows, which the status bar shows too.
  connect(FModel, &TGraphModel::SeriesChanged, this, Guarded([this] {
            FPaintBox->Invalidate();
            ShowVbvFill(FModel->Cursor());
          }));
  new TSeriesBar(*FModel, *FUi->ToolBarLayout, *FUi->StatusBarLayout, this);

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
  FPaintBox->OnMouseWheel = nullptr;
  FModel->disconnect(this);
  FColors.reset();
}

void TGraphForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) emit Shown(this);
}

void TGraphForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) emit Hidden(this);
}

void TGraphForm::GraphPanelResize(QObject* /*Sender*/) { RedrawAxis(); }

bool TGraphForm::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::Resize:
      // The panel's layout has already given AxisImage its new size.
      if (Watched == FUi->GraphPanel) Guard([this] { GraphPanelResize(FUi->GraphPanel); });
      // A strip widened for its labels after the panel was laid out.
      if (Watched == FUi->AxisImage && FUi->AxisImage->width() != FAxisBitmap.width())
        Guard([this] { RedrawAxis(); });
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
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

// The strip is shown pixel for pixel: on a high-DPI screen each of its pixels becomes a block
// of device pixels, never a blurred one.
void TGraphForm::PaintAxisImage() {
  QPainter painter(FUi->AxisImage);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!FAxisBitmap.isNull()) painter.drawImage(QPoint(0, 0), FAxisBitmap);
}

void TGraphForm::LoadStats(const QString& FileName) {
  TBusy::RefuseWhile(TWork::StatsLoad);
  QByteArray bytes;
  const TStatsReadError readError = ReadStatsFile(EncodeFileName(FileName).toStdString(), bytes);
  LoadStats(TStatsText{std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), readError});
}

// The window's part of a load: progress through Progress, then the axis strip, the scroll
// range and the plot, the cursor on frame 0 and the status bar.
void TGraphForm::LoadStats(const TStatsText& Text) {
  std::function<void(int)> progress;
  if (isSignalConnected(QMetaMethod::fromSignal(&TGraphForm::Progress)))
    progress = [this](int Percent) { emit Progress(this, Percent); };
  try {
    FModel->LoadStats(Text, progress);
  } catch (...) {
    ShowFormat();
    throw;
  }
  ShowFormat();
  RedrawAxis();
  MoveCursor(0);
  ShowFrameInfo(0);
}

void TGraphForm::LoadFrames(std::vector<TFrameInfo> Frames) {
  FModel->LoadFrames(std::move(Frames), nullptr);
  ShowFormat();
  RedrawAxis();
  MoveCursor(0);
  ShowFrameInfo(0);
}

// The caption names an encoder log's format; an XviD file keeps the plain caption.
void TGraphForm::ShowFormat() {
  const TStatsFormat format = FModel->Layout().Format;
  setWindowTitle(format == TStatsFormat::XviD
                     ? QStringLiteral("Graph")
                     : QStringLiteral("Graph - %1").arg(QLatin1String(StatsFormatName(format))));
}

void TGraphForm::SetVideoFps(Extended Fps) {
  FModel->SetVideoFps(Fps);
  RedrawAxis();
  UpdateAverageBitrateText();
}

void TGraphForm::PaintGraph(QObject* /*Sender*/) {
  PaintPlot(FPaintBox->Canvas(), *FModel, Geometry(), *FColors, *FDisplayMode);
}

void TGraphForm::InvertSelection(TCanvas& DC) { ::InvertSelection(DC, *FModel, Geometry(), *FColors); }

void TGraphForm::InvertCursor(TCanvas& DC) { ::InvertCursor(DC, *FModel, Geometry(), *FColors); }

void TGraphForm::SetDisplayMode(const TDisplayMode* Mode) {
  FDisplayMode = Mode;
  RedrawAxis();
}

void TGraphForm::FrameSizeModeButtonClick(QObject* /*Sender*/) { SetDisplayMode(DisplayFrameSize); }

void TGraphForm::BitrateModeButtonClick(QObject* /*Sender*/) { SetDisplayMode(DisplayBitrate); }

// The strip is repainted whole; it also brings the scroll range up to date and repaints the plot.
void TGraphForm::RedrawAxis() {
  const std::vector<TAxisLabel> labels = FDisplayMode->AxisLabels(Geometry());
  FitAxisWidth(AxisStripWidth(labels));
  const int w = FUi->AxisImage->width();
  const int h = FUi->AxisImage->height();
  if (FAxisBitmap.size() != QSize(w, h))
    FAxisBitmap = QImage(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
  FPaintBox->SetRange(Geometry().FramesToPixels(FModel->FrameCount()));
  if (!FAxisBitmap.isNull()) {
    TCanvas canvas(FAxisBitmap);
    PaintAxisStrip(canvas, w, Geometry(), *FColors, labels);
  }
  FUi->AxisImage->update();
  FPaintBox->Invalidate();
}

void TGraphForm::FitAxisWidth(int32_t Width) {
  if (FUi->AxisImage->minimumWidth() == Width && FUi->AxisImage->maximumWidth() == Width) return;
  FUi->AxisImage->setFixedWidth(Width);
  FUi->GraphPanelLayout->activate();
}
