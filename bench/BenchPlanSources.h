#pragma once
// The synthetic sources both second-pass benchmarks encode: 500 frames at 640x360 and 25 fps of
// a test pattern, a zooming fractal, and a clip with hard cuts between unlike material; a first
// pass at 1000 kbps and second passes at 1000, 333 and 2500 kbps.

#include <cmath>

namespace planbench {

constexpr int Frames = 500;
constexpr double Fps = 25;

struct TSource {
  const char* Name;
  const char* Graph;
};

inline const TSource Sources[] = {
    {"pattern", "testsrc2=size=640x360:rate=25"},
    {"fractal", "mandelbrot=size=640x360:rate=25,format=yuv420p"},
    {"cuts",
     "testsrc2=s=640x360:r=25:d=3[a];mandelbrot=s=640x360:r=25,trim=duration=3,setpts=PTS-STARTPTS[b];"
     "cellauto=s=640x360:r=25,trim=duration=3,format=yuv420p[c];smptehdbars=s=640x360:r=25:d=3,noise=alls=40:"
     "allf=t[d];life=s=640x360:r=25:mold=10:ratio=0.5,trim=duration=3,format=yuv420p[e];rgbtestsrc=s=640x360:"
     "r=25:d=3,hue=H=t[f];[a][b][c][d][e][f]concat=n=6,format=yuv420p[out0]"},
};

inline const double Factors[] = {1.0, 1.0 / 3, 2.5};

inline int Kbps(double factor) { return static_cast<int>(std::lround(1000 * factor)); }

}  // namespace planbench
