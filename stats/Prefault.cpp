/*
 * Populates the whole pages of the given buffers from one helper thread, step by step, until it is
 * done, a call fails or Stop raises the shared flag and joins.
 */
#include "stats/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

void TPrefault::Start([[maybe_unused]] const std::vector<TRange>& Ranges) {
  // Assigning to a thread that is still joinable would end the program, so the old one is joined
  // first.
  Stop();
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t minimum = uintptr_t{8} << 20;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct TPages {
    uintptr_t First, Length;
  };
  std::vector<TPages> pages;
  uintptr_t total = 0, longest = 0;
  for (const TRange& range : Ranges) {
    // Begin rounds up and End down, so that only pages wholly inside the range are taken: with
    // 4096-byte pages, a Begin of 5000 becomes 8192.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(range.Begin) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(range.End) & ~(page - 1);
    if (last <= first) continue;
    pages.push_back({first, last - first});
    total += last - first;
    longest = std::max(longest, last - first);
  }
  if (total < minimum) return;
  FStop = false;
  try {
    FThread = std::thread([this, pages = std::move(pages), page, longest] {
      // A megabyte of the longest buffer a step, and the same share of each of the others.
      constexpr uintptr_t chunk = uintptr_t{1} << 20;
      const uintptr_t steps = (longest + chunk - 1) / chunk;
      for (uintptr_t step = 0; step < steps && !FStop.load(std::memory_order_relaxed); ++step)
        for (const TPages& p : pages) {
          // Buffers of 10 and 5 MiB take ten steps, of 1 MiB and 512 KiB each.
          const uintptr_t from = p.First + (p.Length * step / steps & ~(page - 1));
          const uintptr_t to = step + 1 == steps ? p.First + p.Length
                                                 : p.First + (p.Length * (step + 1) / steps & ~(page - 1));
          if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
            return;
        }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the writer takes the faults.
  }
#endif
}

void TPrefault::Stop() {
  // The helper looks at the flag between steps, so the join waits for the step in progress at
  // most.
  FStop = true;
  if (FThread.joinable()) FThread.join();
}
