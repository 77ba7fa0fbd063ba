#pragma once
// What is running while events are pumped: a statistics load (its progress handler processes
// pending events) or a video open (its frame scan waits in the event loop). Any command can
// arrive meanwhile, in any window, so the state is the program's, one for all windows: the
// work runs inside a TBusyScope, and every entry point that would start another load or open,
// change the frames being smoothed, or read the player being opened asks here first.
// User-interface thread only.

#include <cstdint>

enum class TWork : uint8_t { StatsLoad, VideoOpen };

class TBusy {
public:
  static bool Running(TWork Work);
  // Raises the refusal of what runs: Exception "A statistics file is being loaded" for a load,
  // EMCIDeviceError "Another video is still being opened" for an open.
  static void RefuseWhile(TWork Work);
};

// One load or open, for as long as it is on the stack.
class TBusyScope {
public:
  explicit TBusyScope(TWork Work);
  ~TBusyScope();
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  TWork FWork;
};
