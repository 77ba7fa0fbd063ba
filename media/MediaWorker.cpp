#include "media/MediaWorker.h"

#include <QEventLoop>
#include <algorithm>

#include "core/Exceptions.h"
#include "media/FrameCache.h"

namespace {
// The answer to an open that a later request cancelled.
QString Cancelled() { return TMediaSource::ErrorText(AVERROR_EXIT); }
// Frames decoded ahead of a seek while the worker is idle, so that stepping on costs nothing.
constexpr int32_t PrefetchFrames = 6;
// A seek this near the start of a keyframe interval decodes the interval before it ahead of need,
// so that stepping back over the keyframe costs no decode.
constexpr int32_t BackwardLead = 50;
// The sound runs this many frames ahead of the pictures sent, so the device never waits.
constexpr int32_t SoundLead = 8;
// A play this far behind its clock jumps ahead.
constexpr double CatchUpSeconds = 1.0;
// Decoded pictures the source keeps behind the latest one, unconverted.
constexpr int64_t RecentBudget = int64_t(192) << 20;
}  // namespace

TMediaWorker::TMediaWorker(std::shared_ptr<TFrameCache> Cache) : FCache(std::move(Cache)) {
  FThread = std::thread([this] { Run(); });
}

TMediaWorker::~TMediaWorker() {
  Post(Request(rQuit));
  FThread.join();
}

TMediaWorker::TRequest TMediaWorker::Request(TKind Kind, int32_t Frame, int32_t To) {
  TRequest request;
  request.Kind = Kind;
  request.Frame = Frame;
  request.To = To;
  return request;
}

quint64 TMediaWorker::Post(TRequest Request) {
  std::lock_guard lock(FMutex);
  Request.Serial = FLatest + 1;
  FLatest = Request.Serial;
  // An open that the worker never took is answered here; one it took sees itself superseded.
  if (FPending.Reply) Answer(*FPending.Reply, FPending.Serial, {Cancelled(), {}});
  FPending = std::move(Request);
  FWake.notify_all();
  return FLatest;
}

bool TMediaWorker::Superseded(quint64 Serial) const { return FLatest.load() != Serial; }

// The answer to an open, and whether a scan is under way before it.
struct TOpenReply {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::optional<TOpenResult> Result;
  bool Scanning = false;
};

TOpenResult TMediaWorker::Open(const QString& FileName) {
  auto reply = std::make_shared<TOpenReply>();
  TRequest request = Request(rOpen);
  request.FileName = FileName;
  request.Reply = reply;
  // Connected before the request goes out, so that the answer cannot pass unseen.
  QEventLoop loop;
  quint64 serial = 0;
  connect(this, &TMediaWorker::OpenAnswered, &loop, [&](quint64 answered) {
    if (answered == serial) loop.quit();
  });
  serial = Post(std::move(request));
  std::unique_lock lock(reply->Mutex);
  reply->Changed.wait(lock, [&] { return reply->Result || reply->Scanning; });
  // A scan that ran has queued its progress for the window ahead of the answer: the loop hands
  // it on even when the scan was over before this thread looked, then quits on the answer.
  if (!reply->Result || reply->Scanning) {
    lock.unlock();
    loop.exec();
    lock.lock();
    reply->Changed.wait(lock, [&] { return reply->Result.has_value(); });
  }
  return *reply->Result;
}

void TMediaWorker::Answer(TOpenReply& Reply, quint64 Serial, const TOpenResult& Result) {
  {
    std::lock_guard lock(Reply.Mutex);
    if (Reply.Result) return;
    Reply.Result = Result;
  }
  Reply.Changed.notify_all();
  emit OpenAnswered(Serial);
}

quint64 TMediaWorker::Close() { return Post(Request(rClose)); }

quint64 TMediaWorker::Seek(int32_t f) { return Post(Request(rSeek, f)); }

quint64 TMediaWorker::Play(int32_t From, int32_t To, std::optional<TAudioFormat> Sound) {
  FDue = -1;
  TRequest request = Request(rPlay, From, To);
  request.Sound = Sound;
  return Post(std::move(request));
}

void TMediaWorker::Consumed(quint64 Serial) {
  std::lock_guard lock(FMutex);
  if (Serial != FPlaySerial || FInFlight == 0) return;
  --FInFlight;
  FWake.notify_all();
}

void TMediaWorker::Run() {
  for (;;) {
    TRequest request;
    {
      std::unique_lock lock(FMutex);
      FWake.wait(lock, [this] { return FPending.Kind != rNone; });
      request = std::move(FPending);
      FPending = TRequest();
      if (request.Kind == rPlay) {
        FPlaySerial = request.Serial;
        FInFlight = 0;
      }
    }
    if (request.Kind == rQuit) {
      FSound.reset();
      FSource.reset();
      return;
    }
    // Nothing may escape the thread: a seek or play that fails (out of memory) is dropped,
    // and the player keeps the position it has; an open answers with its error.
    try {
      switch (request.Kind) {
        case rOpen:
          DoOpen(request);
          break;
        case rClose:
          FSource.reset();
          FSound.reset();
          FCache->Clear();
          break;
        case rSeek:
          DoSeek(request);
          break;
        case rPlay:
          DoPlay(request);
          break;
        case rQuit:
        case rNone:
          break;
      }
    } catch (...) {
    }
  }
}

void TMediaWorker::DoOpen(const TRequest& Request) {
  TOpenResult result;
  FSource.reset();
  FSound.reset();
  FSoundFailed = false;
  FLastSeek = -1;
  FCache->Clear();
  try {
    auto source = std::make_unique<TMediaSource>();
    TOpenReply& reply = *Request.Reply;
    const quint64 serial = Request.Serial;
    source->Open(Request.FileName, [&](int percent) {
      {
        std::lock_guard lock(reply.Mutex);
        reply.Scanning = true;
      }
      reply.Changed.notify_all();
      emit ScanProgress(serial, percent);
      return !Superseded(serial);
    });
    result.Info = source->Info();
    source->SetRecentBudget(RecentBudget);
    FSource = std::move(source);
  } catch (const std::exception& e) {
    result.Error = QString::fromUtf8(e.what());
  } catch (...) {
    result.Error = QStringLiteral("Unknown error code");
  }
  if (Superseded(Request.Serial)) result = {Cancelled(), {}};
  Answer(*Request.Reply, Request.Serial, result);
}

void TMediaWorker::DoSeek(const TRequest& Request) {
  if (!FSource) return;
  const quint64 serial = Request.Serial;
  const int32_t f = Request.Frame;
  FCache->SetFocus(f);
  auto cancelled = [this, serial] { return Superseded(serial); };
  auto keep = [this](int32_t frame, const QImage& picture) { FCache->Put(frame, picture); };
  QImage picture = FCache->Get(f);
  if (picture.isNull()) {
    // Only the pictures next to f, or as many as the decoder has buffers for, are held on the
    // way; the rest follow once f is shown. Near the start of an interval all of them are: the
    // backward prefetch needs them at once, and would otherwise decode them again first.
    const int32_t key = FSource->Table().KeyAtOrBefore(f);
    try {
      picture = FSource->Seek(f, f, keep, cancelled, key > 0 && f - key <= BackwardLead ? key : f - 2);
    } catch (const EMCIDeviceError& e) {
      if (!Superseded(serial)) emit SeekFailed(serial, f, QString::fromUtf8(e.what()));
      return;
    }
    if (picture.isNull()) return;
    FCache->Put(f, picture);
  }
  if (Superseded(serial)) return;
  emit SeekPicture(serial, f, picture);
  // The two frames before, held by the seek, are ready for a step back at once.
  for (int32_t j = f - 1; j >= std::max(0, f - 2) && !Superseded(serial); --j) {
    if (FCache->Contains(j) || !FSource->IsRecent(j)) continue;
    const QImage image = FSource->Seek(j, j, keep, cancelled);
    if (!image.isNull()) FCache->Put(j, image);
  }
  // Stepping back, the frames ahead stop at the next keyframe: a decode from there would replace
  // the recent pictures of this interval, which the next steps back need.
  const bool backward = f < FLastSeek;
  FLastSeek = f;
  int32_t ahead = std::min(f + PrefetchFrames, FSource->Info().Length - 1);
  if (backward) ahead = std::min(ahead, FSource->Table().KeyAfter(f) - 1);
  for (int32_t next = f + 1; next <= ahead && !Superseded(serial); ++next) {
    if (FCache->Contains(next)) continue;
    const QImage image = FSource->Seek(next, next, keep, cancelled);
    if (!image.isNull()) FCache->Put(next, image);
  }
  PrefetchBackward(serial, f, picture.sizeInBytes());
}

void TMediaWorker::PrefetchBackward(quint64 Serial, int32_t f, int64_t PictureBytes) {
  const TFrameTable& table = FSource->Table();
  const int32_t key = table.KeyAtOrBefore(f);
  auto cancelled = [this, Serial] { return Superseded(Serial); };
  // The pictures the seek did not hold, so that stepping back from f costs a conversion.
  if (!FSource->KeepRecent(f, cancelled) || key <= 0 || f - key > BackwardLead) return;
  auto keep = [this](int32_t frame, const QImage& picture) { FCache->Put(frame, picture); };
  // The last pictures of the interval before are kept as far as the cache has room beside the
  // frames around the position; the decode leaves the others among the source's recent pictures.
  const int64_t room = FCache->Budget() / std::max<int64_t>(1, PictureBytes) - (f - key) - PrefetchFrames - 1;
  const int32_t from = std::max<int64_t>(table.KeyBefore(key), key - std::max<int64_t>(1, room));
  auto put = [&](int32_t j) {
    const QImage image = FSource->Seek(j, from, keep, cancelled);
    if (!image.isNull()) FCache->Put(j, image);
  };
  // The frames from the keyframe up to the position first, while they are among the source's
  // recent pictures: the decode of the interval before replaces those.
  for (int32_t j = f - 1; j >= key && FSource->IsRecent(j); --j) {
    if (Superseded(Serial)) return;
    if (!FCache->Contains(j)) put(j);
  }
  // The interval before; a decode interrupted by a request served from the cache goes on from
  // where it stopped.
  if (Superseded(Serial)) return;
  if (!FCache->Contains(key - 1)) put(key - 1);
  // Then what is left from the keyframe on (the frames shown before the keyframe's own picture
  // come out of that decode), going on from it.
  for (int32_t j = key; j < f && !Superseded(Serial); ++j)
    if (!FCache->Contains(j)) put(j);
}

void TMediaWorker::DoPlay(const TRequest& Request) {
  if (!FSource) return;
  const quint64 serial = Request.Serial;
  auto cancelled = [this, serial] { return Superseded(serial); };
  const int32_t to = std::min(Request.To, FSource->Info().Length);
  const double rate = FSource->Info().FrameRate;
  bool sound = PrepareSound(Request) && WithSound([&] { FSound->Start(Request.Frame / rate); });
  int32_t f = Request.Frame;
  // A picture that cannot be decoded (out of memory) ends the play there; the end is still told.
  try {
    for (; f < to; ++f) {
      {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [&] { return FInFlight < PlayQueueLength || Superseded(serial); });
        if (Superseded(serial)) return;
        ++FInFlight;
      }
      if (const int32_t due = FDue; due - f > rate * CatchUpSeconds) {
        const int32_t key = FSource->Table().KeyAfter(due);
        if (key < to) {
          f = key;
          if (sound) sound = WithSound([&] { FSound->Start(f / rate); });
        }
      }
      FCache->SetFocus(f);
      QImage picture = FCache->Get(f);
      if (picture.isNull()) {
        picture = FSource->Seek(f, INT32_MAX, {}, cancelled);
        if (Superseded(serial)) return;
        if (picture.isNull()) break;
        FCache->Put(f, picture);
      }
      emit PlayPicture(serial, f, picture);
      if (sound) {
        QByteArray data;
        sound = WithSound([&] { data = FSound->ReadUntil((f + 1 + SoundLead) / rate); });
        if (!data.isEmpty()) emit SoundData(serial, data);
      }
    }
  } catch (const std::exception&) {
  }
  if (!Superseded(serial)) emit PlayEnded(serial, f);
}

bool TMediaWorker::WithSound(const std::function<void()>& Work) {
  try {
    Work();
    return true;
  } catch (const std::exception&) {
    // A sound track that fails while playing leaves the pictures playing silently.
    FSound.reset();
    FSoundFailed = true;
    return false;
  }
}

bool TMediaWorker::PrepareSound(const TRequest& Request) {
  if (!Request.Sound || FSource->Info().AudioStream < 0) return false;
  if (FSound && FSound->Format() == *Request.Sound) return true;
  if (FSoundFailed) return false;
  FSound.reset();
  try {
    auto sound = std::make_unique<TAudioSource>();
    const TMediaInfo& info = FSource->Info();
    sound->Open(info.FileName, *Request.Sound, info.Length / info.FrameRate);
    FSound = std::move(sound);
  } catch (const std::exception&) {
    // A sound track that cannot be decoded leaves the video playing silently.
    FSoundFailed = true;
  }
  return FSound != nullptr;
}
