// The media path over any file: opened as an AVI, its frame table built, seeks to a few frames
// and a few pictures after them decoded, the sound track opened and read from two instants.
// Bad input may be refused with an error; a picture beyond the bounds, sound beyond what was
// asked, a crash, a hang or a blown memory cap is a finding.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Exceptions.h"
#include "media/AudioSource.h"
#include "media/MediaLimits.h"
#include "media/MediaSource.h"

namespace {

// The input is kept in memory; a link named .avi to it, in a folder of its own, makes the
// player read it with the AVI demuxer, as it reads a file of that name.
struct TInput {
  int Fd = memfd_create("media", 0);
  std::string Folder = "/tmp/brevantis-fuzz-media-XXXXXX";
  std::string Link;
  QString Path;
  TInput() {
    if (Fd < 0 || mkdtemp(Folder.data()) == nullptr) std::abort();
    Link = Folder + "/input.avi";
    if (symlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Link.c_str()) != 0) std::abort();
    Path = QString::fromStdString(Link);
  }
  ~TInput() {
    unlink(Link.c_str());
    rmdir(Folder.c_str());
  }
};

TInput& Input() {
  static TInput input;
  return input;
}

bool WriteInput(const uint8_t* data, size_t size) {
  const int fd = Input().Fd;
  if (ftruncate(fd, 0) != 0) return false;
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CheckPicture(const QImage& picture) {
  if (!picture.isNull() && !PictureSizeAccepted(picture.width(), picture.height())) std::abort();
}

void Pictures(TMediaSource& source) {
  const int32_t length = source.Info().Length;
  if (length < 0) std::abort();
  for (int32_t f : {length / 2, 0, length - 1, length / 3, length}) {
    CheckPicture(source.Seek(f));
    int32_t frame = -1;
    QImage picture;
    for (int i = 0; i < 3 && source.Next(frame, picture); ++i) {
      if (frame < 0 || frame >= length) std::abort();
      CheckPicture(picture);
    }
  }
}

void Sound(const TMediaInfo& info) {
  const TAudioFormat format{44100, 2, AV_SAMPLE_FMT_S16};
  TAudioSource sound;
  const double end = info.Length / info.FrameRate;
  sound.Open(info.FileName, format, end);
  for (double start : {0.0, end / 2}) {
    sound.Start(start);
    double last = start;
    for (double t = start + 0.1; t <= start + 0.5; t += 0.1) {
      const QByteArray data = sound.ReadUntil(t);
      if (data.size() % format.BytesPerFrame() != 0 ||
          data.size() > (std::llround((t - last) * format.SampleRate) + 2) * format.BytesPerFrame())
        std::abort();
      last = t;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // FFmpeg's complaints about broken input would drown the fuzzer's own output.
  av_log_set_callback([](void*, int, const char*, va_list) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) std::abort();
  TMediaInfo info;
  try {
    TMediaSource source;
    source.SetRecentBudget(int64_t(16) << 20);
    source.Open(Input().Path);
    info = source.Info();
    Pictures(source);
  } catch (const EMCIDeviceError&) {
    return 0;
  }
  if (info.AudioStream < 0) return 0;
  try {
    Sound(info);
  } catch (const EMCIDeviceError&) {
  }
  return 0;
}
