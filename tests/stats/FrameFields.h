#pragma once
// Every field of a frame record as a list, so that records compare without reading the
// padding byte after the type, which holds whatever was there.

#include <cstdint>
#include <vector>

#include "stats/FrameInfo.h"

inline std::vector<int64_t> FrameFields(const TFrameInfo& f) {
  return {f.FrameType, f.QuantHundredths, f.Quant,   f.KBlocks,       f.Length,
          f.MBlocks,   f.HLength,         f.UBlocks, f.FilteredLength};
}

inline bool SameFrames(const std::vector<TFrameInfo>& a, const std::vector<TFrameInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FrameFields(a[i]) != FrameFields(b[i])) return false;
  return true;
}
