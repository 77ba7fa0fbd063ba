#pragma once
// A demuxer of its own over one stream of a video, for reads beside the decoder's (the scan's
// ordering decoders, a rewind that counts packets, the picture types of an AVI's chunks).

#include <QString>

#include "media/FFmpegPtr.h"

// Opens FileName read-only with Demuxer (null: probed) and reads its stream information, every
// stream but Stream discarded; null when the file cannot be opened or has no such stream.
TFormatContextPtr OpenOneStream(const QString& FileName, const AVInputFormat* Demuxer, int Stream);
