#include "core/SafeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <system_error>

namespace SafeFile {

namespace {

int Injected(const TFault& fault, TStep step) { return fault ? fault(step) : 0; }

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string BaseOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A name for the new file that no file of the folder is likely to have: the target's own name,
// a dot and random letters, so that an interrupted save is recognisable beside it.
std::string TemporaryName(const std::string& base) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = base + '.';
  for (int i = 0; i < 8; ++i) name += Letters[random() % 36];
  return name;
}

int WriteAll(int file, std::string_view bytes, const TFault& fault) {
  for (size_t done = 0; done < bytes.size();) {
    if (const int e = Injected(fault, TStep::Write)) return e;
    const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n == 0)
      return ENOSPC;
    else if (errno != EINTR)
      return errno;
  }
  return 0;
}

}  // namespace

int Replace(const std::string& Name, std::string_view Bytes, mode_t Mode, const TFault& Fault) {
  // The folder is held open, so that the new file and the rename are in the same folder even
  // when its path is changed meanwhile.
  const int folder = ::open(FolderOf(Name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  const std::string base = BaseOf(Name);
  std::string temporary;
  int file = -1;
  int error = Injected(Fault, TStep::Create);
  for (int attempt = 0; !error && file < 0; ++attempt) {
    temporary = TemporaryName(base);
    file = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0 && (errno != EEXIST || attempt >= 100)) error = errno;
  }
  if (error) {
    ::close(folder);
    return error;
  }
  // The mode exactly, whatever the umask; a file system without permissions keeps it private.
  (void)::fchmod(file, Mode & 07777);
  error = WriteAll(file, Bytes, Fault);
  // Space that the file system only allocates at the flush is found missing here; a file
  // system that cannot flush at all is no reason to refuse the file.
  if (!error && !(error = Injected(Fault, TStep::Sync)) && ::fsync(file) != 0)
    if (errno != EINVAL && errno != ENOTSUP) error = errno;
  if (!error) error = Injected(Fault, TStep::Close);
  if (::close(file) != 0 && !error) error = errno;
  if (!error) error = Injected(Fault, TStep::Rename);
  if (!error && ::renameat(folder, temporary.c_str(), folder, base.c_str()) != 0) error = errno;
  if (error) ::unlinkat(folder, temporary.c_str(), 0);
  ::close(folder);
  return error;
}

int MakeFolders(const std::string& Folder) {
  struct stat st {};
  if (Folder.empty() || ::stat(Folder.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode) || Folder.empty() ? 0 : ENOTDIR;
  const std::string parent = FolderOf(Folder);
  if (parent != Folder)
    if (const int e = MakeFolders(parent)) return e;
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

int OpenRegularFile(const std::string& Name, bool FollowLinks, struct stat& Status, int& Error) {
  Error = 0;
  Status = {};
  if (Name.empty()) {
    Error = ENOENT;
    return -1;
  }
  const int checked = FollowLinks ? ::stat(Name.c_str(), &Status) : ::lstat(Name.c_str(), &Status);
  if (checked == 0 && !S_ISREG(Status.st_mode)) return -1;
  // Still non-blocking and checked again once open: the name may have changed in between.
  const int file =
      ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (FollowLinks ? 0 : O_NOFOLLOW));
  if (file < 0) {
    Error = errno;
    // A link put there since the check.
    if (Error == ELOOP && !FollowLinks && ::lstat(Name.c_str(), &Status) == 0 && S_ISLNK(Status.st_mode))
      Error = 0;
    return -1;
  }
  if (::fstat(file, &Status) != 0) {
    Error = errno;
    ::close(file);
    return -1;
  }
  if (!S_ISREG(Status.st_mode)) {
    ::close(file);
    return -1;
  }
  ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
  return file;
}

std::string TRead::Reason() const {
  switch (Status) {
    case TReadStatus::Read:
      return {};
    case TReadStatus::NotRegular:
      return S_ISLNK(Kind) ? "it is a symbolic link" : "it is not a regular file";
    case TReadStatus::TooLarge:
      return "it is larger than " + std::to_string(Limit) + " bytes";
    default:
      return std::generic_category().message(Error);
  }
}

namespace Detail {

int ReadAll(int File, int64_t Size, int64_t Limit,
            const std::function<char*(int64_t Have, int64_t More)>& Grow, int64_t& Used) {
  Used = 0;
  if (Size > Limit) return -1;
  constexpr int64_t Block = 65536;
  // The file's size and one block more: the read that finds the end then needs no new buffer.
  int64_t room = Size + 1;
  char* buffer = Grow(0, room);
  for (;;) {
    if (room == 0) {
      if (Used > Limit) return -1;
      room = Block;
      buffer = Grow(Used, room);
    }
    const ssize_t got = ::read(File, buffer, static_cast<size_t>(room));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return Used > Limit ? -1 : 0;
    Used += got;
    buffer += got;
    room -= got;
  }
}

void Close(int File) { ::close(File); }

}  // namespace Detail

}  // namespace SafeFile
