// Graph painting: a full repaint of a 1920 x 1000 plot of a 1,000,000-frame statistics file at
// zoom 1, 16, 256, 4096 and the largest zoom Zoom Out reaches, each paired turn by turn
// against the floor of any repaint on this machine (the same surface filled with one colour and
// shown, nothing else), and at zoom 1, 16 and 256 against matplotlib (Agg) drawing the same view
// of the same file (bench/graph_peer.py, a process that stays up and draws one view a turn).
// Then the view of the whole file across the width (zoom = frames / width) of files of 1,000,000,
// 5,184,000 and 16,000,000 frames made in memory, each paired with the floor and set against
// one 60 Hz frame; the one-column view of the 16,000,000 frames against one 60 Hz frame, and
// the bytes a frame the model holds with its prefix sums.
// Prints repaint_zoom<Z>_vs_floor (limit 2.0 at zoom 1, 2.5 beyond), repaint_zoom<Z>_vs_matplotlib
// (limit >= 20), repaint_whole_width_<N>_vs_floor (limit 2.0), whole_width_view_<N>_vs_60hz_frame
// (limit 0.1), whole_file_16M_repaint_vs_60hz_frame (limit 1) and model_bytes_per_frame_vs_56
// (limit 1).

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "platform/Application.h"
#include "platform/PaintScrollBox.h"
#include "stats/StatsFile.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int DayFrameCount = 5184000;  // 24 hours at 60 fps
constexpr int LongFrameCount = 16000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;
constexpr int Turns = 30;
constexpr int RepaintsPerTurn = 5;

// The view as the window shows it after a load and zoom commands with the cursor on frame 0,
// and what the peer needs to draw the same one.
struct TView {
  int32_t Zoom = 1;
  int32_t ScrollPos = 0;
  int32_t Baseline = 0;
  int32_t PlotHeight = 0;
  int64_t FrameStep = 1;  // the frame-number interval of the paint
  int64_t LengthSum = 0;  // sums over the view's columns of the two truncated means
  int64_t FilteredSum = 0;
};

// The scroll bar shows only while the file is wider than the view, so each zoom sizes the
// window again to keep the plot at the same size; false when that fails.
bool ShowZoom(TGraphForm& form, int32_t zoom) {
  form.SetZoom(zoom);
  return ShowView(form, ViewWidth, ViewHeight);
}

TView DescribeView(TGraphForm& form, int32_t zoom) {
  if (!ShowZoom(form, zoom)) return TView{zoom, -1};
  TView view{zoom, form.Geometry().ScrollPos, form.Geometry().BaselineY(), form.Geometry().PlotHeight()};
  view.FrameStep = FrameNumberStep(form.Model(), form.Geometry());
  const int32_t used =
      std::min(form.Geometry().ViewWidth, form.Geometry().FramesToPixels(form.Model().FrameCount()));
  for (int32_t c = 0; c < used; ++c) {
    int64_t length = 0, filtered = 0;
    const int64_t first = form.Geometry().PixelToFrame(static_cast<int64_t>(view.ScrollPos) + c);
    for (int64_t f = first; f < first + zoom; ++f) {
      length += form.Model().Frame(static_cast<int32_t>(f)).Length;
      filtered += form.Model().Frame(static_cast<int32_t>(f)).FilteredLength;
    }
    view.LengthSum += length / zoom;
    view.FilteredSum += filtered / zoom;
  }
  return view;
}

// Zoom Out from zoom 1 until the zoom no longer changes.
int32_t LargestZoom(TGraphForm& form) {
  form.SetZoom(1);
  int32_t zoom = 0;
  while (zoom != form.Model().Zoom()) {
    zoom = form.Model().Zoom();
    form.ZoomOutButtonClick(nullptr);
  }
  return zoom;
}

// The mean time of a few full repaints of the surface, with the paint handler it has now.
double RepaintSeconds(TGraphForm& form) {
  const double start = NowSeconds();
  for (int i = 0; i < RepaintsPerTurn; ++i) RepaintView(form);
  return (NowSeconds() - start) / RepaintsPerTurn;
}

// The floor: the same surface, invalidated and shown, its paint only a fill with one colour.
double FloorSeconds(TGraphForm& form) {
  TPaintScrollBox& box = *form.Surface();
  box.OnPaint = [&box](QObject*) {
    TCanvas& canvas = box.Canvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(TRect{0, 0, box.ClientWidth(), box.ClientHeight()});
  };
  const double seconds = RepaintSeconds(form);
  box.OnPaint = [&form](QObject* Sender) { form.PaintGraph(Sender); };
  return seconds;
}

// The peer, up for the whole run: one view drawn per request.
class TPeer {
public:
  bool Start(const std::string& file, const std::vector<TView>& views) {
    const std::string script = BenchSourceFile(__FILE__, "graph_peer.py");
    std::vector<std::string> args = {"/usr/bin/python3", script, file, std::to_string(ViewWidth),
                                     std::to_string(ViewHeight)};
    for (const TView& view : views)
      args.push_back(std::to_string(view.Zoom) + ":" + std::to_string(view.ScrollPos) + ":" +
                     std::to_string(view.FrameStep) + ":" + std::to_string(view.Baseline) + ":" +
                     std::to_string(view.PlotHeight));
    int toPeer[2], fromPeer[2];
    if (::pipe(toPeer) != 0 || ::pipe(fromPeer) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    for (int fd : {toPeer[0], toPeer[1], fromPeer[0], fromPeer[1]}) ::posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const int spawned = ::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(toPeer[0]);
    ::close(fromPeer[1]);
    FIn = ::fdopen(toPeer[1], "w");
    FOut = ::fdopen(fromPeer[0], "r");
    if (spawned != 0 || !FIn || !FOut) return false;
    const std::string ready = ReadLine();
    LoadSeconds = std::atof(OutputValue(ready, "load").c_str());
    return ready.rfind("ready", 0) == 0;
  }
  // The peer's draw of one view, in seconds, with the sums of its means; false when it failed.
  bool Draw(const TView& view, double& seconds, bool& sameMeans) {
    std::fprintf(FIn, "%d\n", view.Zoom);
    std::fflush(FIn);
    const std::string line = ReadLine();
    const std::string draw = OutputValue(line, "draw");
    if (draw.empty()) return false;
    seconds = std::atof(draw.c_str());
    sameMeans = OutputValue(line, "length_sum") == std::to_string(view.LengthSum) &&
                OutputValue(line, "filtered_sum") == std::to_string(view.FilteredSum);
    return true;
  }
  ~TPeer() {
    if (FIn) {
      std::fputs("\n", FIn);
      std::fclose(FIn);
    }
    if (FOut) std::fclose(FOut);
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
  }
  double LoadSeconds = 0;

private:
  std::string ReadLine() {
    char line[512];
    return FOut && std::fgets(line, sizeof line, FOut) ? std::string(line) : std::string();
  }
  pid_t FPid = 0;
  FILE* FIn = nullptr;
  FILE* FOut = nullptr;
};

// The view a user looks at for a whole file: every frame across the plot's width (zoom =
// frames / width, rounded up), each column the means of a few hundred to several thousand
// frames from the prefix sums. Paired turn by turn with the floor, as the zooms above.
void MeasureWholeWidth(TGraphForm& form, const char* size) {
  const int32_t count = form.Model().FrameCount();
  const int32_t zoom = (count + ViewWidth - 1) / ViewWidth;
  const std::string label = std::string(size);
  if (!ShowZoom(form, zoom)) {
    std::printf("whole_width_view_%s_vs_60hz_frame: not measured (the view could not be sized)\n", size);
    return;
  }
  RepaintView(form);
  FloorSeconds(form);
  std::vector<double> floorRatios, frameRatios, ours, floors;
  for (int turn = 0; turn < Turns; ++turn) {
    double floor = 0, repaint = 0;
    if (turn % 2 == 0) {
      floor = FloorSeconds(form);
      repaint = RepaintSeconds(form);
    } else {
      repaint = RepaintSeconds(form);
      floor = FloorSeconds(form);
    }
    floorRatios.push_back(repaint / floor);
    frameRatios.push_back(repaint / (1.0 / 60));
    ours.push_back(repaint);
    floors.push_back(floor);
  }
  std::printf("%d frames across the width at zoom %d (%d columns):\n", count, zoom,
              form.Geometry().FramesToPixels(count));
  PrintSpread("repaint", ours, 1e3, "ms");
  PrintSpread("floor (fill and show)", floors, 1e3, "ms");
  PrintRatio("repaint_whole_width_" + label + "_vs_floor", floorRatios, 2.0);
  PrintRatio("whole_width_view_" + label + "_vs_60hz_frame", frameRatios, 0.1, false, "%.4f");
}

// A file of Count frames made in memory, in a window of its own, shown at the view's size.
std::unique_ptr<TGraphForm> LongFileForm(int count) {
  int64_t total = 0;
  int32_t maxSize = 1;
  std::vector<TFrameInfo> frames = MakeBenchFrames(count, total, maxSize);
  auto form = std::make_unique<TGraphForm>();
  form->Model().Assign(std::move(frames), maxSize, total, static_cast<int32_t>(total / count));
  ShowView(*form, ViewWidth, ViewHeight);
  return form;
}

void MeasureLongFile(TGraphForm& form) {
  const int32_t zoom = LargestZoom(form);
  if (!ShowZoom(form, zoom)) {
    std::printf("whole_file_16M_repaint_vs_60hz_frame: not measured (the view could not be sized)\n");
    return;
  }
  RepaintView(form);
  std::vector<double> ratios, times;
  for (int turn = 0; turn < Turns; ++turn) {
    const double seconds = RepaintSeconds(form);
    times.push_back(seconds);
    ratios.push_back(seconds / (1.0 / 60));
  }
  std::printf("16,000,000 frames, whole file at zoom %d (%d columns):\n", zoom,
              form.Geometry().FramesToPixels(form.Model().FrameCount()));
  PrintSpread("repaint", times, 1e3, "ms");
  PrintRatio("whole_file_16M_repaint_vs_60hz_frame", ratios, 1.0, false, "%.4f");
  const double bytes = static_cast<double>(form.Model().MemoryBytes()) / LongFrameCount;
  std::printf("model: %.1f bytes a frame (records %zu, prefix sums 16)\n", bytes, sizeof(TFrameInfo));
  PrintRatio("model_bytes_per_frame_vs_56", {bytes / 56}, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  TGuardedApplication app(argc, argv);

  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-graph-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  const std::string statsPath = folder + "/million.pass";
  WriteStatsFile(statsPath, FrameCount);

  {
    auto form = std::make_unique<TGraphForm>();
    ShowView(*form, ViewWidth, ViewHeight);
    form->LoadStats(QString::fromStdString(statsPath));
    std::vector<TView> views;
    if (form->Model().FrameCount() == FrameCount)
      for (int32_t zoom : {1, 16, 256, 4096, LargestZoom(*form)}) views.push_back(DescribeView(*form, zoom));
    std::printf("file: %s, %d frames; view: %d x %d\n", statsPath.c_str(), form->Model().FrameCount(),
                ViewWidth, ViewHeight);
    if (views.empty() || std::any_of(views.begin(), views.end(), [](const TView& v) { return v.ScrollPos < 0; })) {
      std::fprintf(stderr, "the file did not load, or the view could not be sized to %d x %d\n", ViewWidth,
                   ViewHeight);
      std::filesystem::remove_all(folder);
      return 1;
    }
    const std::vector<TView> peerViews(views.begin(), views.begin() + 3);
    TPeer peer;
    const bool peerUp = peer.Start(statsPath, peerViews);
    if (peerUp) std::printf("matplotlib peer: loaded the file in %.2f s (not counted)\n", peer.LoadSeconds);

    for (size_t v = 0; v < views.size(); ++v) {
      const TView& view = views[v];
      ShowZoom(*form, view.Zoom);
      RepaintView(*form);
      FloorSeconds(*form);
      std::vector<double> floorRatios, peerRatios, ours, floors, peers;
      bool sameMeans = true;
      for (int turn = 0; turn < Turns; ++turn) {
        // Each side goes first in every other turn.
        double floor = 0, repaint = 0, drawn = 0;
        bool drew = false, same = true;
        if (turn % 2 == 0) {
          floor = FloorSeconds(*form);
          repaint = RepaintSeconds(*form);
          if (peerUp && v < 3) drew = peer.Draw(view, drawn, same);
        } else {
          if (peerUp && v < 3) drew = peer.Draw(view, drawn, same);
          repaint = RepaintSeconds(*form);
          floor = FloorSeconds(*form);
        }
        floorRatios.push_back(repaint / floor);
        ours.push_back(repaint);
        floors.push_back(floor);
        if (drew) {
          peerRatios.push_back(drawn / repaint);
          peers.push_back(drawn);
          sameMeans = sameMeans && same;
        }
      }
      std::printf("zoom %d (scroll position %d, baseline %d, frame-number step %jd):\n", view.Zoom, view.ScrollPos,
                  view.Baseline, static_cast<intmax_t>(view.FrameStep));
      PrintSpread("repaint", ours, 1e3, "ms");
      PrintSpread("floor (fill and show)", floors, 1e3, "ms");
      // Zoom 1, a frame a column, is the view of every load and every step through the file.
      PrintRatio("repaint_zoom" + std::to_string(view.Zoom) + "_vs_floor", floorRatios, view.Zoom == 1 ? 2.0 : 2.5);
      if (v < 3) {
        if (!peers.empty()) {
          PrintSpread("matplotlib draw", peers, 1e3, "ms");
          std::printf("  same means on both sides: %s\n", sameMeans ? "yes" : "NO");
        }
        PrintRatio("repaint_zoom" + std::to_string(view.Zoom) + "_vs_matplotlib", peerRatios, 20, true, "%.1f");
      }
    }
  }
  std::filesystem::remove_all(folder);
  // One file at a time, so that the 16,000,000 frames have the memory to themselves.
  for (const auto& [count, size] : {std::pair{FrameCount, "1M"}, std::pair{DayFrameCount, "5.2M"}}) {
    const auto form = LongFileForm(count);
    MeasureWholeWidth(*form, size);
  }
  const auto form = LongFileForm(LongFrameCount);
  MeasureWholeWidth(*form, "16M");
  MeasureLongFile(*form);
  return 0;
}
