/*
 * A map from frame number to picture with a running byte count, each public call here taking the
 * mutex. Put and SetFocus finish with Evict, so a new picture far from the focus may go at once.
 */
#include "media/FrameCache.h"

void TFrameCache::Put(int32_t Frame, const QImage& Picture) {
  std::lock_guard lock(FMutex);
  auto [it, added] = FPictures.try_emplace(Frame, Picture);
  if (!added) return;
  FBytes += Picture.sizeInBytes();
  Evict();
}

QImage TFrameCache::Get(int32_t Frame) const {
  std::lock_guard lock(FMutex);
  auto it = FPictures.find(Frame);
  return it == FPictures.end() ? QImage() : it->second;
}

bool TFrameCache::Contains(int32_t Frame) const {
  std::lock_guard lock(FMutex);
  return FPictures.count(Frame) != 0;
}

void TFrameCache::SetFocus(int32_t Frame) {
  std::lock_guard lock(FMutex);
  FFocus = Frame;
  Evict();
}

void TFrameCache::Clear() {
  std::lock_guard lock(FMutex);
  FPictures.clear();
  FBytes = 0;
}

int64_t TFrameCache::Bytes() const {
  std::lock_guard lock(FMutex);
  return FBytes;
}

// The caller holds FMutex. The map is sorted, so the farthest picture is at one end: with focus 10
// and frames 4 to 14, frame 4 goes.
void TFrameCache::Evict() {
  while (FBytes > FBudget && !FPictures.empty()) {
    auto first = FPictures.begin();
    auto last = std::prev(FPictures.end());
    auto victim = int64_t(FFocus) - first->first >= int64_t(last->first) - FFocus ? first : last;
    FBytes -= victim->second.sizeInBytes();
    FPictures.erase(victim);
  }
}
