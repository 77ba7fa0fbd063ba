#include "media/PictureTypes.h"

TPictureTypeParser::TPictureTypeParser(const AVCodecParameters* Parameters) {
  FParser = av_parser_init(Parameters->codec_id);
  if (FParser == nullptr) return;
  // The demuxer has cut the packets already: the parser only reads their headers.
  FParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  // The parser reads the stream's own headers (avcC, hvcC, the VOL) from the context's extradata.
  FCodec.reset(avcodec_alloc_context3(nullptr));
  if (!FCodec || avcodec_parameters_to_context(FCodec.get(), Parameters) < 0) {
    av_parser_close(FParser);
    FParser = nullptr;
  }
}

TPictureTypeParser::~TPictureTypeParser() {
  if (FParser != nullptr) av_parser_close(FParser);
}

char TPictureTypeParser::TypeOf(const AVPacket* Packet) {
  if (FParser == nullptr || Packet->size <= 0) return '?';
  FParser->pict_type = AV_PICTURE_TYPE_NONE;
  uint8_t* out = nullptr;
  int outSize = 0;
  av_parser_parse2(FParser, FCodec.get(), &out, &outSize, Packet->data, Packet->size, Packet->pts, Packet->dts,
                   Packet->pos);
  const char type = av_get_picture_type_char(static_cast<AVPictureType>(FParser->pict_type));
  return type == '?' || type == 0 ? '?' : type;
}
