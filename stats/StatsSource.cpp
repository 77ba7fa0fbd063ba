/*
 * Gets the bytes of a statistics file from the system and turns system failures into the reader's
 * error numbers. OpenStatsFile gives a descriptor and the size at the open. The caller makes room
 * in a TStatsBytes, fills it by repeated ReadBlock calls, passes a failed read's number to
 * ReadErrorOf, and closes the descriptor with CloseStatsFile.
 */
#include "stats/StatsSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/SafeFile.h"

namespace {

// A system failure that is none of the reader's named cases keeps the system's own number.
EInOutError SystemError(int err) {
  if (err == EACCES || err == EPERM) return MakeInOutError(5);
  if (err == EMFILE || err == ENFILE) return MakeInOutError(4);
  return EInOutError(err, "I/O error " + std::to_string(err));
}

// The part before the last slash is tested: "logs/a.stats" tests "logs", "a.stats" tests ".", and
// "/a.stats" tests "/", which would otherwise be cut to an empty name.
bool FolderExists(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : fileName.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

EInOutError OpenError(int err, const std::string& fileName) {
  switch (err) {
    case ENOENT:
      // ENOENT comes for a missing file and a missing folder alike, so the folder is looked up to
      // tell 2 from 3.
      return MakeInOutError(FolderExists(fileName) ? 2 : 3);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return MakeInOutError(3);
    case EISDIR:
      return MakeInOutError(5);
    default:
      return SystemError(err);
  }
}

// Only a regular file is read: a folder is refused as the system refuses reading it, anything
// else (FIFO, device, socket) as access denied.
[[noreturn]] void RefuseKind(mode_t mode) {
  throw EStatsOpenError(MakeInOutError(5), S_ISDIR(mode) ? EISDIR : 0);
}

TStatsReadFunction& ReadFunction() {
  static TStatsReadFunction read;
  return read;
}

}  // namespace

TStatsReadFunction SetStatsReadFunction(TStatsReadFunction Read) {
  // The swap hands back the previous function, so a caller can put it back later; an empty one
  // makes ReadBlock use the system's read.
  std::swap(Read, ReadFunction());
  return Read;
}

namespace StatsSourceDetail {

int OpenStatsFile(const std::string& FileName, int64_t& Size) {
  if (FileName.empty()) throw EStatsOpenError(MakeInOutError(3), ENOENT);
  struct stat st;
  int err = 0;
  const int file = SafeFile::OpenRegularFile(FileName, true, st, err);
  if (file < 0) {
    // With err 0 no system call failed: the file's kind was refused, and st tells which kind.
    if (err == 0) RefuseKind(st.st_mode);
    throw EStatsOpenError(OpenError(err, FileName), err);
  }
  ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
  Size = static_cast<int64_t>(st.st_size);
  return file;
}

// Returns the bytes read, 0 at the end, or the negated errno, which callers negate again for
// ReadErrorOf. A read interrupted by a signal is repeated.
ssize_t ReadBlock(int File, void* Buffer, size_t Count) {
  for (;;) {
    const TStatsReadFunction& read = ReadFunction();
    const ssize_t got = read ? read(File, Buffer, Count) : ::read(File, Buffer, Count);
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

void CloseStatsFile(int File) { ::close(File); }

TStatsReadError ReadErrorOf(int SystemErrorNumber) {
  const EInOutError error = SystemError(SystemErrorNumber);
  return {error.ErrorCode, error.Message};
}

void AdviseHugePages(void* Data, size_t Size) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the range shrinks to whole pages inside the buffer:
  // with 4096-byte pages, 0x1010 becomes 0x2000.
  const auto begin = (reinterpret_cast<uintptr_t>(Data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(Data) + Size) & ~(page - 1);
  // Adding to begin, not subtracting it from end, keeps a tiny buffer, whose end may round below
  // begin, from wrapping to a huge size.
  if (end > begin + (uintptr_t{2} << 20))
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace StatsSourceDetail

void TStatsBytes::reserve(size_t Capacity) {
  if (Capacity > FCapacity) Reallocate(Capacity);
}

void TStatsBytes::resize(size_t Size) {
  if (Size > FCapacity) Reallocate(Size);
  FSize = Size;
  FData[FSize] = 0;
}

void TStatsBytes::shrink_to_fit() {
  if (FCapacity > FSize) Reallocate(FSize);
}

void TStatsBytes::Reallocate(size_t Capacity) {
  // The extra byte holds the 0 that resize writes after the data even when the size equals the
  // capacity.
  std::unique_ptr<char[]> data(new char[Capacity + 1]);
  std::memcpy(data.get(), FData.get(), std::min(FSize, Capacity));
  FData = std::move(data);
  FCapacity = Capacity;
}
