#pragma once
// Set-up shared by the graph benchmarks: the graph window on the offscreen platform with its
// plot sized to a given view, a full repaint as the surface does it, and a reporter that keeps
// the mean time per iteration of every benchmark for the ratios.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "graph/GraphForm.h"
#include "platform/PaintScrollBox.h"

// Shows the window and resizes it until its plot surface is width x height pixels; false when
// the platform does not allow that size.
inline bool ShowView(TGraphForm& form, int width, int height) {
  form.show();
  for (int attempt = 0; attempt < 10; ++attempt) {
    QCoreApplication::processEvents();
    const int dw = width - form.Surface()->ClientWidth();
    const int dh = height - form.Surface()->ClientHeight();
    if (dw == 0 && dh == 0) return true;
    form.resize(form.width() + dw, form.height() + dh);
  }
  return false;
}

// One full repaint of the plot: invalidated, then painted through OnPaint and shown, as any
// scroll, zoom or load makes the surface do.
inline void RepaintView(TGraphForm& form) {
  form.Surface()->Invalidate();
  QCoreApplication::processEvents();
}

