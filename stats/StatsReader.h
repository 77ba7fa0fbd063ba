#pragma once
// The buffered, read-only text reader under ReadStatsLine. It reads the file in large blocks,
// treats a Ctrl+Z byte as the end of the file and keeps one pending error: the last recorded.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

class TStatsReader {
public:
  TStatsReader();
  ~TStatsReader();
  TStatsReader(const TStatsReader&) = delete;
  TStatsReader& operator=(const TStatsReader&) = delete;

  // Opens read-only; raises EInOutError 2, 3, 4, 5 or "I/O error %d" at once.
  void Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return FFile >= 0; }
  // The size of the open file when it was opened.
  int64_t FileSize() const { return FFileSize; }

  // True when no byte remains or the next one is Ctrl+Z. Consumes nothing.
  bool AtEnd() { return FPos == FEnd && !Fill(); }
  // The next byte, consumed; 26 at the end of the file.
  char ReadChar() {
    if (FPos == FEnd && !Fill()) return 26;
    return static_cast<char>(FBuffer[FPos++]);
  }
  // Skips control bytes and blanks, then reads a token of at most 32 bytes as a 32-bit
  // integer; 0 at the end of the file. A token that is no such number records error 106.
  inline int32_t ReadInteger();
  // Consumes everything up to and including the next LF.
  inline void SkipLine();

  bool HasError() const { return FErrorCode != 0; }
  // Raises the pending error, if any, and clears it.
  void RaisePendingError();

private:
  // Keeps the unread bytes and appends more; false when nothing is left to read.
  bool Fill();
  int32_t ReadIntegerSlow(size_t window);
  void RecordError(int code, std::string message);

  int FFile = -1;
  int64_t FFileSize = 0;
  std::unique_ptr<unsigned char[]> FBuffer;
  size_t FPos = 0;
  size_t FEnd = 0;
  bool FFileEnded = false;  // no more bytes will come: end of file, Ctrl+Z or a read error
  int FErrorCode = 0;
  std::string FErrorMessage;
};

// A token is at most 32 bytes; one more byte of look-ahead tells where it ends.
inline constexpr size_t StatsTokenWindow = 33;

// The hot paths are inline: a plain decimal token is converted in place, anything else (hex,
// long runs of leading zeros, overflow, garbage) goes through the general token rules.
inline int32_t TStatsReader::ReadInteger() {
  for (;;) {
    while (FPos < FEnd && FBuffer[FPos] <= 32) ++FPos;
    if (FPos < FEnd) break;
    if (!Fill()) return 0;
  }
  if (FEnd - FPos < StatsTokenWindow && !FFileEnded) Fill();
  const unsigned char* const start = &FBuffer[FPos];
  const unsigned char* const dataEnd = &FBuffer[0] + FEnd;
  const unsigned char* q = start;
  bool negative = false;
  if (*q == '-' || *q == '+') {
    negative = *q == '-';
    ++q;
  }
  const unsigned char* const digits = q;
  uint64_t value = 0;
  while (q < dataEnd && q - digits < 10 && static_cast<unsigned>(*q - '0') <= 9) {
    value = value * 10 + static_cast<unsigned>(*q - '0');
    ++q;
  }
  if (q > digits && (q == dataEnd || *q <= 32) && value <= 2147483647u + (negative ? 1u : 0u)) {
    FPos += static_cast<size_t>(q - start);
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  }
  return ReadIntegerSlow(FEnd - FPos < 32 ? FEnd - FPos : 32);
}

inline void TStatsReader::SkipLine() {
  for (;;) {
    const void* lf = std::memchr(&FBuffer[FPos], '\n', FEnd - FPos);
    if (lf) {
      FPos = static_cast<size_t>(static_cast<const unsigned char*>(lf) - &FBuffer[0]) + 1;
      return;
    }
    FPos = FEnd;
    if (!Fill()) return;
  }
}
