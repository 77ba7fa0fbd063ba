// Graph painting: a full repaint of a 1920 x 1000 plot of a 1,000,000-frame statistics file at
// zoom 1, 16, 256 and the largest zoom Zoom Out reaches, side by side in one run with
// matplotlib (Agg) redrawing the same view of the same file (bench/graph_peer.py).
// Prints repaint_zoom<Z>_vs_matplotlib (limit >= 50) for every zoom and the raw times.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "graph/DisplayModes.h"
#include "graph/GraphForm.h"
#include "graph/GraphPainter.h"
#include "platform/Application.h"
#include "platform/PaintScrollBox.h"

namespace {

constexpr int FrameCount = 1000000;
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1000;

TGraphForm* Form = nullptr;

// The view as the window shows it after a load and zoom commands from zoom 1 with the cursor
// on frame 0, and what the peer needs to draw the same one.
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
bool ShowZoom(int32_t zoom) {
  Form->SetZoom(zoom);
  return ShowView(*Form, ViewWidth, ViewHeight);
}

TView DescribeView(int32_t zoom) {
  if (!ShowZoom(zoom)) return TView{zoom, -1};
  TView view{zoom, Form->ScrollPos(), Form->BaselineY(), Form->PlotHeight()};
  view.FrameStep = FrameNumberStep(Form->Model(), Form->Geometry());
  const int32_t used = std::min(Form->ViewWidth(), Form->FramesToPixels(Form->FrameCount()));
  for (int32_t c = 0; c < used; ++c) {
    int64_t length = 0, filtered = 0;
    const int64_t first = Form->PixelToFrame(static_cast<int64_t>(view.ScrollPos) + c);
    for (int64_t f = first; f < first + zoom; ++f) {
      length += Form->Frame(static_cast<int32_t>(f)).Length;
      filtered += Form->Frame(static_cast<int32_t>(f)).FilteredLength;
    }
    view.LengthSum += length / zoom;
    view.FilteredSum += filtered / zoom;
  }
  return view;
}

// Zoom Out from zoom 1 until the zoom no longer changes.
int32_t LargestZoom() {
  Form->SetZoom(1);
  int32_t zoom = 0;
  while (zoom != Form->Zoom()) {
    zoom = Form->Zoom();
    Form->ZoomOutButtonClick(nullptr);
  }
  return zoom;
}

void BM_Repaint(benchmark::State& state, int32_t zoom) {
  if (!ShowZoom(zoom)) state.SkipWithError("the view could not be sized");
  for (auto _ : state) RepaintView(*Form);
}

struct TPeerResult {
  double DrawSeconds = 0;
  double DrawMinSeconds = 0;
  double UpdateSeconds = 0;
  int Draws = 0;
  int64_t LengthSum = -1;
  int64_t FilteredSum = -1;
};

// Runs the peer once for all views; it prints one line of key=value pairs per zoom.
std::map<int32_t, TPeerResult> RunPeer(const std::string& file, const std::vector<TView>& views) {
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "graph_peer.py").string();
  std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' " + std::to_string(ViewWidth) +
                        " " + std::to_string(ViewHeight);
  for (const TView& view : views)
    command += " " + std::to_string(view.Zoom) + ":" + std::to_string(view.ScrollPos) + ":" +
               std::to_string(view.FrameStep) + ":" + std::to_string(view.Baseline) + ":" +
               std::to_string(view.PlotHeight);
  std::map<int32_t, TPeerResult> results;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return results;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::map<std::string, std::string> values;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    if (!values.count("zoom")) continue;
    TPeerResult& result = results[std::stoi(values["zoom"])];
    result.DrawSeconds = std::stod(values["draw_mean"]);
    result.DrawMinSeconds = std::stod(values["draw_min"]);
    result.UpdateSeconds = std::stod(values["update_mean"]);
    result.Draws = std::stoi(values["draws"]);
    result.LengthSum = std::stoll(values["length_sum"]);
    result.FilteredSum = std::stoll(values["filtered_sum"]);
  }
  ::pclose(pipe);
  return results;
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

  TGraphForm form;
  Form = &form;
  ShowView(form, ViewWidth, ViewHeight);
  form.LoadStats(QString::fromStdString(statsPath));
  std::vector<TView> views;
  if (form.FrameCount() == FrameCount)
    for (int32_t zoom : {1, 16, 256, LargestZoom()}) views.push_back(DescribeView(zoom));
  std::printf("file: %s, %d frames; view: %d x %d\n", statsPath.c_str(), form.FrameCount(), ViewWidth,
              ViewHeight);
  if (views.empty() ||
      std::any_of(views.begin(), views.end(), [](const TView& v) { return v.ScrollPos < 0; })) {
    std::fprintf(stderr, "the file did not load, or the view could not be sized to %d x %d\n", ViewWidth,
                 ViewHeight);
    std::filesystem::remove_all(folder);
    return 1;
  }

  // With BREVANTIS_BENCH_PICTURES set to a folder, both sides save the picture of every view.
  const QString pictures = qEnvironmentVariable("BREVANTIS_BENCH_PICTURES");
  if (!pictures.isEmpty()) {
    for (const TView& view : views) {
      ShowZoom(view.Zoom);
      RepaintView(form);
      form.FPaintBox->Image().save(pictures + QStringLiteral("/ours_zoom%1.png").arg(view.Zoom));
    }
    qputenv("GRAPH_PEER_PICTURES", pictures.toLocal8Bit());
  }

  benchmark::Initialize(&argc, argv);
  for (const TView& view : views)
    benchmark::RegisterBenchmark(("Repaint/zoom:" + std::to_string(view.Zoom)).c_str(), BM_Repaint, view.Zoom)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::map<int32_t, TPeerResult> peer = RunPeer(statsPath, views);
  for (const TView& view : views) {
    const std::string name = "Repaint/zoom:" + std::to_string(view.Zoom);
    const double ours = reporter.Seconds[name];
    const auto found = peer.find(view.Zoom);
    if (found == peer.end() || ours <= 0) {
      std::printf("repaint_zoom%d_vs_matplotlib: not measured (%s)\n", view.Zoom,
                  ours <= 0 ? "the repaint was not run" : "the peer script did not run");
      continue;
    }
    const TPeerResult& p = found->second;
    std::printf(
        "zoom %d (scroll position %d, baseline %d, frame-number step %jd): repaint %.3f ms; matplotlib draw "
        "%.3f ms "
        "(best %.3f ms, %d draws), its bar update %.3f ms apart; same means: %s\n",
        view.Zoom, view.ScrollPos, view.Baseline, static_cast<intmax_t>(view.FrameStep), ours * 1e3,
        p.DrawSeconds * 1e3, p.DrawMinSeconds * 1e3, p.Draws, p.UpdateSeconds * 1e3,
        p.LengthSum == view.LengthSum && p.FilteredSum == view.FilteredSum ? "yes" : "NO");
    std::printf("repaint_zoom%d_vs_matplotlib: ratio=%.1f (limit >= 50)\n", view.Zoom, p.DrawSeconds / ours);
  }

  std::filesystem::remove_all(folder);
  return 0;
}
