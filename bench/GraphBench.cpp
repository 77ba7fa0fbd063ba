// Graph navigation as a user meets it: the main window with a 1,000,000-frame statistics file
// in its listing and graph, the graph's plot at 1920 x 1000 and zoom 1, and a 1280x720 video open
// in the video window, all wired as the program wires them (every cursor move seeks the video).
// Holding an arrow key, one cursor move per key event sent to the plot surface and shown, is
// paired turn by turn with one full repaint of the same view, on the offscreen platform.
// Prints cursor_move_vs_full_repaint (limit 0.05).

#include <stdlib.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/BrevantisForm.h"
#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "bench/BenchVideos.h"
#include "graph/GraphForm.h"
#include "platform/Application.h"
#include "platform/PaintScrollBox.h"
#include "video/VideoPlayerForm.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;
constexpr int Turns = 40;
constexpr int MovesPerTurn = 60;

void SendKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-graph-nav-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  // The settings store of this run is its own, so the user's is neither read nor written.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder + "/config"));
  const std::string statsPath = folder + "/million.pass";
  WriteStatsFile(statsPath, FrameCount);

  TGuardedApplication app(argc, argv);
  const QString video = MakeSeekVideo();
  if (video.isEmpty()) {
    std::fprintf(stderr, "ffmpeg with libxvid could not make the video\n");
    return 1;
  }
  auto form = std::make_unique<TBrevantisForm>(QStringList());
  form->LoadStatsFile(QString::fromStdString(statsPath));
  form->OpenVideoFile(video);
  TGraphForm& graph = *form->Graph();
  ShowView(graph, ViewWidth, ViewHeight);
  graph.activateWindow();
  graph.Surface()->setFocus();
  QCoreApplication::processEvents();
  const int32_t videoLength = form->Video()->VideoLength();
  std::printf("view: %d x %d, %d frames, zoom %d; video %s, %d frames, shown: %s\n",
              graph.Surface()->ClientWidth(), graph.Surface()->ClientHeight(), graph.Model().FrameCount(),
              graph.Model().Zoom(), qPrintable(video), videoLength,
              form->Video()->isVisible() ? "yes" : "NO");
  if (graph.Surface()->ClientWidth() != ViewWidth || graph.Surface()->ClientHeight() != ViewHeight ||
      graph.Model().FrameCount() != FrameCount || videoLength < MovesPerTurn) {
    std::fprintf(stderr, "the windows could not be set up\n");
    return 1;
  }

  // Right is held across the video, then Left back, and so on: every move seeks the video and
  // stays in the view (1800 frames against 1920 columns at zoom 1).
  graph.MoveCursor(0);
  QCoreApplication::processEvents();
  int direction = Qt::Key_Right;
  std::vector<double> ratios, moves, repaints;
  for (int turn = 0; turn < Turns; ++turn) {
    double start = NowSeconds();
    RepaintView(graph);
    const double repaint = NowSeconds() - start;
    start = NowSeconds();
    for (int move = 0; move < MovesPerTurn; ++move) {
      if (graph.Model().Cursor() >= videoLength - 1) direction = Qt::Key_Left;
      if (graph.Model().Cursor() <= 0) direction = Qt::Key_Right;
      SendKey(graph.Surface(), direction);
      QCoreApplication::processEvents();
    }
    const double move = (NowSeconds() - start) / MovesPerTurn;
    ratios.push_back(move / repaint);
    moves.push_back(move);
    repaints.push_back(repaint);
  }
  std::printf("cursor at %d, video at %d\n", graph.Model().Cursor(), form->Video()->CurrentFrame());
  PrintSpread("full repaint", repaints, 1e3, "ms");
  PrintSpread("cursor move (mean of a turn's moves)", moves, 1e3, "ms");
  PrintRatio("cursor_move_vs_full_repaint", ratios, 0.05, false, "%.4f");

  form.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
