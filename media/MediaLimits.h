#pragma once
// What the media path accepts from a file: far beyond any real video, well inside memory.
// A file asking for more is refused before anything is allocated for it.

#include <cstdint>

// Pictures: 4096 x 4096 at most (64 MiB in RGB), no side over 16384.
constexpr int MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = int64_t(4096) * 4096;
// Sound: from below the telephone's rate to the highest studio rate, more channels than any
// speaker layout, and no more than this much sound from one decoded frame.
constexpr int MinSampleRate = 1000;
constexpr int MaxSampleRate = 768000;
constexpr int MaxFrameSeconds = 30;
constexpr int MaxChannels = 64;
// FFmpeg's largest single allocation: a picture plane at the size above, or the index of a
// file of many hours, fits; a corrupt header's request of gigabytes does not.
constexpr int64_t MaxAllocation = int64_t(128) << 20;

inline bool PictureSizeAccepted(int64_t Width, int64_t Height) {
  return Width > 0 && Height > 0 && Width <= MaxPictureSide && Height <= MaxPictureSide &&
         Width * Height <= MaxPicturePixels;
}
inline bool SoundAccepted(int64_t SampleRate, int64_t Channels) {
  return SampleRate >= MinSampleRate && SampleRate <= MaxSampleRate && Channels > 0 && Channels <= MaxChannels;
}
