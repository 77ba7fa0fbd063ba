// The statistics reader over whole files, against a literal reference of the line rules:
// the same records, the same totals and the same error. The reference reads a string byte by
// byte; the reader under test reads the file in blocks with its fast path for plain lines.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "stats/StatsFile.h"

namespace {

struct TReference {
  std::string Data;
  size_t Pos = 0;
  int Error = 0;

  explicit TReference(std::string data) : Data(std::move(data)) {
    const size_t eof = Data.find('\x1a');
    if (eof != std::string::npos) Data.resize(eof);  // Ctrl+Z ends the file
  }
  bool AtEnd() const { return Pos >= Data.size(); }
  char ReadChar() { return AtEnd() ? '\x1a' : Data[Pos++]; }
  static bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }
  int32_t ReadInteger() {
    while (!AtEnd() && Blank(Data[Pos])) ++Pos;
    if (AtEnd()) return 0;
    const size_t start = Pos;
    while (!AtEnd() && !Blank(Data[Pos]) && Pos - start < 32) ++Pos;
    const auto value = ParseInt32Token(std::string_view(Data).substr(start, Pos - start));
    if (!value) {
      Error = 106;
      return 0;
    }
    return *value;
  }
  void SkipLine() {
    while (!AtEnd() && Data[Pos] != '\n') ++Pos;
    if (!AtEnd()) ++Pos;
  }
};

// Reads as the loader does; returns the error code (0 for none).
int ReferenceRead(const std::string& bytes, std::vector<TFrameInfo>& frames, TStatsTotals& totals) {
  TReference r(bytes);
  for (int i = 0; i < 3; ++i) r.SkipLine();
  while (!r.AtEnd()) {
    TFrameInfo info;
    info.FrameType = r.ReadChar();
    info.Quant = r.ReadInteger();
    info.KBlocks = r.ReadInteger();
    info.MBlocks = r.ReadInteger();
    info.UBlocks = r.ReadInteger();
    info.Length = r.ReadInteger();
    info.HLength = r.ReadInteger();
    r.SkipLine();
    if (r.Error) return r.Error;
    frames.push_back(info);
    totals.TotalSize += info.Length;
    if (info.Length > totals.MaxFrameSize) totals.MaxFrameSize = info.Length;
  }
  return 0;
}

bool SameUpToError(const TFrameInfo& a, const TFrameInfo& b) {
  return a.FrameType == b.FrameType && a.Quant == b.Quant && a.KBlocks == b.KBlocks && a.MBlocks == b.MBlocks &&
         a.UBlocks == b.UBlocks && a.Length == b.Length && a.HLength == b.HLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("stats", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<TFrameInfo> expected;
  TStatsTotals expectedTotals;
  const int expectedError = ReferenceRead(bytes, expected, expectedTotals);

  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  int error = 0;
  try {
    ReadStatsRecords(path, frames, totals);
  } catch (const EInOutError& e) {
    error = e.ErrorCode;
    if (error == 106 && e.Message != "Invalid numeric input") std::abort();
  }
  if (error != expectedError || frames.size() != expected.size()) std::abort();
  for (size_t i = 0; i < frames.size(); ++i)
    if (!SameUpToError(frames[i], expected[i])) std::abort();
  if (totals.TotalSize != expectedTotals.TotalSize || totals.MaxFrameSize != expectedTotals.MaxFrameSize)
    std::abort();
  return 0;
}
