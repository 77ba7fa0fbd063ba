#pragma once
// A statistics file read by a helper thread while the caller parses the bytes that have come,
// so that a large file's read and its parse run side by side. The helper reads as many bytes
// as the file had when it was opened, into one buffer that does not move meanwhile; what lies
// beyond (a file that grew) the caller reads once the helper is done, as ReadStatsFile does.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "stats/StatsSource.h"

class TReadAhead {
public:
  // Opens the file by the reader's rules, raising the open's errors.
  explicit TReadAhead(const std::string& FileName);
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The file's size at the open.
  int64_t Size() const { return FSize; }
  // Waits until at least Bytes have come or the helper is done; returns the bytes come so far.
  std::string_view Wait(size_t Bytes);
  // Whether the helper is done and Wait returns every byte it will read.
  bool HelperDone();
  // Every byte of the file, read to its end, and the error of a read that failed.
  TStatsText Finish();

private:
  void ReadAll();

  int64_t FSize = 0;  // before FFile, which the open that sets it initialises
  int FFile;
  TStatsBytes FBytes;
  std::mutex FMutex;
  std::condition_variable FCome;
  size_t FRead = 0;  // the bytes come, under FMutex
  bool FDone = false;
  bool FAtEnd = false;  // the helper found the end before the size or a read failed
  TStatsReadError FError;
  std::thread FThread;
};
