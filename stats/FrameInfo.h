#pragma once
// One frame line of a statistics file.

#include <cstdint>

struct TFrameInfo {
  char FrameType = 0;  // the first byte of the line, stored unchanged (i, p, b or s)
  // An encoder log's quantizer as written, in hundredths (27.86 is 2786); it sits where the
  // type byte leaves room, so the record stays 32 bytes. XviD files leave it 0: their Quant is
  // the whole quantizer already.
  int16_t QuantHundredths = 0;
  int32_t Quant = 0;  // for encoder logs the quantizer rounded to a whole number
  int32_t KBlocks = 0;
  int32_t Length = 0;  // frame size in bytes
  int32_t MBlocks = 0;
  int32_t HLength = 0;
  int32_t UBlocks = 0;
  int32_t FilteredLength = 0;  // Gaussian-smoothed frame size, set by the loading pass
};
