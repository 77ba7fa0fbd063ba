/*
 * Opens a second, independent demuxer context on a file and narrows it to one stream.
 */
#include "media/OneStream.h"

#include "platform/FileNames.h"

TFormatContextPtr OpenOneStream(const QString& FileName, const AVInputFormat* Demuxer, int Stream) {
  AVFormatContext* raw = nullptr;
  const QByteArray path = EncodeFileName(FileName);
  if (avformat_open_input(&raw, path.constData(), Demuxer, nullptr) < 0) return nullptr;
  // Owned from here on, so the early return below also closes the input.
  TFormatContextPtr format(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0 || Stream < 0 ||
      Stream >= static_cast<int>(raw->nb_streams))
    return nullptr;
  // Packets of discarded streams are dropped inside the demuxer.
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (static_cast<int>(i) != Stream) raw->streams[i]->discard = AVDISCARD_ALL;
  return format;
}
