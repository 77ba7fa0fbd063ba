#pragma once
// What every benchmark needs, without Qt: a million-frame statistics file in the layout of a
// libxvid first pass, and a reporter that keeps the mean time per iteration for the ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "stats/StatsFile.h"

// A libxvid first pass of a 1280x720 encode (3600 macroblocks a frame): key frames every 250
// frames, two B-frames between P-frames, sizes and block splits varying from frame to frame.
inline void WriteStatsFile(const std::string& path, int frameCount) {
  std::mt19937 random(2026);
  std::ofstream out(path, std::ios::binary);
  out << "# ffmpeg 2-pass log file, using xvid codec\n# Do not modify. libxvidcore version: 1.3.7\n\n";
  constexpr int blocks = 3600;
  char line[96];
  for (int i = 0; i < frameCount; ++i) {
    const int inGop = i % 250;
    const char type = inGop == 0 ? 'i' : inGop % 3 == 0 ? 'p' : 'b';
    int quant, k, m, u, length, header;
    if (type == 'i') {
      quant = 2 + static_cast<int>(random() % 2);
      k = blocks, m = 0, u = 0;
      length = 40000 + static_cast<int>(random() % 60000);
      header = 1200 + static_cast<int>(random() % 900);
    } else if (type == 'p') {
      quant = 2 + static_cast<int>(random() % 3);
      k = static_cast<int>(random() % 400);
      m = static_cast<int>(random() % (blocks - k));
      u = blocks - k - m;
      length = 6000 + static_cast<int>(random() % 30000);
      header = 150 + static_cast<int>(random() % 1200);
    } else {
      quant = 3 + static_cast<int>(random() % 3);
      k = 0;
      m = static_cast<int>(random() % blocks);
      u = blocks - m;
      length = 1500 + static_cast<int>(random() % 9000);
      header = 80 + static_cast<int>(random() % 500);
    }
    const int n =
        std::snprintf(line, sizeof line, "%c %d %d %d %d %d %d\n", type, quant, k, m, u, length, header);
    out.write(line, n);
  }
}

// Frames as a libxvid first pass of a 1280x720 encode has them, made in memory (a 16M-frame
// file would take half a gigabyte to write): keyframes every 250 frames, P and B frames between,
// quantizers and block mixes that vary, smoothed sizes filled in. Total and MaxSize are theirs.
inline std::vector<TFrameInfo> MakeBenchFrames(int count, int64_t& total, int32_t& maxSize) {
  std::mt19937 random(2026);
  std::vector<TFrameInfo> frames(static_cast<size_t>(count));
  total = 0;
  maxSize = 1;
  for (int i = 0; i < count; ++i) {
    TFrameInfo& info = frames[static_cast<size_t>(i)];
    const int inGop = i % 250;
    info.FrameType = inGop == 0 ? 'i' : inGop % 3 == 0 ? 'p' : 'b';
    info.Quant = 2 + static_cast<int>(random() % 10);
    info.KBlocks = static_cast<int>(random() % 1000);
    info.MBlocks = static_cast<int>(random() % 4000);
    info.UBlocks = 8160 - info.KBlocks - info.MBlocks;
    info.Length = info.FrameType == 'i'   ? 40000 + static_cast<int>(random() % 60000)
                  : info.FrameType == 'p' ? 6000 + static_cast<int>(random() % 30000)
                                          : 1500 + static_cast<int>(random() % 9000);
    total += info.Length;
    maxSize = std::max(maxSize, info.Length);
  }
  SmoothFrameLengths(frames, nullptr);
  return frames;
}

// Keeps the mean wall time per iteration of every benchmark, by function name, in seconds.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        Seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Seconds;
};
