/*
 * Stateless deleters and pointer aliases that give each FFmpeg handle a single owner.
 * std::unique_ptr does not call its deleter for a null pointer.
 */
#pragma once
// Every FFmpeg object lives in a std::unique_ptr with its free function.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Closes the input as well as freeing the context, so it suits contexts opened with
// avformat_open_input. The call takes the pointer's address and nulls only the local copy.
struct TFormatContextFree {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct TCodecContextFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
// Unlike most of its neighbours, this function takes the pointer itself, not its address.
struct TParserFree {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct TSwsContextFree {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct TSwrContextFree {
  void operator()(SwrContext* p) const { swr_free(&p); }
};

using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFree>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TParserPtr = std::unique_ptr<AVCodecParserContext, TParserFree>;
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextFree>;
using TSwrContextPtr = std::unique_ptr<SwrContext, TSwrContextFree>;
