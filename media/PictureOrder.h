#pragma once
// The order of the pictures of a scanned stream whose packets carry no usable timestamps,
// learnt by decoding: the stream is cut at keyframes into stretches that decoders on every core
// decode at once, each from the keyframe before its stretch (so that a stretch's leading
// pictures, which refer back past its keyframe, come out as in one decode of the whole), each
// noting the order in which its own packets' pictures come out.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "media/FFmpegPtr.h"
#include "media/FrameTable.h"

struct TPictureOrderInput {
  QString FileName;
  const AVInputFormat* Demuxer = nullptr;
  int Stream = -1;
  const AVCodecParameters* Parameters = nullptr;
  AVRational TimeBase{1, 25};
};

// For each packet of the table in decode order, the place of its picture in the decoder's
// output (-1 for none). Progress is told the share done (0 to 100) from the calling thread
// every few hundredths of a second and cancels with false (nullopt then). Nullopt too when a
// stretch cannot be found again in the file (the caller then decodes the stream in one piece).
std::optional<std::vector<int32_t>> LearnPictureOrder(const TPictureOrderInput& Input,
                                                      const TFrameTable& Table,
                                                      const std::function<bool(int)>& Progress,
                                                      bool& Cancelled);

// Hands every picture the decoder has ready to Each, going on past the pictures that failed (a
// decoder thread's error comes out in its picture's place, and the pictures after it follow).
void ReceivePictures(AVCodecContext* Codec, AVFrame* Frame,
                     const std::function<void(const AVFrame*)>& Each);

// How many decoders run at once for pictures of this size: every core, within a memory bound.
int PictureOrderThreads(int Width, int Height);
