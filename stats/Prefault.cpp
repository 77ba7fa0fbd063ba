/*
 * Runs one helper thread that asks the kernel, 1 MiB at a time, to populate a buffer's pages for
 * writing, until it reaches the end, a call fails or Stop raises the flag.
 */
#include "stats/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

void TPrefault::Start([[maybe_unused]] void* Begin, [[maybe_unused]] void* End) {
  Stop();
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t minimum = uintptr_t{8} << 20;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down, so partly covered pages are left out: with 4096-byte
  // pages, 5000 becomes 8192.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(Begin) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(End) & ~(page - 1);
  if (last <= first || last - first < minimum) return;
  FStop = false;
  try {
    FThread = std::thread([this, first, last] {
      constexpr uintptr_t chunk = uintptr_t{1} << 20;
      for (uintptr_t p = first; p < last && !FStop.load(std::memory_order_relaxed); p += chunk)
        if (::madvise(reinterpret_cast<void*>(p), std::min(chunk, last - p), MADV_POPULATE_WRITE) != 0) break;
    });
  } catch (const std::system_error&) {
    // No thread to be had: the writer takes the faults.
  }
#endif
}

void TPrefault::Stop() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}
