#pragma once
// The read-only text reader under ReadStatsLine. It reads the bytes of a statistics file as its
// one read left them (stats/StatsSource.h), treats a Ctrl+Z byte as the end of the file and keeps
// one pending error: the last recorded. A read that failed is recorded once the reader reaches
// the place where it failed, so it is raised wherever it falls.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "stats/FrameInfo.h"
#include "stats/StatsSource.h"

class TStatsReader {
public:
  TStatsReader() = default;
  TStatsReader(const TStatsReader&) = delete;
  TStatsReader& operator=(const TStatsReader&) = delete;

  // Reads the file once by the reader's rules and reads from those bytes; raises EInOutError
  // 2, 3, 4, 5 or "I/O error %d" when the file cannot be opened.
  void Open(const std::string& fileName);
  // Reads from bytes that the caller keeps unchanged until Close.
  void Open(const TStatsText& text);
  void Close();
  bool IsOpen() const { return FOpen; }
  // The number of bytes the file's read gave.
  int64_t FileSize() const { return FSize; }
  // The number of bytes consumed since the open.
  int64_t Position() const { return static_cast<int64_t>(FPos); }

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

  // The common case of ReadStatsLine, many lines in one go: passes to add, in file order, the
  // record of every line that holds a type byte and six plain decimal numbers, and stops before
  // the first line that does not (hex, a bad or long token, a line cut by the end of the data)
  // or when an error is pending; that line then takes ReadStatsLine with the same result.
  template <class TAdd>
  inline void ReadPlainLines(TAdd&& add);

  bool HasError() const { return FErrorCode != 0; }
  // Raises the pending error, if any, and clears it.
  void RaisePendingError();

private:
  void OpenBytes(const TStatsText& text);
  // At the end of the bytes: records the read error that ended them, once; false then.
  bool Fill();
  int32_t ReadIntegerSlow(size_t window);
  void RecordError(int code, std::string message);

  TStatsBytes FOwned;  // the bytes of a file opened by name
  // The byte at FEnd is always readable and no digit: the 0 after the data or a Ctrl+Z.
  const unsigned char* FBuffer = reinterpret_cast<const unsigned char*>("");
  size_t FPos = 0;
  size_t FEnd = 0;
  int64_t FSize = 0;
  bool FOpen = false;
  TStatsReadError FReadError;  // the read that cut the bytes short, until the reader gets there
  int FErrorCode = 0;
  std::string FErrorMessage;
};

// The hot paths are inline: a plain decimal token is converted in place, anything else (hex,
// long runs of leading zeros, overflow, garbage) goes through the general token rules.
inline int32_t TStatsReader::ReadInteger() {
  for (;;) {
    while (FPos < FEnd && FBuffer[FPos] <= 32) ++FPos;
    if (FPos < FEnd) break;
    if (!Fill()) return 0;
  }
  const unsigned char* const start = &FBuffer[FPos];
  const unsigned char* const dataEnd = FBuffer + FEnd;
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

namespace StatsReaderDetail {

// One blank-separated plain decimal number that ends before limit; false for anything else.
// The digit loop needs no bounds check: the byte at the end of the data is never a digit.
// Bytes one at a time with early exits measured faster here than eight-byte tricks or
// checks without branches: the lengths of real numbers repeat and predict well.
inline bool ReadPlainNumber(const unsigned char*& p, const unsigned char* limit, int32_t& result) {
  while (*p <= 32)  // p may start at limit, where a 0 or a Ctrl+Z stands
    if (++p >= limit) return false;
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const unsigned char* const digits = p;
  uint64_t value = 0;
  while (static_cast<unsigned>(*p - '0') <= 9) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  if (p == digits || p - digits > 10 || p >= limit || *p > 32 || value > 2147483647u + (negative ? 1u : 0u))
    return false;
  result = static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  return true;
}

}  // namespace StatsReaderDetail

template <class TAdd>
inline void TStatsReader::ReadPlainLines(TAdd&& add) {
  using StatsReaderDetail::ReadPlainNumber;
  if (FErrorCode != 0) return;
  const unsigned char* const base = FBuffer;
  const unsigned char* const limit = base + FEnd;
  const unsigned char* p = base + FPos;
  while (p < limit) {
    TFrameInfo line;
    const unsigned char* q = p;
    line.FrameType = static_cast<char>(*q++);
    if (!ReadPlainNumber(q, limit, line.Quant) || !ReadPlainNumber(q, limit, line.KBlocks) ||
        !ReadPlainNumber(q, limit, line.MBlocks) || !ReadPlainNumber(q, limit, line.UBlocks) ||
        !ReadPlainNumber(q, limit, line.Length) || !ReadPlainNumber(q, limit, line.HLength))
      return;
    while (*q != '\n')
      if (++q == limit) return;
    p = q + 1;
    FPos = static_cast<size_t>(p - base);
    add(line);
  }
}

inline void TStatsReader::SkipLine() {
  const void* lf = std::memchr(FBuffer + FPos, '\n', FEnd - FPos);
  if (lf) {
    FPos = static_cast<size_t>(static_cast<const unsigned char*>(lf) - FBuffer) + 1;
    return;
  }
  FPos = FEnd;
  Fill();
}
