#pragma once
// An x264 first-pass log as the benchmarks read it, without Qt.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

// An x264 first pass of a 1280x720 encode (3600 blocks a frame): keyframes every 250 frames,
// three B-frames with the pyramid between P-frames, so rows come in coding order: P, B, b, b.
inline void WriteX264Log(const std::string& path, int frameCount) {
  std::mt19937 random(2026);
  std::ofstream out(path, std::ios::binary);
  out << "#options: 1280x720 fps=25/1 timebase=1/25 bitdepth=8 cabac=1 ref=3 deblock=1:0:0 analyse=0x3:0x113 "
         "me=hex subme=7 psy=1 psy_rd=1.00:0.00 mixed_ref=1 me_range=16 chroma_me=1 trellis=1 8x8dct=1 "
         "bframes=3 b_pyramid=2 b_adapt=1 keyint=250 keyint_min=25 scenecut=40 rc=abr mbtree=1 "
         "bitrate=2500\n";
  constexpr int blocks = 3600;
  char line[256];
  int coded = 0;
  const auto row = [&](int in, char type) {
    int tex, mv, misc, imb, pmb;
    const double q = 20 + (random() % 1500) / 100.0;
    if (type == 'I') {
      tex = 300000 + static_cast<int>(random() % 300000), mv = 0,
      misc = 2000 + static_cast<int>(random() % 900);
      imb = blocks, pmb = 0;
    } else {
      tex = 20000 + static_cast<int>(random() % (type == 'P' ? 150000 : 50000));
      mv = 1000 + static_cast<int>(random() % 9000), misc = 300 + static_cast<int>(random() % 400);
      imb = static_cast<int>(random() % 300), pmb = static_cast<int>(random() % (blocks - imb));
    }
    const int n = std::snprintf(
        line, sizeof line,
        "in:%d out:%d type:%c dur:2 cpbdur:2 q:%.2f aq:%.2f tex:%d mv:%d misc:%d imb:%d "
        "pmb:%d smb:%d d:- ref:%s;\n",
        in, coded++, type, q, q - 2.5, tex, mv, misc, imb, pmb, blocks - imb - pmb, type == 'I' ? "" : "0 ");
    out.write(line, n);
  };
  for (int gop = 0; gop < frameCount; gop += 250) {
    row(gop, 'I');
    // Groups of four after the keyframe: the P-frame, the reference B in the middle, then the two b.
    int first = gop + 1;
    const int end = std::min(gop + 250, frameCount);
    for (; first + 3 < end; first += 4) {
      row(first + 3, 'P');
      row(first + 1, 'B');
      row(first, 'b');
      row(first + 2, 'b');
    }
    for (; first < end; ++first) row(first, 'P');
  }
}
