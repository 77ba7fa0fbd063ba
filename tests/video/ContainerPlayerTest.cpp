// The media player and the video window on videos beyond AVI: exact pictures through the
// worker, playing, and the scan of a video's packets that runs while windows keep working.

#include <gtest/gtest.h>

#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <numeric>
#include <functional>
#include <random>
#include <utility>

#include "core/Exceptions.h"
#include "media/FrameCache.h"
#include "media/MediaPlayer.h"
#include "media/MediaSource.h"
#include "media/MediaWorker.h"
#include "tests/video/VideoFixtures.h"
#include "video/VideoPlayerForm.h"

namespace {

// Limits each single wait, so a test fails instead of hanging when a picture or an end signal
// doesn't come.
constexpr int Patience = 20000;  // ms; a picture normally takes a few

bool WaitForPicture(const TMediaPlayer& player, int32_t frame) {
  QSignalSpy spy(&player, &TMediaPlayer::PictureShown);
  while (player.PictureFrame() != frame)
    if (!spy.wait(Patience)) return false;
  return true;
}

// The parameter names both the fixture to open and its list of golden hashes.
class TContainerPlayerTest : public testing::TestWithParam<const char*> {};

TEST_P(TContainerPlayerTest, SeeksShowTheExactPictures) {
  const std::vector<QString> golden = GoldenHashes(QString::fromLatin1(GetParam()));
  ASSERT_FALSE(golden.empty());
  TMediaPlayer player;
  player.FileName = FixturePath(QString::fromLatin1(GetParam()));
  player.Open();
  // Must hold before the seeks: the frames are picked from the player's length and index the
  // golden list.
  ASSERT_EQ(player.Length(), static_cast<int32_t>(golden.size()));
  const unsigned seed = 1224;
  std::cout << "seek seed " << seed << "\n";
  std::mt19937 random(seed);
  // Both bounds are included, so the last frame can be picked and Length() itself can't.
  std::uniform_int_distribution<int32_t> pick(0, player.Length() - 1);
  for (int i = 0; i < 25; ++i) {
    const int32_t f = pick(random);
    player.SetPosition(f);
    // Stops the test here, as the next line would otherwise hash the picture of some other frame.
    ASSERT_TRUE(WaitForPicture(player, f)) << "frame " << f;
    EXPECT_EQ(PictureHash(player.Picture()), golden[f]) << "frame " << f;
  }
}

TEST_P(TContainerPlayerTest, PlaysARangeInOrderWithTheRightPictures) {
  const std::vector<QString> golden = GoldenHashes(QString::fromLatin1(GetParam()));
  TMediaPlayer player;
  player.FileName = FixturePath(QString::fromLatin1(GetParam()));
  player.Open();
  std::vector<int> shown;
  int wrong = 0;
  QObject::connect(&player, &TMediaPlayer::PictureShown, &player, [&](int frame) {
    // Pictures shown in any other mode are not part of the play and would upset the order and
    // range checks below.
    if (player.Mode() != mpPlaying) return;
    shown.push_back(frame);
    if (PictureHash(player.Picture()) != golden[frame]) ++wrong;
  });
  // Set up before Play(), so that the end can't be signalled unseen.
  QSignalSpy finished(&player, &TMediaPlayer::PlayFinished);
  player.SetStartPos(40);
  player.SetEndPos(60);
  player.Play();
  ASSERT_TRUE(finished.wait(Patience));
  // The end position is exclusive for pictures: the player comes to rest at 60, while 59 is the
  // last frame it may show.
  EXPECT_EQ(player.Position(), 60);
  EXPECT_EQ(wrong, 0);
  ASSERT_FALSE(shown.empty());
  // Gaps and repeats pass this check, so a slow machine may drop pictures; only going backwards
  // fails.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GE(shown.front(), 40);
  EXPECT_LE(shown.back(), 59);
}

INSTANTIATE_TEST_SUITE_P(Containers, TContainerPlayerTest,
                         testing::Values("c_h264.mp4", "c_hevc.mkv", "c_vp9.webm", "c_mpeg4.ts"),
                         [](const auto& info) {
                           // Test names may not contain dots: "c_h264.mp4" becomes "c_h264_mp4".
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// Every caption the window takes, and whether it was shown.
struct TCaptionRecorder : QObject {
  explicit TCaptionRecorder(QWidget& Window) : FWindow(Window) { Window.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::WindowTitleChange) Captions.push_back(FWindow.windowTitle());
    if (Event->type() == QEvent::Show) {
      Shown = true;
      if (OnShow) OnShow();
    }
    return false;
  }
  QWidget& FWindow;
  std::vector<QString> Captions;
  bool Shown = false;
  std::function<void()> OnShow;
};

// A fixture copied where no cache entry knows it, so that opening it reads its frames.
QString Unscanned(const QTemporaryDir& Dir, const char* Name) {
  const QString path = Dir.filePath(QString::fromLatin1(Name));
  EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(Name)), path));
  return path;
}

// While the packets are scanned, the window is shown with how far in its caption and queued
// work goes on; afterwards the caption is the window's own again.
TEST(ContainerScanTest, TheWindowKeepsWorkingAndShowsTheScan) {
  TVideoPlayerForm form;
  TCaptionRecorder captions(form);
  int progress = 0;
  QObject::connect(&form.Player(), &TMediaPlayer::ScanProgress, &form, [&](int percent) {
    ++progress;
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
  });
  form.OpenVideo(FixturePath(QStringLiteral("c_vp9.webm")));
  EXPECT_GE(progress, 1);
  EXPECT_TRUE(captions.Shown) << "the window shows the read";
  ASSERT_EQ(captions.Captions.size(), 2u);
  EXPECT_TRUE(captions.Captions.front().startsWith(QStringLiteral("Video (reading the frames: ")))
      << captions.Captions.front().toStdString();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Video"));
  EXPECT_TRUE(form.Opened());
  EXPECT_EQ(form.Player().Length(), 150);
  EXPECT_TRUE(WaitForPicture(form.Player(), 0)) << form.Player().PictureFrame();
  // The second open takes the cached table: no scan, no event loop.
  progress = 0;
  form.OpenVideo(FixturePath(QStringLiteral("c_vp9.webm")));
  EXPECT_EQ(progress, 0);
  EXPECT_EQ(form.Player().Length(), 150);
}

// Another open during the read cancels it: the earlier open unwinds silently once the later
// one has opened its video, and leaves the window to it.
TEST(ContainerScanTest, ANewOpenCancelsTheRead) {
  QTemporaryDir dir;
  const QString first = Unscanned(dir, "c_h264.264");
  const QString second = FixturePath(QStringLiteral("video_bf0.avi"));
  TMediaSource expected;
  expected.Open(second);
  TVideoPlayerForm form;
  bool nested = false;
  QObject::connect(&form.Player(), &TMediaPlayer::ScanProgress, &form, [&](int) {
    if (std::exchange(nested, true)) return;
    form.OpenVideo(second);
  });
  EXPECT_THROW(form.OpenVideo(first), EAbort);
  ASSERT_TRUE(nested);
  EXPECT_TRUE(form.Opened());
  EXPECT_FALSE(form.IsOpening());
  EXPECT_EQ(form.Player().FileName, second);
  EXPECT_EQ(form.Player().Length(), expected.Info().Length);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Video"));
  EXPECT_TRUE(WaitForPicture(form.Player(), 0));
}

// Closing or hiding the window during the read, or cancelling the open once the read has shown
// the window: the open fails silently, the window is hidden and has no video; the file opens in
// full afterwards.
struct TCancelCase {
  const char* Name;
  bool ShownBefore;  // the window was open before the read
  bool OnceShown;    // cancels once the read has shown the window, else at the first report
  std::function<void(TVideoPlayerForm&)> Cancel;
};
void PrintTo(const TCancelCase& c, std::ostream* os) { *os << c.Name; }

class TContainerScanCancelTest : public testing::TestWithParam<TCancelCase> {};

TEST_P(TContainerScanCancelTest, TheOpenFailsSilentlyAndTheWindowIsHidden) {
  QTemporaryDir dir;
  const QString path = Unscanned(dir, "c_hevc.265");
  TVideoPlayerForm form;
  if (GetParam().ShownBefore) form.show();
  TCaptionRecorder captions(form);
  bool cancelled = false;
  auto cancel = [&] {
    if (!form.IsOpening() || std::exchange(cancelled, true)) return;
    GetParam().Cancel(form);
  };
  if (GetParam().OnceShown)
    captions.OnShow = cancel;
  else
    QObject::connect(&form.Player(), &TMediaPlayer::ScanProgress, &form, [&](int) { cancel(); });
  EXPECT_THROW(form.OpenVideo(path), EAbort);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Opened());
  EXPECT_FALSE(form.IsOpening());
  EXPECT_FALSE(form.Player().IsOpen());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Video"));
  form.OpenVideo(path);
  EXPECT_EQ(form.Player().Length(), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TContainerScanCancelTest,
    testing::Values(TCancelCase{"CloseTheWindow", true, false, [](TVideoPlayerForm& f) { f.close(); }},
                    TCancelCase{"HideTheWindow", true, false, [](TVideoPlayerForm& f) { f.hide(); }},
                    TCancelCase{"CancelOnceShownForTheRead", false, true, [](TVideoPlayerForm& f) { f.CancelOpen(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A play that falls behind its clock leaves pictures out and goes on from the next keyframe
// after the frame due, with exact pictures on both sides of the gap.
TEST(ContainerPlayTest, APlayBehindItsClockGoesOnFromTheNextKeyframe) {
  // The display is simulated by hand. At first nothing is consumed, so the worker stops with a
  // full queue; then the clock is put far ahead and the queue is released, which makes the worker
  // skip.
  const std::vector<QString> golden = GoldenHashes(QStringLiteral("c_hevc.mkv"));
  TMediaWorker worker(std::make_shared<TFrameCache>(int64_t(64) << 20));
  ASSERT_TRUE(worker.Open(FixturePath(QStringLiteral("c_hevc.mkv"))).Error.isEmpty());
  std::vector<int> frames;
  int wrong = 0;
  bool consume = false;
  quint64 serial = 0;
  QEventLoop queueFull;
  QObject::connect(&worker, &TMediaWorker::PlayPicture, &queueFull,
                   [&](quint64, int frame, const QImage& picture) {
                     frames.push_back(frame);
                     if (PictureHash(picture) != golden[frame]) ++wrong;
                     // The serial is set by the time consume turns true, so each later picture is
                     // released as it arrives.
                     if (consume) worker.Consumed(serial);
                     // The worker waits for the display once its queue is full.
                     if (static_cast<int>(frames.size()) == TMediaWorker::PlayQueueLength) queueFull.quit();
                   });
  QSignalSpy ended(&worker, &TMediaWorker::PlayEnded);
  serial = worker.Play(0, 200, std::nullopt);
  // Ends the loop if the queue never fills; the count checked after it then fails the test.
  QTimer::singleShot(Patience, &queueFull, &QEventLoop::quit);
  queueFull.exec();
  ASSERT_EQ(static_cast<int>(frames.size()), TMediaWorker::PlayQueueLength);
  // The due frame is set before the pictures are released, so that the worker knows it is late
  // when it goes on.
  worker.SetDue(120);
  consume = true;
  // Releases the pictures that arrived while consume was false.
  for (int i = 0; i < TMediaWorker::PlayQueueLength; ++i) worker.Consumed(serial);
  ASSERT_TRUE(ended.wait(Patience));
  EXPECT_EQ(ended.front().at(1).toInt(), 200);
  // The queued frames from 0 on, then 150 to 199: frame 120 is due, and the play resumes at
  // keyframe 150. The end, 200, is exclusive.
  std::vector<int> expected(TMediaWorker::PlayQueueLength);
  std::iota(expected.begin(), expected.end(), 0);
  for (int f = 150; f < 200; ++f) expected.push_back(f);
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(wrong, 0);
}

TEST(ContainerPlayTest, TheCaptionSaysWhenPicturesAreDropped) {
  TVideoPlayerForm form;
  // The player raises it when its play falls behind its clock; here the test raises it.
  TMediaPlayer* player = form.findChild<TMediaPlayer*>();
  ASSERT_NE(player, nullptr);
  emit player->PicturesDropped(12);
  EXPECT_EQ(form.windowTitle(),
            QStringLiteral("Video (12 pictures dropped: decoding is slower than real time)"));
  emit player->PicturesDropped(0);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Video"));
}

}  // namespace
