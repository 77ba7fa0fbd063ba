#pragma once
// A status bar of fixed and owner-drawn panels: panel 0 is 100 pixels wide and drawn by its
// owner through OnDrawPanel on a canvas; the last panel takes the rest of the width.

#include <QImage>
#include <QStatusBar>
#include <functional>
#include <vector>

#include "platform/Canvas.h"

class QLabel;
class TStatusPanel;

class TStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit TStatusBar(QWidget* Parent = nullptr);

  using TDrawPanelEvent = std::function<void(TStatusBar* StatusBar, int Panel, const TRect& Rect)>;
  TDrawPanelEvent OnDrawPanel;

  // The canvas of the panel being drawn; valid only inside OnDrawPanel.
  TCanvas& Canvas() { return *FCanvas; }
  QWidget* Panel(int Index) const;

private:
  friend class TStatusPanel;
  void DrawPanel(int Index, QImage& Image);

  TStatusPanel* FDrawnPanel = nullptr;
  QLabel* FTextPanel = nullptr;
  TCanvas* FCanvas = nullptr;
};
