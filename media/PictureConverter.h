#pragma once
// Decoded pictures converted to 32-bit RGB for the display. The RGB buffer is laid out as
// FFmpeg's own image allocation lays it out: rows aligned and the buffer padded past its last
// row, because libswscale writes whole vectors and so past the end of a row that is not a
// multiple of its vector width.

#include <QImage>
#include <cstdint>

#include "media/FFmpegPtr.h"

class TPictureConverter {
public:
  // The bytes from one row to the next and the bytes of the whole buffer, padding included.
  struct TLayout {
    int Stride = 0;
    int64_t Bytes = 0;
  };
  static TLayout Layout(int Width, int Height);

  // The picture in QImage::Format_RGB32 over a buffer laid out as Layout says; null when the
  // picture cannot be converted.
  QImage Convert(const AVFrame* Frame);
  // Converts into Pixels, a buffer of at least Layout(...).Bytes with rows Stride apart.
  bool ConvertInto(const AVFrame* Frame, uint8_t* Pixels, int Stride);

private:
  TSwsContextPtr FSws;
};
