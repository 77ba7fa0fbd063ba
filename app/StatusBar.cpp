/*
 * Lays out two panels and lets the owner paint the first one. A paint event fills an image with
 * the button face, has DrawPanel offer a canvas on it to OnDrawPanel, then copies the image to the
 * widget.
 */
#include "app/StatusBar.h"

#include <QLabel>
#include <QPainter>

#include "platform/Application.h"

// An owner-drawn panel: the background is erased with the button face, then the owner draws.
class TStatusPanel : public QWidget {
public:
  TStatusPanel(TStatusBar* Bar, int Index) : QWidget(Bar), FBar(Bar), FIndex(Index) {}

protected:
  void paintEvent(QPaintEvent*) override {
    // The image is kept between paints and replaced only when the panel's size has changed.
    if (FImage.size() != size()) FImage = QImage(size(), QImage::Format_RGB32);
    FImage.fill(ColorToQColor(clBtnFace));
    Guard([this] { FBar->DrawPanel(FIndex, FImage); });
    QPainter(this).drawImage(0, 0, FImage);
  }

private:
  TStatusBar* FBar;
  int FIndex;
  QImage FImage;
};

TStatusBar::TStatusBar(QWidget* Parent) : QStatusBar(Parent) {
  setSizeGripEnabled(true);
  FDrawnPanel = new TStatusPanel(this, 0);
  FDrawnPanel->setFixedWidth(100);
  FDrawnPanel->setObjectName(QStringLiteral("StatusPanel0"));
  FTextPanel = new QLabel(this);
  FTextPanel->setObjectName(QStringLiteral("StatusPanel1"));
  addWidget(FDrawnPanel, 0);
  addWidget(FTextPanel, 1);
}

QWidget* TStatusBar::Panel(int Index) const {
  return Index == 0 ? static_cast<QWidget*>(FDrawnPanel) : Index == 1 ? FTextPanel : nullptr;
}

void TStatusBar::DrawPanel(int Index, QImage& Image) {
  if (!OnDrawPanel) return;
  TCanvas canvas(Image);
  FCanvas = &canvas;
  // Declared after the canvas and so destroyed first: FCanvas is null again before the canvas
  // goes, even if OnDrawPanel throws.
  struct TReset {
    TCanvas*& Canvas;
    ~TReset() { Canvas = nullptr; }
  } reset{FCanvas};
  OnDrawPanel(this, Index, TRect{0, 0, Image.width(), Image.height()});
}
