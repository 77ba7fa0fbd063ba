#pragma once
// The frames as CSV (RFC 4180, C locale) and the bitrate of the second around each frame,
// shared by the export command of the windows and the command line.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/EncoderLogs.h"
#include "stats/FrameInfo.h"

// The frames From ... To - 1 of the second around a frame: Window frames from Window / 2
// before it, moved inside the file at either end, so that every frame of a file at least one
// window long has a whole window; a shorter file is one window.
struct TFrameWindow {
  int64_t From, To;
};
TFrameWindow SurroundingWindow(int64_t Frame, int64_t Count, int32_t Window);

// kbps of Frames frames of Bytes at Fps.
double WindowKbps(int64_t Bytes, int64_t Frames, double Fps);

// kbps of the window of one second of frames around a frame (SurroundingWindow), at a given
// frame rate; walks the frames forward with a running sum.
class TSurroundingSecond {
public:
  TSurroundingSecond(const std::vector<TFrameInfo>& Frames, double Fps);
  // False when the rate gives no bitrate (0, negative or not a number).
  bool Defined() const { return FDefined; }
  int32_t WindowFrames() const { return FWindow; }
  // The bitrate around Frame; Frame must not be below the frame of the previous call.
  double KbpsAt(int32_t Frame);

private:
  const std::vector<TFrameInfo>& FFrames;
  double FFps;
  bool FDefined;
  int32_t FWindow;
  int32_t FFrom = 0;  // the running sum covers FFrom ... FTo - 1
  int32_t FTo = 0;
  int64_t FSum = 0;
};

// The columns of the export, in order.
extern const char* const FrameCsvHeader;

// Writes the header row and one row per frame from First to Last (clamped to the list),
// passing the text to Write in pieces of some tens of kilobytes. The quantizer is written as
// the file has it (two decimals for an encoder log), a column the file's format lacks is left
// empty, and a rate of 0 or less leaves the bitrate column empty. The columns a log keeps
// beyond the records (Layout.Kept) follow, each named after its key and as the log wrote it.
// Columns after the file's own (a predicted second pass, another series): a name for the
// header and, per frame, the text of the cell appended to Cell (nothing for an empty one).
struct TCsvColumn {
  std::string Name;
  std::function<void(int32_t Frame, std::string& Cell)> Value;
};
void WriteFramesCsv(const std::vector<TFrameInfo>& Frames, const TStatsLayout& Layout, int32_t First,
                    int32_t Last, double Fps, const std::function<void(std::string_view)>& Write,
                    std::span<const TCsvColumn> Extra = {});

// The same rows one at a time, for a writer that holds only some frames: the header when made,
// then a row for each frame in order (Index its number, Kbps the bitrate of its second), then
// Finish, which hands on the rest of the text.
class TFramesCsv {
public:
  TFramesCsv(const TStatsLayout& Layout, double Fps, const std::function<void(std::string_view)>& Write,
             std::span<const TCsvColumn> Extra = {});
  ~TFramesCsv();
  void Row(int32_t Index, const TFrameInfo& Frame, double Kbps);
  void Finish();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
