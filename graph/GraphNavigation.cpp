// The cursor and the selection: the operations that change them, the keys and the mouse of the
// plot surface, and the Go to box. Cursor moves and drag steps are drawn by inverting on a
// device context of the surface; everything else invalidates it.

#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "graph/GraphForm.h"
#include "graph/GraphModel.h"
#include "platform/PaintScrollBox.h"
#include "ui_GraphForm.h"

namespace {

// max(Lo, min(Hi, X)): the upper bound first, so that 0 ... -1 (no frames) gives 0.
int32_t Clamp(int64_t X, int64_t Lo, int64_t Hi) {
  return static_cast<int32_t>(std::max(Lo, std::min(Hi, X)));
}

}  // namespace

void TGraphForm::SetSelStart(int32_t Frame) {
  FModel->SetSelection(Clamp(Frame, 0, FModel->LastFrame()), FModel->SelEnd());
  FPaintBox->Invalidate();
}

void TGraphForm::SetSelEnd(int32_t Frame) {
  FModel->SetSelection(FModel->SelStart(), Clamp(Frame, 0, FModel->FrameCount()));
  FPaintBox->Invalidate();
}

void TGraphForm::MoveCursor(int32_t Frame) {
  if (PlaceCursor(Frame)) DoCursorMove();
}

void TGraphForm::FollowVideo(int32_t Frame) { PlaceCursor(Frame); }

// The cursor on the clamped frame, drawn by inversion, scrolled into view and shown in the
// status bar; false when it already stood there.
bool TGraphForm::PlaceCursor(int32_t Frame) {
  const int32_t f = Clamp(Frame, 0, FModel->LastFrame());
  if (f == FModel->Cursor()) return false;
  {
    TPaintScrollBox::TDeviceContext dc(*FPaintBox);
    InvertCursor(dc.Canvas());
    FModel->SetCursor(f);
    InvertCursor(dc.Canvas());
  }
  ScrollCursorIntoView();
  ShowFrameInfo(f);
  return true;
}

void TGraphForm::JumpTo(int32_t Frame) {
  const int32_t f = Clamp(Frame, 0, FModel->LastFrame());
  {
    TPaintScrollBox::TDeviceContext dc(*FPaintBox);
    InvertCursor(dc.Canvas());
    FModel->SetCursor(f);
    FModel->SetSelection(f, f);
    InvertCursor(dc.Canvas());
  }
  // The repaint removes the highlight of the old selection.
  FPaintBox->Invalidate();
  ShowFrameInfo(f);
  DoCursorMove();
}

void TGraphForm::DoSelectionChange() { emit SelectionChange(this); }

void TGraphForm::DoCursorMove() { emit CursorMove(this); }

void TGraphForm::ScrollCursorIntoView() {
  const int32_t x = Geometry().FrameToPixel(FModel->Cursor());
  if (Geometry().ScrollPos <= x && x < Geometry().ScrollPos + Geometry().ViewWidth) return;
  FPaintBox->SetPosition(std::max(0, std::min(Geometry().MaxScrollPos(), x - Geometry().ViewWidth / 2)));
}

// Only presses on columns that hold frames start a selection; X is a view pixel.
void TGraphForm::PaintBoxMouseDown(QObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int X,
                                   int /*Y*/) {
  if (Button != mbLeft || X < 0 || X >= Geometry().FramesToPixels(FModel->FrameCount())) return;
  const int32_t f = Frame32(Geometry().PixelToFrame(static_cast<int64_t>(Geometry().ScrollPos) + X));
  // Both ends at once: one change of the selection.
  FModel->SetSelection(f, Clamp(f, 0, FModel->FrameCount()));
  FPaintBox->Invalidate();
  FSelecting = true;
}

// While the mouse is captured X may lie beyond either edge: left of the surface gives frame 0,
// right of it the frames behind the view, up to FrameCount. The view does not follow.
void TGraphForm::PaintBoxMouseMove(QObject* /*Sender*/, TShiftState /*Shift*/, int X, int /*Y*/) {
  if (!FSelecting) return;
  TPaintScrollBox::TDeviceContext dc(*FPaintBox);
  InvertSelection(dc.Canvas());
  const int32_t e =
      Clamp(Geometry().PixelToFrame(static_cast<int64_t>(Geometry().ScrollPos) + X), 0, FModel->FrameCount());
  FModel->SetSelection(FModel->SelStart(), e);
  ShowFrameInfo(e);
  InvertSelection(dc.Canvas());
}

void TGraphForm::PaintBoxMouseUp(QObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int X,
                                 int /*Y*/) {
  if (!FSelecting || Button != mbLeft) return;
  {
    TPaintScrollBox::TDeviceContext dc(*FPaintBox);
    InvertSelection(dc.Canvas());
  }
  SetSelEnd(Clamp(Geometry().PixelToFrame(static_cast<int64_t>(Geometry().ScrollPos) + X), 0,
                  FModel->FrameCount()));
  MoveCursor(FModel->SelStart());
  FSelecting = false;
  DoSelectionChange();
}

// A text that is no integer raises the conversion error and changes nothing.
void TGraphForm::GoButtonClick(QObject* /*Sender*/) {
  const int32_t n = StrToInt(FUi->GotoEdit->text().toStdString());
  JumpTo(Clamp(n, 0, FModel->LastFrame()));
  DoSelectionChange();
}

void TGraphForm::GotoEditKeyDown(QObject* /*Sender*/, uint16_t& Key, TShiftState /*Shift*/) {
  if (Key == VK_RETURN) GoButtonClick(FUi->GoButton);
}
