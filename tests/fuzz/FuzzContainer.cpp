// The container path over any file, probed as the player probes a video other than an AVI: the
// packet scan, the table kept in the cache and read back by a second open (which must give the
// very table of the scan, or scan again to the same table), then the same frames sought in
// three orders by three sources (the one that scanned, right after its scan, and two opened from
// the cache), whose pictures, or refusals, must agree frame by frame. Bad input may be refused
// with an error; a disagreement, a picture beyond the bounds, a crash, a hang or a blown memory
// cap is a finding.

#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "media/FrameTableCache.h"
#include "media/MediaLimits.h"
#include "media/MediaSource.h"

namespace {

// The input is kept in memory; a link without an extension to it, in a folder of its own, makes
// the player probe it.
struct TInput {
  int Fd = memfd_create("container", 0);
  std::string Folder = "/tmp/brevantis-fuzz-container-XXXXXX";
  std::string Link;
  QString Path;
  TInput() {
    if (Fd < 0 || mkdtemp(Folder.data()) == nullptr) std::abort();
    Link = Folder + "/input";
    if (symlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Link.c_str()) != 0) std::abort();
    Path = QString::fromStdString(Link);
    // The cache entries go to a folder of the run's own.
    const std::string cache = Folder + "/cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  }
  ~TInput() { QDir(QString::fromStdString(Folder)).removeRecursively(); }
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

// No entry of an earlier input may stand for this one (their sizes and times can agree).
void ForgetEntries() {
  QDir folder(FrameTableCache::Folder());
  for (const QString& name : folder.entryList({QStringLiteral("*.frames")}, QDir::Files)) folder.remove(name);
}

// A finding: says which agreement failed, then stops the run.
void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "FuzzContainer: %s\n", What);
  std::abort();
}

bool SameTable(const TFrameTable& A, const TFrameTable& B) {
  if (A.Packets() != B.Packets() || A.Count() != B.Count() || A.ByTimestamps() != B.ByTimestamps())
    return false;
  for (int32_t f = 0; f < A.Count(); ++f)
    if (A.Timestamp(f) != B.Timestamp(f) || A.IsKey(f) != B.IsKey(f) || A.DecodeIndex(f) != B.DecodeIndex(f))
      return false;
  return true;
}

// A frame's outcome: its picture, or the refusal's message.
struct TOutcome {
  QImage Picture;
  std::string Error;
  bool operator==(const TOutcome& o) const { return Error == o.Error && Picture == o.Picture; }
};

TOutcome SeekTo(TMediaSource& Source, int32_t f) {
  TOutcome outcome;
  try {
    outcome.Picture = Source.Seek(f);
  } catch (const EMCIDeviceError& e) {
    outcome.Error = e.Message;
  }
  if (!outcome.Picture.isNull())
    Check(PictureSizeAccepted(outcome.Picture.width(), outcome.Picture.height()),
          "a picture beyond the bounds");
  return outcome;
}

// A few frames spread over the video, with the keyframes' neighbours.
std::vector<int32_t> Frames(const TFrameTable& Table) {
  const int32_t n = Table.Count();
  std::vector<int32_t> frames;
  for (int32_t f : {0, n - 1, n / 2, n / 3, 2 * n / 3, 1}) frames.push_back(f);
  for (int32_t key = Table.KeyAfter(0); key < n && frames.size() < 10; key = Table.KeyAfter(key)) {
    frames.push_back(key - 1);
    frames.push_back(key);
  }
  std::erase_if(frames, [n](int32_t f) { return f < 0 || f >= n; });
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

void Agree(const std::map<int32_t, TOutcome>& A, const std::map<int32_t, TOutcome>& B, const char* What) {
  for (const auto& [frame, outcome] : A) {
    const TOutcome& other = B.at(frame);
    if (outcome == other) continue;
    std::fprintf(stderr, "FuzzContainer: %s disagree at frame %d: %s / %s\n", What, frame,
                 outcome.Picture.isNull() ? outcome.Error.c_str() : "a picture",
                 other.Picture.isNull() ? other.Error.c_str() : "a picture");
    std::abort();
  }
}

// Seeks in the given order; the outcomes by frame.
std::map<int32_t, TOutcome> SeekAll(TMediaSource& Source, const std::vector<int32_t>& Order) {
  std::map<int32_t, TOutcome> outcomes;
  for (int32_t f : Order) outcomes[f] = SeekTo(Source, f);
  return outcomes;
}

// A second open of a file that opened once must open too.
void OpenAgain(TMediaSource& Source, const QString& Path) {
  Source.SetRecentBudget(int64_t(16) << 20);
  try {
    Source.Open(Path);
  } catch (const EMCIDeviceError&) {
    Check(false, "a file that opened once fails to open again");
  }
}

void Compare(const QString& Path, TMediaSource& Scanned) {
  const TFrameTable& table = Scanned.Table();
  TMediaSource fromCache;
  OpenAgain(fromCache, Path);
  Check(SameTable(table, fromCache.Table()), "the second open's table is not the scan's");
  Check(fromCache.Info().Length == Scanned.Info().Length &&
            fromCache.Info().FrameSize == Scanned.Info().FrameSize,
        "the second open's length or frame size differs");

  const std::vector<int32_t> ascending = Frames(table);
  std::vector<int32_t> descending(ascending.rbegin(), ascending.rend());
  // Outward from the middle: every seek far from the one before.
  std::vector<int32_t> outward;
  for (size_t lo = ascending.size() / 2, hi = lo + 1; outward.size() < ascending.size();) {
    if (lo < ascending.size()) outward.push_back(ascending[lo--]);
    if (hi < ascending.size()) outward.push_back(ascending[hi++]);
  }
  const auto first = SeekAll(Scanned, ascending);
  const auto second = SeekAll(fromCache, descending);
  TMediaSource third;
  OpenAgain(third, Path);
  const auto again = SeekAll(third, outward);
  Agree(first, second, "seeks after the scan and from the cache");
  Agree(second, again, "seeks in two orders from the cache");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // FFmpeg's complaints about broken input would drown the fuzzer's own output.
  av_log_set_callback([](void*, int, const char*, va_list) {});
  Input();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) std::abort();
  ForgetEntries();
  TMediaSource source;
  source.SetRecentBudget(int64_t(16) << 20);
  int reports = 0;
  try {
    source.Open(Input().Path, [&](int percent) {
      Check(percent >= 0 && percent <= 100, "progress out of 0 ... 100");
      ++reports;
      return true;
    });
  } catch (const EMCIDeviceError&) {
    return 0;
  }
  Check(source.Info().Length >= 0, "a negative length");
  if (source.Table().Scanned()) Check(reports > 0, "a scan without progress");
  Compare(Input().Path, source);
  return 0;
}
