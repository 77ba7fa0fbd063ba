#pragma once
// The adaptive quantizer a log keeps (x264's aq, x265's q-aq) for the quantizer lane's second
// line: prefix sums of its hundredths (8 bytes a frame, and 4 more where some frame has no
// number), built on the first paint that shows it and kept, per thread, until the frames change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TGraphModel;

class TLaneAq {
public:
  void Build(const TGraphModel& Model);
  bool Matches(const TGraphModel& Model) const;

  // The column's key ("aq", "q-aq"); empty where the file keeps none.
  const std::string& Key() const { return FKey; }
  // The mean of frames Lo ... Hi - 1 that have a number, in hundredths; none without one.
  std::optional<int64_t> Mean(int64_t Lo, int64_t Hi) const;
  // The smallest and largest value, in hundredths (0 and 0 without any).
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }

private:
  const TGraphModel* FModel = nullptr;
  uint64_t FRevision = 0;
  int32_t FCount = -1;
  std::string FKey;
  std::vector<int64_t> FSums;    // FSums[i]: over frames 0 ... i - 1
  std::vector<int32_t> FFrames;  // likewise the frames with a number; empty where every frame has one
  int32_t FMin = 0, FMax = 0;
};

// The model's adaptive quantizer, built anew when its frames changed since the last call on
// this thread.
const TLaneAq& LaneAq(const TGraphModel& Model);
