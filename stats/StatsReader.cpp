#include "stats/StatsReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Numbers.h"

namespace {

// Large blocks keep the number of system calls negligible against the parsing.
constexpr size_t BufferSize = size_t{1} << 20;

// A system failure that is none of the reader's named cases keeps the system's own number.
EInOutError SystemError(int err) {
  if (err == EACCES || err == EPERM) return MakeInOutError(5);
  if (err == EMFILE || err == ENFILE) return MakeInOutError(4);
  return EInOutError(err, "I/O error " + std::to_string(err));
}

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

}  // namespace

// Past the data: a 0 that ends every scan of digits.
constexpr size_t BufferSlack = 1;

TStatsReader::TStatsReader() : FBuffer(new unsigned char[BufferSize + BufferSlack]()) {}

TStatsReader::~TStatsReader() { Close(); }

void TStatsReader::Open(const std::string& fileName) {
  Close();
  if (fileName.empty()) throw MakeInOutError(3);
  // Non-blocking, so that a FIFO named as the file cannot hang the open; only regular files
  // are read (a folder or a device is refused as access denied).
  const int file = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) throw OpenError(errno, fileName);
  struct stat st;
  if (::fstat(file, &st) != 0) {
    const int err = errno;
    ::close(file);
    throw SystemError(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(file);
    throw MakeInOutError(5);
  }
  ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
  FFile = file;
  FFileSize = static_cast<int64_t>(st.st_size);
  FBytesRead = 0;
  FPos = FEnd = 0;
  FBuffer[0] = 0;
  FFileEnded = false;
  FErrorCode = 0;
  FErrorMessage.clear();
}

void TStatsReader::Close() {
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
  FPos = FEnd = 0;
  FBuffer[0] = 0;
  FFileEnded = true;
}

bool TStatsReader::Fill() {
  if (FFileEnded) return FPos < FEnd;
  if (FPos > 0) {
    std::memmove(&FBuffer[0], &FBuffer[FPos], FEnd - FPos);
    FEnd -= FPos;
    FPos = 0;
  }
  while (!FFileEnded && FEnd < BufferSize) {
    const ssize_t n = ::read(FFile, &FBuffer[FEnd], BufferSize - FEnd);
    if (n < 0) {
      if (errno == EINTR) continue;
      const EInOutError error = SystemError(errno);
      RecordError(error.ErrorCode, error.Message);
      FFileEnded = true;
      break;
    }
    if (n == 0) {
      FFileEnded = true;
      break;
    }
    // Ctrl+Z ends the file: nothing behind it is read.
    const void* eof = std::memchr(&FBuffer[FEnd], 26, static_cast<size_t>(n));
    if (eof) {
      const size_t kept = static_cast<size_t>(static_cast<const unsigned char*>(eof) - &FBuffer[FEnd]);
      FEnd += kept;
      FBytesRead += static_cast<int64_t>(kept);
      FFileEnded = true;
      break;
    }
    FEnd += static_cast<size_t>(n);
    FBytesRead += n;
    if (FEnd - FPos >= StatsTokenWindow) break;
  }
  FBuffer[FEnd] = 0;
  return FPos < FEnd;
}

int32_t TStatsReader::ReadIntegerSlow(size_t window) {
  const char* const start = reinterpret_cast<const char*>(&FBuffer[FPos]);
  size_t length = 0;
  while (length<window&& static_cast<unsigned char>(start[length])> 32) ++length;
  const std::optional<int32_t> value = ParseInt32Token(std::string_view(start, length));
  FPos += length;
  if (!value) {
    RecordError(106, MakeInOutError(106).Message);
    return 0;
  }
  return *value;
}

void TStatsReader::RecordError(int code, std::string message) {
  FErrorCode = code;
  FErrorMessage = std::move(message);
}

void TStatsReader::RaisePendingError() {
  if (FErrorCode == 0) return;
  EInOutError error(FErrorCode, std::move(FErrorMessage));
  FErrorCode = 0;
  FErrorMessage.clear();
  throw error;
}
