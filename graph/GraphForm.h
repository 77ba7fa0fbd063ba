#pragma once
// The graph window: the whole statistics file drawn with one pixel column per zoom step of
// frames, a vertical-scale strip, a cursor and a selection, and a status bar.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Numbers.h"
#include "graph/DisplayModes.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphModel.h"
#include "options/GraphColors.h"
#include "platform/KeyTable.h"
#include "platform/Keys.h"
#include "stats/FrameInfo.h"

struct TStatsText;
class TCanvas;
class TPaintScrollBox;
class TSettingsStore;
namespace Ui {
class GraphForm;
}

// The window of the graph: its widgets, the keys and the mouse of the plot, and the status
// bar. The frames, the derived values, cursor, selection and zoom live in its model; the
// pixel mapping is a geometry value read from the widgets; the painter draws from both.
class TGraphForm : public QWidget {
  Q_OBJECT
public:
  explicit TGraphForm(QWidget* Owner = nullptr);
  ~TGraphForm() override;

  TGraphModel& Model() { return *FModel; }
  const TGraphModel& Model() const { return *FModel; }
  // The geometry of the view as the widgets stand now.
  TGraphGeometry Geometry() const;

  // The plot surface, the colours it paints with, the axis strip's picture, the display mode.
  TPaintScrollBox* Surface() const { return FPaintBox; }
  const TGraphColors& Colors() const { return *FColors; }
  // Takes effect at the next paint.
  void SetColors(const TGraphColors& Colors) { *FColors = Colors; }
  const QImage& AxisPicture() const { return FAxisBitmap; }
  const TDisplayMode* DisplayMode() const { return FDisplayMode; }
  // Whether a drag of the selection runs (the left button held since it went down on the plot).
  bool Selecting() const { return FSelecting; }

  // Loading: the file read once by the reader's rules, or bytes already read (the listing's).
  void LoadStats(const QString& FileName);
  void LoadStats(const TStatsText& Text);
  // Frames that no statistics file holds (a video's own), shown as a load shows a file's.
  void LoadFrames(std::vector<TFrameInfo> Frames);
  // The rate of the open video (0 when none is open), for a file that states none.
  void SetVideoFps(Extended Fps);

  // Zoom, keeping the cursor's column where it stands in the view.
  void SetZoom(int32_t NewZoom);
  void ZoomInButtonClick(QObject* Sender);
  void ZoomOutButtonClick(QObject* Sender);

  // Display modes and the axis strip.
  void SetDisplayMode(const TDisplayMode* Mode);
  void FrameSizeModeButtonClick(QObject* Sender);
  void BitrateModeButtonClick(QObject* Sender);
  void RedrawAxis();

  // Painting.
  void PaintGraph(QObject* Sender);
  void InvertSelection(TCanvas& DC);
  void InvertCursor(TCanvas& DC);
  void GraphPanelResize(QObject* Sender);

  // Cursor, selection and navigation.
  void SetSelStart(int32_t Frame);
  void SetSelEnd(int32_t Frame);
  void MoveCursor(int32_t Frame);
  // MoveCursor without CursorMove: the cursor follows the video, which already shows the frame.
  void FollowVideo(int32_t Frame);
  void JumpTo(int32_t Frame);
  void DoSelectionChange();
  void DoCursorMove();
  void ScrollCursorIntoView();
  void PaintBoxKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void PaintBoxMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PaintBoxMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
  void PaintBoxMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // The wheel scrolls the view a tenth of its width a notch; with Ctrl it zooms in (away
  // from the user) or out, keeping the frame under the pointer where it is.
  void PaintBoxMouseWheel(QObject* Sender, int Steps, TShiftState Shift, int X);
  // The keys of the plot surface, each once: PaintBoxKeyDown runs them, Help > Keys lists them.
  static std::span<const TKeyBinding<TGraphForm>> PlotKeys();
  // What Help > Keys says of the plot's other input (the wheel).
  static QStringList PlotInputHelp();
  void GoButtonClick(QObject* Sender);
  void GotoEditKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);

  // Status bar.
  void ShowFrameInfo(int32_t Frame);
  void ShowVbvFill(int32_t Frame);
  // The log's columns beyond the records of the frame, by key, as the status bar's tip; no tip
  // for a file without them.
  void ShowKeptColumns(int32_t Frame);
  void UpdateAverageBitrateText();
  // The text of status bar panel Index (0 ... 8).
  QString StatusPanelText(int Index) const;
  QString StatusToolTip() const;

  // Options dialog.
  void OptionsButtonClick(QObject* Sender);

  // Settings store, on the open Graph key.
  void SaveSettings(TSettingsStore& Store);
  void LoadSettings(TSettingsStore& Store);

signals:
  // The user's commits (Home and End even when the selection stays; a drag only at its
  // release), not every change of the model's values.
  void SelectionChange(QObject* Sender);
  void CursorMove(QObject* Sender);
  // A load's progress, 0 ... 100; a load asks for it only when something listens.
  void Progress(QObject* Sender, int Percent);
  // Shown or hidden by the program (not by the window system's own minimising).
  void Shown(QObject* Sender);
  void Hidden(QObject* Sender);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Resizes of GraphPanel, the paint of AxisImage and the Go to box's Enter.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  const TDisplayMode* FDisplayMode = nullptr;  // shared instance, not owned
  TPaintScrollBox* FPaintBox = nullptr;        // owned as a child widget
  std::unique_ptr<TGraphColors> FColors;
  bool FSelecting = false;

  std::unique_ptr<Ui::GraphForm> FUi;
  // The picture AxisImage shows; RedrawAxis sizes it to the image and repaints it whole.
  QImage FAxisBitmap;

  void ShowFormat();
  void PaintAxisImage();
  bool PlaceCursor(int32_t Frame);
  void FitStatusPanels();
  void SetPanelText(int Index, const QString& Text);
  void FitAxisWidth(int32_t Width);

  TGraphModel* FModel = nullptr;  // owned as a child object
  static const TKeyBinding<TGraphForm> FPlotKeys[];
  // The find keys' step: the cursor goes to the frame Find gives (none for -1).
  bool FindFrame(int32_t (*Find)(const TGraphForm& Form));
  int32_t LargestInView() const;
};
