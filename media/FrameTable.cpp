#include "media/FrameTable.h"

#include <algorithm>

void TFrameTable::Add(int64_t Timestamp, int Size, bool KeyFlag) {
  if (Size <= 0) return;
  FEntries.push_back({Timestamp, KeyFlag && Size > 8});
}

void TFrameTable::Finish() {
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const TEntry& a, const TEntry& b) { return a.Timestamp < b.Timestamp; });
  FKeys.clear();
  for (int32_t i = 0; i < Count(); ++i)
    if (FEntries[i].Key) FKeys.push_back(i);
}

int32_t TFrameTable::FrameOfTimestamp(int64_t Timestamp) const {
  auto it = std::lower_bound(FEntries.begin(), FEntries.end(), Timestamp,
                             [](const TEntry& e, int64_t t) { return e.Timestamp < t; });
  return static_cast<int32_t>(it - FEntries.begin());
}

int32_t TFrameTable::KeyAtOrBefore(int32_t Frame) const {
  auto it = std::upper_bound(FKeys.begin(), FKeys.end(), Frame);
  return it == FKeys.begin() ? 0 : *(it - 1);
}
