#include "core/Busy.h"

#include "core/Exceptions.h"

namespace {

// Counts, not flags: a load never nests inside a load (it refuses first), but a video open runs
// inside the earlier open it supersedes.
int Running[2] = {0, 0};

int& Count(TWork Work) { return Running[static_cast<int>(Work)]; }

}  // namespace

bool TBusy::Running(TWork Work) { return Count(Work) > 0; }

void TBusy::RefuseWhile(TWork Work) {
  if (!Running(Work)) return;
  if (Work == TWork::StatsLoad) throw Exception("A statistics file is being loaded");
  throw EMCIDeviceError("Another video is still being opened");
}

TBusyScope::TBusyScope(TWork Work) : FWork(Work) { ++Count(Work); }

TBusyScope::~TBusyScope() { --Count(FWork); }
