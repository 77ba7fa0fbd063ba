#include "media/PictureOrder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "media/MediaLimits.h"
#include "media/OneStream.h"

namespace {

// The decoders of one pass hold at most about this much picture memory together.
constexpr int64_t DecoderMemory = int64_t(1) << 30;
// Pictures a decoder may hold at once (references and reordering).
constexpr int64_t PicturesHeld = 24;
// Stretches per decoder, so that one slow stretch does not keep the others idle at the end.
constexpr int32_t StretchesPerThread = 4;
// How often the calling thread reports progress and looks for a cancel.
constexpr auto ProgressInterval = std::chrono::milliseconds(40);

struct TStretch {
  int32_t Start = 0;  // the packet the decode starts on (a keyframe's, or 0)
  int32_t From = 0;   // the stretch's own packets: From up to To (exclusive)
  int32_t To = 0;
  std::vector<int32_t> Shown;  // its own packets in the order their pictures came out
  bool Found = true;
};

// Stretches of whole keyframe intervals, about Target packets each.
std::vector<TStretch> Stretches(const TFrameTable& Table, int32_t Target) {
  const auto& packets = Table.Packets();
  const int32_t count = static_cast<int32_t>(packets.size());
  std::vector<TStretch> stretches;
  // A stretch from a keyframe decodes from the keyframe before it (the stream's start for the first).
  int32_t start = 0, from = 0, lastKey = 0;
  for (int32_t d = 1; d <= count; ++d) {
    const bool key = d < count && packets[d].Key;
    if (d == count || (key && d - from >= Target)) {
      stretches.push_back({start, from, d, {}, true});
      start = lastKey;
      from = d;
    }
    if (key) lastKey = d;
  }
  return stretches;
}

class TStretchDecoder {
public:
  TStretchDecoder(const TPictureOrderInput& Input, const TFrameTable& Table, const std::atomic<bool>& Stop)
      : FInput(Input), FTable(Table), FStop(Stop), FPacket(av_packet_alloc()), FFrame(av_frame_alloc()) {}

  // Decodes the stretch; false when the file or the decoder could not be opened or the stretch's
  // first packet was not found again.
  bool Decode(TStretch& Stretch, std::atomic<int64_t>& Done) {
    if (!Open() || !Seek(Stretch.Start)) return false;
    AVCodecContext* codec = FCodec.get();
    AVPacket* packet = FPacket.get();
    auto receive = [&] {
      ReceivePictures(codec, FFrame.get(), [&](const AVFrame* picture) {
        const int64_t stamp = picture->pts;
        if (stamp >= Stretch.From && stamp < Stretch.To) Stretch.Shown.push_back(static_cast<int32_t>(stamp));
      });
    };
    int32_t d = Stretch.Start;
    bool pending = FFirstRead;  // the first packet, read by the seek, waits in FPacket
    while (d < Stretch.To && !FStop) {
      if (!pending && av_read_frame(FFormat.get(), packet) < 0) break;
      pending = false;
      if (packet->stream_index == FInput.Stream && packet->size > 0) {
        packet->pts = packet->dts = d++;
        avcodec_send_packet(codec, packet);
        receive();
        if (d > Stretch.From) ++Done;
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    // A picture that comes out twice (a damaged stream) keeps its first place.
    std::vector<char> seen(static_cast<size_t>(Stretch.To - Stretch.From), 0);
    std::erase_if(Stretch.Shown, [&](int32_t s) {
      char& once = seen[static_cast<size_t>(s - Stretch.From)];
      return std::exchange(once, 1) != 0;
    });
    return true;
  }

private:
  bool Open() {
    FFormat = OpenOneStream(FInput.FileName, FInput.Demuxer, FInput.Stream);
    if (!FFormat) return false;
    const AVCodec* decoder = avcodec_find_decoder(FInput.Parameters->codec_id);
    if (decoder == nullptr) return false;
    FCodec.reset(avcodec_alloc_context3(decoder));
    if (!FCodec || avcodec_parameters_to_context(FCodec.get(), FInput.Parameters) < 0) return false;
    FCodec->max_pixels = MaxPicturePixels;
    FCodec->pkt_timebase = FInput.TimeBase;
    // The stretches are the parallel work: each decoder on one thread.
    FCodec->thread_count = 1;
    return avcodec_open2(FCodec.get(), decoder, nullptr) >= 0;
  }

  // Leaves the demuxer on the packet of Start (read into FPacket unless Start is 0).
  bool Seek(int32_t Start) {
    FFirstRead = false;
    if (Start == 0) return true;
    const TFrameTable::TPacket& first = FTable.Packets()[Start];
    if (av_seek_frame(FFormat.get(), FInput.Stream, first.Pos, AVSEEK_FLAG_BYTE) < 0) return false;
    while (av_read_frame(FFormat.get(), FPacket.get()) >= 0) {
      AVPacket* packet = FPacket.get();
      if (packet->stream_index == FInput.Stream && packet->size > 0) {
        const int32_t d = FTable.Identify(packet->pos, packet->pts, packet->size);
        if (d == Start) return FFirstRead = true;
        if (d > Start) break;
      }
      av_packet_unref(packet);
    }
    av_packet_unref(FPacket.get());
    return false;
  }

  const TPictureOrderInput& FInput;
  const TFrameTable& FTable;
  const std::atomic<bool>& FStop;
  TFormatContextPtr FFormat;
  TCodecContextPtr FCodec;
  TPacketPtr FPacket;
  TFramePtr FFrame;
  bool FFirstRead = false;
};

}  // namespace

void ReceivePictures(AVCodecContext* Codec, AVFrame* Frame,
                     const std::function<void(const AVFrame*)>& Each) {
  for (;;) {
    const int r = avcodec_receive_frame(Codec, Frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    // (A draining decoder ends its run of errors with the end of the stream.)
    if (r < 0) continue;
    Each(Frame);
    av_frame_unref(Frame);
  }
}

int PictureOrderThreads(int Width, int Height) {
  const int64_t picture = std::max<int64_t>(int64_t(Width) * Height * 3 / 2, 1) * PicturesHeld;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<int>(std::clamp<int64_t>(DecoderMemory / picture, 1, cores));
}

std::optional<std::vector<int32_t>> LearnPictureOrder(const TPictureOrderInput& Input,
                                                      const TFrameTable& Table,
                                                      const std::function<bool(int)>& Progress,
                                                      bool& Cancelled) {
  // Told once before any work, so that the pass can be cancelled however soon it would end.
  Cancelled = Progress && !Progress(0);
  if (Cancelled) return std::nullopt;
  const int64_t count = static_cast<int64_t>(Table.Packets().size());
  const int threads = PictureOrderThreads(Input.Parameters->width, Input.Parameters->height);
  std::vector<TStretch> stretches = Stretches(
      Table, static_cast<int32_t>(std::max<int64_t>(1, count / (int64_t(threads) * StretchesPerThread))));
  std::atomic<bool> stop = false;
  std::atomic<size_t> next = 0;
  std::atomic<int64_t> done = 0;
  std::atomic<int> running = 0;
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::thread> workers;
  const int started = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), stretches.size()));
  running = started;
  for (int t = 0; t < started; ++t) {
    workers.emplace_back([&] {
      while (!stop) {
        const size_t i = next++;
        if (i >= stretches.size()) break;
        TStretchDecoder decoder(Input, Table, stop);
        if (!decoder.Decode(stretches[i], done)) {
          stretches[i].Found = false;
          stop = true;
        }
      }
      std::lock_guard lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      lock.unlock();
      if (Progress &&
          !Progress(static_cast<int>(std::min<int64_t>(100, done * 100 / std::max<int64_t>(count, 1)))))
        Cancelled = stop = true;
      lock.lock();
      finished.wait_for(lock, ProgressInterval, [&] { return running == 0; });
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (Cancelled) return std::nullopt;
  std::vector<int32_t> order(static_cast<size_t>(count), -1);
  int32_t shown = 0;
  for (const TStretch& stretch : stretches) {
    if (!stretch.Found) return std::nullopt;
    for (int32_t d : stretch.Shown) order[d] = shown++;
  }
  return order;
}
