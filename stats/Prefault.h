#pragma once
// Fresh memory costs a page fault the first time each page is written; on some machines that
// is as much time as parsing the lines that fill it. A helper thread makes a large buffer's
// pages resident ahead of the code that fills it, so that the two run side by side. Where the
// system cannot (MADV_POPULATE_WRITE is Linux 5.14 on) or no thread can be had, the writer
// takes the faults itself, as without it.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

class TPrefault {
public:
  TPrefault() = default;
  TPrefault(const TPrefault&) = delete;
  TPrefault& operator=(const TPrefault&) = delete;
  ~TPrefault() { Stop(); }

  struct TRange {
    void* Begin;
    void* End;
  };
  // Makes the whole pages of [Begin, End) resident; buffers below 8 MiB are left to the writer,
  // where a thread would cost more than it saves. Stops any earlier run first.
  void Start(void* Begin, void* End) { Start({TRange{Begin, End}}); }
  // The same for buffers filled side by side, each a row at a time: the helper keeps the same
  // share of every one ahead of the writer; 8 MiB in all is the least taken.
  void Start(const std::vector<TRange>& Ranges);
  // Returns once the helper has let go of the pages: before the buffer moves or is freed.
  void Stop();

private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
