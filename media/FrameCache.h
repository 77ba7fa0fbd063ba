#pragma once
// Decoded pictures around the player's position, bounded in bytes, so that stepping a frame
// forth or back costs no decode. Shared by the worker thread (which fills it) and the
// user-interface thread (which shows from it); QImage's shared data is thread-safe to copy.

#include <QImage>
#include <cstdint>
#include <map>
#include <mutex>

class TFrameCache {
public:
  explicit TFrameCache(int64_t BudgetBytes) : FBudget(BudgetBytes) {}

  void Put(int32_t Frame, const QImage& Picture);
  // The picture of Frame, or a null image.
  QImage Get(int32_t Frame) const;
  bool Contains(int32_t Frame) const;
  // The pictures farthest from the focus go first when the budget is spent.
  void SetFocus(int32_t Frame);
  void Clear();
  int64_t Budget() const { return FBudget; }
  int64_t Bytes() const;

private:
  void Evict();
  mutable std::mutex FMutex;
  std::map<int32_t, QImage> FPictures;
  int64_t FBudget;
  int64_t FBytes = 0;
  int32_t FFocus = 0;
};
