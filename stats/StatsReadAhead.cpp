#include "stats/StatsReadAhead.h"

#include <algorithm>
#include <system_error>

using namespace StatsSourceDetail;

namespace {

// The helper hands on the bytes a block at a time: small enough that the parse starts soon,
// large enough that waking the parser costs nothing.
constexpr size_t HelperBlock = size_t{1} << 20;
constexpr size_t Block = 65536;

}  // namespace

TReadAhead::TReadAhead(const std::string& FileName) : FFile(OpenStatsFile(FileName, FSize)) {
  // Room for one block more, as ReadStatsFile keeps: the read that finds the end needs no new
  // buffer.
  FBytes.reserve(static_cast<size_t>(FSize) + Block);
  FBytes.resize(static_cast<size_t>(FSize));
  AdviseHugePages(FBytes.data(), FBytes.size());
  try {
    FThread = std::thread([this] { ReadAll(); });
  } catch (const std::system_error&) {
    // No thread to be had: the read runs first, the parse after it.
    ReadAll();
  }
}

TReadAhead::~TReadAhead() {
  if (FThread.joinable()) FThread.join();
  CloseStatsFile(FFile);
}

void TReadAhead::ReadAll() {
  // The read's copy starts at the front; a second helper takes the faults a little ahead of it.
  TPrefault prefault;
  if (FBytes.size() > HelperBlock) prefault.Start(FBytes.data() + HelperBlock, FBytes.data() + FBytes.size());
  size_t used = 0;
  bool atEnd = false;
  TStatsReadError error;
  while (used < FBytes.size()) {
    const ssize_t got = ReadBlock(FFile, FBytes.data() + used, std::min(HelperBlock, FBytes.size() - used));
    if (got < 0) error = ReadErrorOf(static_cast<int>(-got));
    if (got <= 0) {
      atEnd = true;
      break;
    }
    used += static_cast<size_t>(got);
    const std::lock_guard<std::mutex> lock(FMutex);
    FRead = used;
    FCome.notify_one();
  }
  prefault.Stop();
  const std::lock_guard<std::mutex> lock(FMutex);
  FRead = used;
  FAtEnd = atEnd;
  FError = error;
  FDone = true;
  FCome.notify_one();
}

std::string_view TReadAhead::Wait(size_t Bytes) {
  std::unique_lock<std::mutex> lock(FMutex);
  FCome.wait(lock, [&] { return FRead >= Bytes || FDone; });
  return std::string_view(FBytes.data(), FRead);
}

bool TReadAhead::HelperDone() {
  const std::lock_guard<std::mutex> lock(FMutex);
  return FDone;
}

TStatsText TReadAhead::Finish() {
  if (FThread.joinable()) FThread.join();
  size_t used = FRead;
  // A file that grew after the open: the rest in blocks, as ReadStatsFile reads it.
  while (!FAtEnd) {
    // Grown by half at a time, so that a file growing fast is not copied at every block.
    if (used + Block > FBytes.capacity()) FBytes.reserve(std::max(used + Block, FBytes.capacity() / 2 * 3));
    FBytes.resize(used + Block);
    const ssize_t got = ReadBlock(FFile, FBytes.data() + used, FBytes.size() - used);
    if (got < 0) FError = ReadErrorOf(static_cast<int>(-got));
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  FAtEnd = true;
  FRead = used;
  FBytes.resize(used);
  return TStatsText{std::string_view(FBytes.data(), used), FError};
}
