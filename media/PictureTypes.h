#pragma once
// The picture type of a video packet as the codec's parser reads it from the packet's headers,
// without decoding: for H.264 and HEVC the slice type of the first slice, for MPEG-4 Part 2
// the VOP type, for VP9 and AV1 the frame type of the packet's first frame.

#include "media/FFmpegPtr.h"

class TPictureTypeParser {
public:
  // A parser for the stream's codec (none for a codec FFmpeg has no parser of).
  explicit TPictureTypeParser(const AVCodecParameters* Parameters);
  ~TPictureTypeParser();
  TPictureTypeParser(const TPictureTypeParser&) = delete;
  TPictureTypeParser& operator=(const TPictureTypeParser&) = delete;

  // 'I', 'P', 'B', 'S' (an MPEG-4 sprite), 'i', 'p', 'b' (switching and BI pictures), or '?'
  // where the parser finds none. Packets must come in decode order.
  char TypeOf(const AVPacket* Packet);

private:
  AVCodecParserContext* FParser = nullptr;
  TCodecContextPtr FCodec;
};
