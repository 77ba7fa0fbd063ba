#pragma once
// The plot surface: a scroll area with a horizontal scroll bar only and a backing image of
// its viewport. Invalidate() makes the next paint run OnPaint on the whole image; a device
// context draws small changes (inversions) on the same image and shows them at once without a
// full paint; an expose that is not an invalidation only shows the image again.

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>

#include "platform/Canvas.h"
#include "platform/Events.h"
#include "platform/Keys.h"

using TKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar Key)>;
using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
// Steps of the wheel (one notch is 1, towards the user negative, fractions from touch pads
// summed until whole), with the shift state and the pointer's x.
using TMouseWheelEvent = std::function<void(QObject* Sender, int Steps, TShiftState Shift, int X)>;

class TPaintScrollBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TPaintScrollBox(QWidget* parent = nullptr);

  TNotifyEvent OnPaint;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;

  // The canvas of the paint in progress; exists only while OnPaint runs (an Exception otherwise).
  TCanvas& Canvas();
  // The picture as last drawn (by OnPaint and device contexts), in client pixels.
  const QImage& Image() const { return FImage; }

  // Marks the picture stale; the next paint redraws it whole through OnPaint.
  void Invalidate();

  // A device context: a canvas on the shown picture. Releasing it (its destruction) shows
  // what was drawn on it at once, without a full paint.
  class TDeviceContext {
  public:
    explicit TDeviceContext(TPaintScrollBox& box);
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;
    TCanvas& Canvas() { return FCanvas; }

  private:
    TPaintScrollBox& FBox;
    TCanvas FCanvas;
  };

  // The horizontal scroll state in columns: Range is the content's width; Position is the first
  // visible column, kept within 0 ... max(0, Range - client width).
  int Range() const { return FRange; }
  void SetRange(int range);
  int Position() const;
  void SetPosition(int position);
  int ClientWidth() const;
  int ClientHeight() const;

  // Full paints (OnPaint runs) so far; tests count them.
  int PaintCount() const { return FPaintCount; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Unset, the wheel does nothing; set, it gets the wheel (vertical and horizontal alike).
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  void EnsureImage();
  void UpdateScrollBar();
  void MouseButtonEvent(QMouseEvent* event, const TMouseEvent& handler);

  QImage FImage;
  int FWheelRest = 0;  // eighths of a degree not yet a whole notch
  TCanvas* FPaintCanvas = nullptr;
  bool FStale = true;
  int FRange = 0;
  int FPaintCount = 0;
};
