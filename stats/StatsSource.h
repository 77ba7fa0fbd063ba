#pragma once
// A statistics file read once: the reader's rules for opening it and one read of all its
// bytes into a buffer of the caller's kind (std::string, QByteArray), so that the listing and
// the parser see the very same bytes however the file changes meanwhile.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/Exceptions.h"
#include "stats/Prefault.h"

// An open refused or failed: the reader's error (2, 3, 4, 5 or "I/O error %d") and the
// system's error number, which is 0 for a FIFO or a device (refused before anything opens it).
class EStatsOpenError : public EInOutError {
public:
  EStatsOpenError(const EInOutError& Error, int SystemError) : EInOutError(Error), SystemError(SystemError) {}
  int SystemError;
};

// A read that failed after the bytes already read: the reader's error for it. Code 0: none.
struct TStatsReadError {
  int Code = 0;
  std::string Message;
};

// The bytes of a statistics file as its one read left them. A byte must be readable after
// them (std::string and QByteArray keep a 0 there); ReadError stands after the last byte.
struct TStatsText {
  std::string_view Bytes;
  TStatsReadError ReadError;
};

// Bytes for ReadStatsFile without Qt: unlike std::string, growing leaves the new bytes
// unwritten (the read writes them), so a large file's buffer is not first filled with zeros.
// A 0 byte always follows the data.
class TStatsBytes {
public:
  size_t size() const { return FSize; }
  size_t capacity() const { return FCapacity; }
  char* data() { return FData.get(); }
  const char* data() const { return FData.get(); }
  void reserve(size_t Capacity);
  void resize(size_t Size);
  void shrink_to_fit();

private:
  void Reallocate(size_t Capacity);
  std::unique_ptr<char[]> FData{new char[1]()};
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// The system's read, replaceable so that tests can make a read fail or the file change at a
// chosen point. Returns the previous one; an empty function restores the system's.
using TStatsReadFunction = std::function<ssize_t(int File, void* Buffer, size_t Count)>;
TStatsReadFunction SetStatsReadFunction(TStatsReadFunction Read);

namespace StatsSourceDetail {

// Read-only and never blocking: a path that names a folder, a FIFO or a device is refused
// with 5 "File access denied" before it is opened (a FIFO's open would block, /dev/zero would
// never end). Raises EStatsOpenError; returns the descriptor and the size of the file.
int OpenStatsFile(const std::string& FileName, int64_t& Size);
ssize_t ReadBlock(int File, void* Buffer, size_t Count);
void CloseStatsFile(int File);
TStatsReadError ReadErrorOf(int SystemError);
// Large pages spare a big file's buffer most of its page faults; where declined, nothing changes.
void AdviseHugePages(void* Data, size_t Size);

}  // namespace StatsSourceDetail

// Opens FileName by the reader's rules and reads every byte into Bytes, replacing what it
// held; a read that fails keeps the bytes before it and returns its error. Bytes are read into
// a buffer of the file's size, and what lies beyond (a file that grew meanwhile) in blocks.
template <class TBytes>
TStatsReadError ReadStatsFile(const std::string& FileName, TBytes& Bytes) {
  using namespace StatsSourceDetail;
  int64_t size = 0;
  const int file = OpenStatsFile(FileName, size);
  struct TCloser {
    int File;
    ~TCloser() { CloseStatsFile(File); }
  } closer{file};
  constexpr int64_t Block = 65536;
  TStatsReadError error;
  Bytes.resize(0);
  // Room for one block more: the read that finds the end (or a file that grew a little) then
  // needs no new buffer, so the file's bytes are never copied.
  Bytes.reserve(static_cast<decltype(Bytes.size())>(size + Block));
  Bytes.resize(static_cast<decltype(Bytes.size())>(size));
  AdviseHugePages(Bytes.data(), static_cast<size_t>(Bytes.size()));
  // The read's copy starts at the front; the helper takes the faults a little ahead of it.
  TPrefault prefault;
  if (size > (int64_t{1} << 20)) prefault.Start(Bytes.data() + (int64_t{1} << 20), Bytes.data() + size);
  int64_t used = 0;
  for (;;) {
    if (used == static_cast<int64_t>(Bytes.size())) {
      prefault.Stop();
      Bytes.resize(static_cast<decltype(Bytes.size())>(used + Block));
    }
    const ssize_t got = ReadBlock(file, Bytes.data() + used, static_cast<size_t>(Bytes.size() - used));
    if (got < 0) {
      error = ReadErrorOf(static_cast<int>(-got));
      break;
    }
    if (got == 0) break;
    used += got;
  }
  prefault.Stop();
  Bytes.resize(static_cast<decltype(Bytes.size())>(used));
  if (Bytes.capacity() > Bytes.size() + Bytes.size() / 8 + Block) Bytes.shrink_to_fit();
  return error;
}
