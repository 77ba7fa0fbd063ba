#pragma once
// The graph's tables on large pages: a table read at one place a pixel column apart touches a
// new small page at every column, and each costs a miss of the address cache.

#include <cstddef>
#include <vector>

#include "stats/StatsSource.h"

// Vector holds Count values Value, on fresh memory advised for large pages before its first
// write (where the system declines, on small pages as before).
template <class T>
void ResizeOnLargePages(std::vector<T>& Vector, size_t Count, const T& Value = T{}) {
  std::vector<T> fresh;
  fresh.reserve(Count);
  StatsSourceDetail::AdviseHugePages(fresh.data(), Count * sizeof(T));
  fresh.resize(Count, Value);
  Vector.swap(fresh);
}

// Vector empty, with room for Count values on fresh memory advised for large pages before its
// first write: for a table written once, value by value, without being zeroed first.
template <class T>
void ReserveOnLargePages(std::vector<T>& Vector, size_t Count) {
  std::vector<T> fresh;
  fresh.reserve(Count);
  StatsSourceDetail::AdviseHugePages(fresh.data(), Count * sizeof(T));
  Vector.swap(fresh);
}
