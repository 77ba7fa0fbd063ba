// The keys of the plot surface, in one table that the key handling and Help > Keys both read.
// Cursor moves, the selection's ends and zoom follow the plot's key rules; the find keys go
// to what matters on the model's range index, so none of them waits on a file of millions of
// frames; typed letters act as the window's access keys, as Alt with the letter does anywhere
// in the window.

#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "graph/GraphForm.h"
#include "platform/PaintScrollBox.h"
#include "ui_GraphForm.h"

// With no frames the find keys find nothing and are not used up.
bool TGraphForm::FindFrame(int32_t (*Find)(const TGraphForm& Form)) {
  if (FModel->FrameCount() == 0) return false;
  const int32_t frame = Find(*this);
  // A finder's -1 leaves the cursor where it is, but the key still counts as used, because true is
  // returned either way.
  if (frame >= 0) MoveCursor(frame);
  return true;
}

// Turns the view's pixel columns into an inclusive range of frames and asks the range index for
// the largest one. With zoom 4, scroll position 100 and a view 50 columns wide, the range is 400
// ... 599. The L key comes here through FindFrame, so there is at least one frame.
int32_t TGraphForm::LargestInView() const {
  const int32_t last = FModel->LastFrame();
  // The product of column and zoom is 64 bits wide and is capped at the last frame before the
  // cast, so the narrowing can't lose digits.
  const auto first =
      static_cast<int32_t>(std::min<int64_t>(last, Geometry().PixelToFrame(Geometry().ScrollPos)));
  // One less than the first frame of the column right of the view, since Query takes its end as
  // included. The scroll position is widened before the addition, and a file that ends inside the
  // view caps the range at its last frame.
  const auto end = static_cast<int32_t>(std::min<int64_t>(
      last, Geometry().PixelToFrame(static_cast<int64_t>(Geometry().ScrollPos) + Geometry().ViewWidth) - 1));
  return FModel->Ranges().Query(first, end).LargestFrame;
}

// Each entry holds a key, its shift state, the action and the text for the help. The action's
// result tells whether the key is used up: the arrows return true, the paging keys false. Where an
// action is written with a comma, the call runs first and the bool after it is the result. Steps
// from the cursor are computed in 64 bits and brought back by Frame32, so a step at the edge of
// the 32-bit range doesn't wrap.
const TKeyBinding<TGraphForm> TGraphForm::FPlotKeys[] = {
    {VK_LEFT, ssNone,
     [](TGraphForm& F) { return F.MoveCursor(Frame32(int64_t{F.FModel->Cursor()} - 1)), true; },
     "one frame back"},
    {VK_RIGHT, ssNone,
     [](TGraphForm& F) { return F.MoveCursor(Frame32(int64_t{F.FModel->Cursor()} + 1)), true; },
     "one frame on"},
    {VK_LEFT, ssShift,
     [](TGraphForm& F) { return F.MoveCursor(Frame32(int64_t{F.FModel->Cursor()} - 10)), true; },
     "ten frames back"},
    {VK_RIGHT, ssShift,
     [](TGraphForm& F) { return F.MoveCursor(Frame32(int64_t{F.FModel->Cursor()} + 10)), true; },
     "ten frames on"},
    {VK_LEFT, ssCtrl, [](TGraphForm& F) { return F.MoveCursor(0), true; }, "the first frame"},
    {VK_RIGHT, ssCtrl, [](TGraphForm& F) { return F.MoveCursor(F.Model().LastFrame()), true; },
     "the last frame"},
    {VK_PRIOR, ssNone,
     [](TGraphForm& F) {
       // The view moves by its width in columns and the cursor by the same width in frames, so the
       // cursor keeps its column unless a limit of the file stops one of them. At zoom 2 a view of
       // 800 columns scrolls by 800 and the cursor moves by 1600 frames.
       F.Surface()->SetPosition(F.Geometry().ScrollPos - F.Geometry().ViewWidth);
       F.MoveCursor(Frame32(F.FModel->Cursor() - F.Geometry().PixelsToFrames(F.Geometry().ViewWidth)));
       return false;
     },
     "one view back"},
    {VK_NEXT, ssNone,
     [](TGraphForm& F) {
       F.Surface()->SetPosition(F.Geometry().ScrollPos + F.Geometry().ViewWidth);
       // PixelsToFrames returns 64 bits, so the sum is formed in 64 bits too and Frame32 narrows
       // it only afterwards.
       F.MoveCursor(Frame32(F.FModel->Cursor() + F.Geometry().PixelsToFrames(F.Geometry().ViewWidth)));
       return false;
     },
     "one view on"},
    {VK_PRIOR, ssCtrl,
     [](TGraphForm& F) {
       return F.MoveCursor(Frame32(F.Geometry().PixelToFrame(F.Geometry().ScrollPos))), false;
     },
     "the first frame of the view"},
    {VK_NEXT, ssCtrl,
     [](TGraphForm& F) {
       // The first frame of the column just past the view, less one: scroll position 10, width 100
       // and zoom 3 give 110 x 3 - 1 = 329. When the file ends inside the view this lies beyond
       // the last frame; Frame32 only holds it within 32 bits.
       F.MoveCursor(Frame32(
           F.Geometry().PixelToFrame(static_cast<int64_t>(F.Geometry().ScrollPos) + F.Geometry().ViewWidth) -
           1));
       return false;
     },
     "the last frame of the view"},
    {VK_HOME, ssAny,
     [](TGraphForm& F) {
       F.SetSelStart(F.FModel->Cursor());
       // Setting the end and announcing it are separate steps; the announcement comes second so
       // that listeners read the new selection.
       F.DoSelectionChange();
       return false;
     },
     "the selection starts at the cursor"},
    {VK_END, ssAny,
     [](TGraphForm& F) {
       // SelectedFrames leaves out the larger end, so a selection from 10 to 20 covers the frames
       // 10 ... 19.
       F.SetSelEnd(F.FModel->Cursor());
       F.DoSelectionChange();
       return false;
     },
     "the selection ends at the cursor"},
    {VK_OEM_4, ssAny, [](TGraphForm& F) { return F.MoveCursor(F.FModel->SelStart()), false; },
     "the start of the selection"},
    {VK_OEM_6, ssAny, [](TGraphForm& F) { return F.MoveCursor(F.FModel->SelEnd()), false; },
     "the end of the selection"},
    {VK_ADD, ssAny, [](TGraphForm& F) { return F.ZoomInButtonClick(F.FUi->ZoomInButton), false; }, "zoom in"},
    {VK_SUBTRACT, ssAny, [](TGraphForm& F) { return F.ZoomOutButtonClick(F.FUi->ZoomOutButton), false; },
     "zoom out"},
    {'K', ssNone,
     [](TGraphForm& F) {
       // FindFrame takes a plain function pointer, so the inner lambda can't capture anything and
       // reads the model through its own parameter G. The other find keys follow the same form.
       return F.FindFrame(
           [](const TGraphForm& G) { return G.FModel->Ranges().NextKeyframe(G.FModel->Cursor()); });
     },
     "the next keyframe"},
    {'K', ssShift,
     [](TGraphForm& F) {
       return F.FindFrame(
           [](const TGraphForm& G) { return G.FModel->Ranges().PreviousKeyframe(G.FModel->Cursor()); });
     },
     "the previous keyframe"},
    {'T', ssNone,
     [](TGraphForm& F) {
       return F.FindFrame([](const TGraphForm& G) {
         // The threshold is read at the key press, so a change to it counts from the next press
         // on.
         return G.FModel->Ranges().NextAbove(G.FModel->Cursor(), G.FModel->Threshold());
       });
     },
     "the next frame above the threshold"},
    {'T', ssShift,
     [](TGraphForm& F) {
       return F.FindFrame([](const TGraphForm& G) {
         return G.FModel->Ranges().PreviousAbove(G.FModel->Cursor(), G.FModel->Threshold());
       });
     },
     "the previous frame above the threshold"},
    {'L', ssNone,
     [](TGraphForm& F) { return F.FindFrame([](const TGraphForm& G) { return G.LargestInView(); }); },
     "the largest frame of the view"},
    {'L', ssShift,
     [](TGraphForm& F) {
       return F.FindFrame([](const TGraphForm& G) {
         int32_t first = 0, last = 0;
         // With an empty selection first and last stay unset by the call, and -1 makes FindFrame
         // leave the cursor alone.
         if (!G.FModel->SelectedFrames(first, last)) return -1;
         return G.FModel->Ranges().Query(first, last).LargestFrame;
       });
     },
     "the largest frame of the selection"},
    {'L', ssCtrl,
     [](TGraphForm& F) {
       return F.FindFrame([](const TGraphForm& G) {
         return G.FModel->Ranges().Query(0, G.FModel->LastFrame()).LargestFrame;
       });
     },
     "the largest frame of the file"},
    {'P', ssNone,
     [](TGraphForm& F) {
       return F.FindFrame([](const TGraphForm& G) {
         // Preset to the whole file: SelectedFrames writes both values only when something is
         // selected, so its result can be ignored and the file remains as the fallback.
         int32_t first = 0, last = G.FModel->LastFrame();
         G.FModel->SelectedFrames(first, last);
         return G.FModel->Ranges().Query(first, last).PeakStart;
       });
     },
     "the start of the peak second of the selection, or of the file"},
    {'G', ssTyped, [](TGraphForm& F) { return F.FUi->GotoEdit->setFocus(Qt::ShortcutFocusReason), true; },
     "Go to"},
    {'O', ssTyped, [](TGraphForm& F) { return F.FUi->OptionsButton->click(), true; }, "Options"},
    {'S', ssTyped, [](TGraphForm& F) { return F.FUi->FrameSizeModeButton->click(), true; }, "Frame size"},
    {'B', ssTyped, [](TGraphForm& F) { return F.FUi->BitrateModeButton->click(), true; }, "Bitrate"},
};

// The class declares FPlotKeys without a size, so a span can be made of it only here, below the
// definition that fixes the number of entries.
std::span<const TKeyBinding<TGraphForm>> TGraphForm::PlotKeys() { return FPlotKeys; }

// The wheel has no entry in the key table, so this text has to be kept in step with
// PaintBoxMouseWheel by hand.
QStringList TGraphForm::PlotInputHelp() {
  return {QStringLiteral("Wheel: scroll; Ctrl+Wheel: zoom about the frame under the pointer")};
}

// Key is passed on by reference, so a change RunKey makes to it reaches the caller. A new key
// needs only an entry in the table.
void TGraphForm::PaintBoxKeyDown(QObject* /*Sender*/, uint16_t& Key, TShiftState Shift) {
  RunKey(PlotKeys(), *this, Key, Shift);
}
