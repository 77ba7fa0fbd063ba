#pragma once
// The files the program keeps on its own account (the settings store and its kept copy, the
// frame-table cache): written whole or not at all and never through a link, read only when they
// are regular files and only up to a bound. Every file the program reads goes through
// OpenRegularFile, so that a FIFO never blocks an open and a device is never read.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace SafeFile {

// The steps of a replacement that touch the disk, in the order they run.
enum class TStep { Create, Write, Sync, Close, Rename };
// Tests make a step fail as the system would: the error number it fails with, or 0 to let it run.
using TFault = std::function<int(TStep Step)>;

// Replaces the file Name with Bytes: a new file is made in Name's folder (O_CREAT | O_EXCL |
// O_NOFOLLOW, so nothing that is there already is opened) with Mode, every write, the fsync and
// the close are checked, and only then is it renamed over Name. Whatever Name is (a link, a
// FIFO, another user's file) is replaced, never followed or written; Name is always either the
// old file whole or the new one whole. Returns 0 or the error number of the step that failed;
// the new file is then removed.
int Replace(const std::string& Name, std::string_view Bytes, mode_t Mode, const TFault& Fault = {});

// Makes Folder and any missing folder above it, each with mode 0700. Returns 0 or the error number.
int MakeFolders(const std::string& Folder);

// Opens Name read-only without blocking when it is a regular file, checked before the open and
// again on the open descriptor (the name may change in between). FollowLinks false: a symbolic
// link at Name is refused as what it is. Returns the descriptor, in blocking mode, with Status
// filled; or -1 with Error the system's error number, or Error 0 and Status.st_mode the kind of
// file refused (a folder, a FIFO, a device, a link).
int OpenRegularFile(const std::string& Name, bool FollowLinks, struct stat& Status, int& Error);

enum class TReadStatus { Read, Missing, NotRegular, TooLarge, Failed };

struct TRead {
  TReadStatus Status = TReadStatus::Failed;
  int Error = 0;      // the system's error number for Missing and Failed
  mode_t Kind = 0;    // the file's type and permissions (Read, NotRegular, TooLarge)
  int64_t Limit = 0;  // the bound it was read within
  // "it is not a regular file", "it is larger than N bytes", the system's text.
  std::string Reason() const;
};

// Reads a regular file of at most Limit bytes whole into Bytes (std::string, QByteArray).
template <class TBytes>
TRead ReadRegularFile(const std::string& Name, int64_t Limit, bool FollowLinks, TBytes& Bytes);

namespace Detail {
// The read loop on an open descriptor: ≤ Limit bytes appended through Grow (which returns the
// buffer for n more bytes); returns 0, -1 for more than Limit, or an error number.
int ReadAll(int File, int64_t Size, int64_t Limit,
            const std::function<char*(int64_t Have, int64_t More)>& Grow, int64_t& Used);
void Close(int File);
}  // namespace Detail

template <class TBytes>
TRead ReadRegularFile(const std::string& Name, int64_t Limit, bool FollowLinks, TBytes& Bytes) {
  TRead result;
  result.Limit = Limit;
  struct stat st {};
  int error = 0;
  Bytes.resize(0);
  const int file = OpenRegularFile(Name, FollowLinks, st, error);
  if (file < 0) {
    result.Error = error;
    result.Kind = st.st_mode;
    result.Status = error == ENOENT ? TReadStatus::Missing
                    : error         ? TReadStatus::Failed
                                    : TReadStatus::NotRegular;
    return result;
  }
  result.Kind = st.st_mode;
  int64_t used = 0;
  const int code = Detail::ReadAll(
      file, static_cast<int64_t>(st.st_size), Limit,
      [&](int64_t have, int64_t more) {
        Bytes.resize(static_cast<decltype(Bytes.size())>(have + more));
        return Bytes.data() + have;
      },
      used);
  Detail::Close(file);
  Bytes.resize(static_cast<decltype(Bytes.size())>(used));
  result.Status = code == 0 ? TReadStatus::Read : code < 0 ? TReadStatus::TooLarge : TReadStatus::Failed;
  result.Error = code > 0 ? code : 0;
  if (code != 0) Bytes.resize(0);
  return result;
}

}  // namespace SafeFile
