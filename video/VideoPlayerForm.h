#pragma once
// The video window: plays the AVI the statistics describe, in step with the graph.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/KeyTable.h"
#include "platform/Keys.h"

class TMediaPlayer;
class TSettingsStore;
class QTimer;
namespace Ui {
class VideoPlayerForm;
}

class TVideoPlayerForm : public QWidget {
  Q_OBJECT
public:
  explicit TVideoPlayerForm(QWidget* Owner = nullptr);
  ~TVideoPlayerForm() override;

  // Opens a video and fits the window to its picture; failures (EMCIDeviceError) reach the caller.
  // While its frames are read the window is shown with the share read in its caption; a later
  // OpenVideo, CancelOpen or hiding the window cancels the read, and this open then fails with
  // EAbort (the window hidden again unless it was shown before).
  void OpenVideo(const QString& FileName);
  void CancelOpen();
  bool IsOpening() const;
  // The open video's frame rate; 0 when no video is open.
  double VideoFrameRate() const;
  void PauseVideo();
  // Whether a video is open, the frame the poll saw last, whether it plays, and how many frames
  // it has (0 without a video).
  bool Opened() const { return FOpened; }
  int32_t CurrentFrame() const { return FCurrentFrame; }
  bool Playing() const;
  int32_t VideoLength() const;
  // The picture shown and its frame, for an export; a null picture when none is shown.
  QImage ShownPicture(int32_t& Frame) const;
  // The player as this window drives it, read-only: its mode, position, picture and where it
  // draws, for callers that watch the video rather than command it (tests, benchmarks).
  const TMediaPlayer& Player() const { return *FPlayer; }
  // The play range (both 0 without a video); SetPlayStart and SetPlayEnd clamp it.
  int32_t PlayStart() const { return FPlayStart; }
  int32_t PlayEnd() const { return FPlayEnd; }
  void SetPlayStart(int32_t n);
  void SetPlayEnd(int32_t n);
  void SeekFrame(int32_t n);

  void PlayButtonClick(QObject* Sender);
  void PauseButtonClick(QObject* Sender);
  void StopButtonClick(QObject* Sender);
  void Back10ButtonClick(QObject* Sender);
  void BackButtonClick(QObject* Sender);
  void NextButtonClick(QObject* Sender);
  void Next10ButtonClick(QObject* Sender);
  // The window's keys, each once: FormKeyDown runs them (once a video is open), Help > Keys
  // lists them.
  static std::span<const TKeyBinding<TVideoPlayerForm>> WindowKeys();
  void FormKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void TimerTimer(QObject* Sender);
  void DoPositionChange();
  // Starts the 100 ms poll unless it runs.
  void EnableTimer();
  // Whether the poll runs, its interval, and the milliseconds to its next tick (-1 when it does
  // not run).
  bool Polling() const;
  int PollInterval() const;
  int NextPollIn() const;

  // Settings store, on the open Video key.
  void SaveSettings(TSettingsStore& Store);
  void LoadSettings(TSettingsStore& Store);

signals:
  // The poll saw the video at another frame.
  void PositionChange(QObject* Sender);
  // Shown or hidden by the program.
  void Shown(QObject* Sender);
  void Hidden(QObject* Sender);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Key preview for FormKeyDown, and the click on the display panel.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  static const TKeyBinding<TVideoPlayerForm> FWindowKeys[];
  std::unique_ptr<Ui::VideoPlayerForm> FUi;
  TMediaPlayer* FPlayer = nullptr;
  QTimer* FTimer = nullptr;
  bool FOpened = false;
  int32_t FPlayStart = 0;
  int32_t FPlayEnd = 0;
  int32_t FCurrentFrame = 0;
  // The frame last reported by PositionChange: the poll reports only a frame that differs.
  int32_t FReportedFrame = 0;
  bool FDoubleClicked = false;
  // Counts the opens: an open that finds it changed was superseded by a later one.
  quint64 FOpenSerial = 0;
  // The window was shown for the frames being read, not by its owner.
  bool FShownForRead = false;
};
