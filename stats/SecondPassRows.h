#pragma once
// What the second-pass plan reads of a first-pass log: each row's bits, quantizer, type,
// duration and intra share, read on every core and put in display order.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"

namespace PlanRows {

// Runs Work(block) for blocks 0 … Count − 1 on up to eight threads. Whatever is summed over the
// blocks is summed in block order afterwards, so a result does not depend on the core count.
template <typename F>
void ForEachBlock(size_t Count, F&& Work) {
  const size_t threads = std::min<size_t>({Count, 8, std::max(1u, std::thread::hardware_concurrency())});
  if (threads <= 1) {
    for (size_t block = 0; block < Count; ++block) Work(block);
    return;
  }
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t block; (block = next.fetch_add(1)) < Count;) Work(block);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& thread : pool) thread.join();
}

enum TSlice : uint8_t { SliceP = 0, SliceB = 1, SliceI = 2 };

// One first-pass frame as the plan sees it, in the order the encoder plans in.
struct TEntry {
  double Tex = 0, Mv = 0, Misc = 0;
  double QScale = 0;  // the first pass's quantizer as a quantizer scale
  // For the bits at another quantizer from its logarithm: (tex + 0.1)·QScale^1.1 and
  // mv·√max(QScale, 1).
  double TexFactor = 0, MvFactor = 0;
  double Duration = 0;   // seconds
  double IntraMask = 1;  // 1 − (intra blocks / blocks)², how far a blur may reach past it
  double FirstQp = 0;
  int32_t Coded = 0;  // the frame's place in coding order
  TSlice Slice = SliceP;
  bool KeptAsRef = false;
  bool IntraHeavy = false;  // a P or B frame of half intra blocks or more
};

inline double QpToQScale(double qp) { return 0.85 * std::exp2((qp - 12.0) / 6.0); }

[[noreturn]] inline void Refuse(const std::string& message) { throw EInOutError(106, message); }

// Every row of a log, placed at its display number; Blocks is the most blocks a row counts.
std::vector<TEntry> ReadRows(std::string_view Bytes, TStatsFormat Format, double FrameRate, double& Blocks);

}  // namespace PlanRows
