/*
 * Turns a decoded frame into a 32-bit RGB image of the same size. Layout sizes the buffer, Convert
 * allocates it, and ConvertInto fills it through a scaler context kept from one call to the next.
 */
#include "media/PictureConverter.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {
// libswscale's widest store (AVX-512) and the padding av_frame_get_buffer adds after a picture.
constexpr int Align = 64;
constexpr int Padding = 16 + Align - 1;

void FreePixels(void* Pixels) { av_free(Pixels); }
}  // namespace

TPictureConverter::TLayout TPictureConverter::Layout(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return {};
  // Rounds the row up to a multiple of Align: a width of 100 takes 400 bytes, so the stride is
  // 448.
  const int64_t stride = (int64_t(Width) * 4 + Align - 1) / Align * Align;
  if (stride > INT32_MAX) return {};
  return {static_cast<int>(stride), stride * Height + Padding};
}

bool TPictureConverter::ConvertInto(const AVFrame* Frame, uint8_t* Pixels, int Stride) {
  // FSws lets go first because sws_getCachedContext either returns the old context or frees it;
  // still owned, it would be freed twice.
  FSws.reset(sws_getCachedContext(FSws.release(), Frame->width, Frame->height,
                                  static_cast<AVPixelFormat>(Frame->format), Frame->width, Frame->height,
                                  AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!FSws) return false;
  uint8_t* planes[4] = {Pixels, nullptr, nullptr, nullptr};
  int strides[4] = {Stride, 0, 0, 0};
  return sws_scale(FSws.get(), Frame->data, Frame->linesize, 0, Frame->height, planes, strides) == Frame->height;
}

QImage TPictureConverter::Convert(const AVFrame* Frame) {
  const TLayout layout = Layout(Frame->width, Frame->height);
  if (layout.Bytes == 0) return {};
  auto* pixels = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(layout.Bytes)));
  if (pixels == nullptr) return {};
  if (!ConvertInto(Frame, pixels, layout.Stride)) {
    av_free(pixels);
    return {};
  }
  // The image borrows the pixels; FreePixels releases them with its last copy.
  return QImage(pixels, Frame->width, Frame->height, layout.Stride, QImage::Format_RGB32, FreePixels, pixels);
}
