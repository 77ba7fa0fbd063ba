/*
 * Opens statistics text and handles the rare paths behind the header's inline readers. Both Open
 * calls end in OpenBytes, which sets the readable range from FPos to FEnd. Errors met while
 * scanning are stored and thrown only by RaisePendingError.
 */
#include "stats/StatsReader.h"

#include <string_view>

#include "core/Exceptions.h"
#include "core/Numbers.h"

void TStatsReader::Open(const std::string& fileName) {
  Close();
  const TStatsReadError readError = ReadStatsFile(fileName, FOwned);
  // The view points into FOwned, so FOwned must stay untouched until Close.
  OpenBytes(TStatsText{std::string_view(FOwned.data(), FOwned.size()), readError});
}

void TStatsReader::Open(const TStatsText& text) {
  Close();
  OpenBytes(text);
}

void TStatsReader::OpenBytes(const TStatsText& text) {
  // An empty view may have no data at all; the reader always has a readable byte at its end.
  FBuffer = reinterpret_cast<const unsigned char*>(text.Bytes.empty() ? "" : text.Bytes.data());
  FSize = static_cast<int64_t>(text.Bytes.size());
  // Ctrl+Z ends the file: nothing behind it is read, so no read failed there either.
  const void* eof = std::memchr(FBuffer, 26, text.Bytes.size());
  // With 100 bytes and a Ctrl+Z at offset 40, FEnd is 40 while FSize stays 100.
  FEnd = eof ? static_cast<size_t>(static_cast<const unsigned char*>(eof) - FBuffer) : text.Bytes.size();
  FReadError = eof ? TStatsReadError{} : text.ReadError;
  FPos = 0;
  FOpen = true;
  FErrorCode = 0;
  FErrorMessage.clear();
}

void TStatsReader::Close() {
  // Leaves FOwned's bytes before they are released below.
  FBuffer = reinterpret_cast<const unsigned char*>("");
  FPos = FEnd = 0;
  FSize = 0;
  FOpen = false;
  FReadError = {};
  FOwned = TStatsBytes();
}

bool TStatsReader::Fill() {
  if (FPos < FEnd) return true;
  if (FReadError.Code != 0) {
    RecordError(FReadError.Code, std::move(FReadError.Message));
    FReadError = {};
  }
  return false;
}

int32_t TStatsReader::ReadIntegerSlow(size_t window) {
  const char* const start = reinterpret_cast<const char*>(FBuffer + FPos);
  size_t length = 0;
  while (length<window&& static_cast<unsigned char>(start[length])> 32) ++length;
  const std::optional<int32_t> value = ParseInt32Token(std::string_view(start, length));
  // Consumed even if the parse failed, so reading moves on; a 40-byte token loses 32 bytes here
  // and leaves 8 for the next read.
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
  // Cleared before the throw, so the same error is not raised twice.
  FErrorCode = 0;
  FErrorMessage.clear();
  throw error;
}
