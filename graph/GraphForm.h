#pragma once
// The graph window: the whole statistics file drawn with one pixel column per FZoom frames,
// a vertical-scale strip, a cursor and a selection, and a status bar.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "options/GraphColors.h"
#include "platform/Events.h"
#include "platform/Keys.h"
#include "core/Numbers.h"
#include "stats/FrameInfo.h"

struct TStatsText;
class TCanvas;
class TPaintScrollBox;
class TDisplayMode;
struct TAxisLabel;
class TRegistry;
class QKeyEvent;
namespace Ui {
class GraphForm;
}

class TGraphForm : public QWidget {
  Q_OBJECT
public:
  explicit TGraphForm(QWidget* Owner = nullptr);
  ~TGraphForm() override;

  // Frame list.
  int32_t FrameCount() const { return static_cast<int32_t>(FFrames.size()); }
  int32_t LastFrame() const { return FrameCount() - 1; }
  // EListError "List index out of bounds (%d)" outside 0 ... LastFrame.
  const TFrameInfo& Frame(int32_t Index) const;
  void AddFrame(const TFrameInfo& Info);
  void SetThreshold(int32_t Value) { FThreshold = Value; }

  // Loading: the file read once by the reader's rules, or bytes already read (the listing's).
  void LoadStats(const QString& FileName);
  void LoadStats(const TStatsText& Text);

  // Geometry and zoom.
  Extended BytesToKbps(int64_t Bytes) const;
  int32_t KbpsToBytes(Extended Kbps) const;
  int32_t BaselineY() const;
  int32_t PlotHeight() const;
  int32_t ValueToHeight(int64_t Value) const;
  int32_t ValueToY(int64_t Value) const;
  int32_t ScrollPos() const;
  void SetScrollPos(int32_t Value);
  int32_t ScrollRange() const;
  void SetScrollRange(int32_t Value);
  int32_t MaxScrollPos() const;
  int32_t ViewWidth() const;
  int32_t FrameToPixel(int32_t Frame) const { return Frame / FZoom; }
  int32_t FramesToPixels(int32_t Count) const { return Count / FZoom; }
  int64_t PixelToFrame(int64_t Pixel) const { return Pixel * FZoom; }
  int64_t PixelsToFrames(int64_t Width) const { return Width * FZoom; }
  void SetZoom(int32_t NewZoom);
  void ZoomInButtonClick(QObject* Sender);
  void ZoomOutButtonClick(QObject* Sender);

  // Display modes and the axis strip.
  void SetDisplayMode(TDisplayMode* Mode);
  void FrameSizeModeButtonClick(QObject* Sender);
  void BitrateModeButtonClick(QObject* Sender);
  void RedrawAxis();
  void DrawGridline(TCanvas& Canvas, int32_t Value, int32_t Left, int32_t Right);
  void DrawAxisLabel(TCanvas& Canvas, int32_t X, int32_t Value, const QString& Text);

  // Painting.
  void PaintGraph(QObject* Sender);
  void InvertSelection(TCanvas& DC);
  void InvertCursor(TCanvas& DC);
  void GraphPanelResize(QObject* Sender);

  // Cursor, selection and navigation.
  void SetSelStart(int32_t Frame);
  void SetSelEnd(int32_t Frame);
  void MoveCursor(int32_t Frame);
  void JumpTo(int32_t Frame);
  void DoSelectionChange();
  void DoCursorMove();
  void ScrollCursorIntoView();
  void PaintBoxKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void PaintBoxMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PaintBoxMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
  void PaintBoxMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void GoButtonClick(QObject* Sender);
  void GotoEditKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);

  // Status bar.
  void ShowFrameInfo(int32_t Frame);
  void UpdateAverageBitrateText();
  // The text of status bar panel Index (0 ... 8).
  QString StatusPanelText(int Index) const;

  // Options dialog.
  void OptionsButtonClick(QObject* Sender);

  // Settings store, on the open Graph key.
  void SaveSettings(TRegistry& Registry);
  void LoadSettings(TRegistry& Registry);

  // Fields.
  Extended FFps = 23.976L;
  TDisplayMode* FDisplayMode = nullptr;  // shared instance, not owned
  int32_t FMaxFrameSize = 1;
  int64_t FTotalSize = 0;
  int32_t FAverageSize = 0;
  int32_t FThreshold = 0;
  int32_t FZoom = 1;
  std::vector<TFrameInfo> FFrames;
  int32_t FSelStart = 0;
  int32_t FSelEnd = 0;
  TNotifyEvent OnSelectionChange;
  int32_t FCursor = 0;
  TNotifyEvent OnCursorMove;
  TProgressEvent OnProgress;
  TPaintScrollBox* FPaintBox = nullptr;  // owned as a child widget
  std::unique_ptr<TGraphColors> FColors;
  bool FSelecting = false;
  bool FLoading = false;  // LoadStats is running (its progress handler pumps events)
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

  std::unique_ptr<Ui::GraphForm> FUi;
  // The picture AxisImage shows; RedrawAxis sizes it to the image and repaints it whole.
  QImage FAxisBitmap;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Resizes of GraphPanel, the paint of AxisImage and the window's access keys typed alone
  // while the plot surface has the focus.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void PaintAxisImage();
  void FitStatusPanels();
  void SetPanelText(int Index, const QString& Text);
  void FitAxisWidth(const std::vector<TAxisLabel>& Labels);
  bool AccessKeyAlone(QKeyEvent* Event);
};

// The two display-mode instances, alive from program start to program end.
extern TDisplayMode* const DisplayFrameSize;
extern TDisplayMode* const DisplayBitrate;
