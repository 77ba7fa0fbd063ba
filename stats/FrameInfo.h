#pragma once
// One frame line of a statistics file.

#include <cstdint>

struct TFrameInfo {
  char FrameType = 0;  // the first byte of the line, stored unchanged (i, p, b or s)
  int32_t Quant = 0;
  int32_t KBlocks = 0;
  int32_t Length = 0;  // frame size in bytes
  int32_t MBlocks = 0;
  int32_t HLength = 0;
  int32_t UBlocks = 0;
  int32_t FilteredLength = 0;  // Gaussian-smoothed frame size, set by the loading pass
};
