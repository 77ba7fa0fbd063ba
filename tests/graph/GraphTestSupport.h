#pragma once
// Shared set-up of the graph window tests: a shown window with a plot of a chosen size, frames
// put straight into the frame list with their derived fields, and the plot's picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "graph/GraphForm.h"
#include "platform/PaintScrollBox.h"
#include "tests/tools/Controls.h"

inline int AxisHeight(TGraphForm& Form) { return Control(Form, "AxisImage")->height(); }

// Shows the window and sizes it so that the plot is ViewWidth wide and the axis strip
// StripHeight high.
inline void SetPlotSize(TGraphForm& Form, int ViewWidth, int StripHeight) {
  if (!Form.isVisible()) {
    Form.show();
    (void)QTest::qWaitForWindowExposed(&Form);
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int dw = ViewWidth - Form.Geometry().ViewWidth;
    const int dh = StripHeight - AxisHeight(Form);
    if (dw == 0 && dh == 0) break;
    Form.resize(Form.width() + dw, Form.height() + dh);
    QCoreApplication::processEvents();
  }
}

struct TFrameSpec {
  int32_t Length;
  int32_t Filtered;
};

// Frames as a load leaves them: lengths, smoothed lengths, maximum (never below 1), total,
// average; then the axis and the scroll range are brought up to date.
// Frames as a load leaves them: lengths, smoothed lengths, maximum (never below 1), total,
// average (0 without frames); then the axis and the scroll range are brought up to date.
inline std::vector<TFrameInfo> FrameRecords(const std::vector<TFrameSpec>& Frames) {
  std::vector<TFrameInfo> records;
  for (size_t i = 0; i < Frames.size(); ++i) {
    TFrameInfo info;
    info.FrameType = i % 10 == 0 ? 'i' : 'p';
    info.Quant = 2 + static_cast<int32_t>(i % 5);
    info.KBlocks = static_cast<int32_t>(i);
    info.MBlocks = 100 + static_cast<int32_t>(i);
    info.UBlocks = 200 + static_cast<int32_t>(i);
    info.Length = Frames[i].Length;
    info.HLength = 7;
    info.FilteredLength = Frames[i].Filtered;
    records.push_back(info);
  }
  return records;
}

inline void SetRecords(TGraphForm& Form, std::vector<TFrameInfo> Records) {
  int64_t total = 0;
  int32_t maxSize = 1;
  for (const TFrameInfo& info : Records) {
    total += info.Length;
    maxSize = std::max(maxSize, info.Length);
  }
  const int32_t average = Records.empty() ? 0 : static_cast<int32_t>(total / static_cast<int64_t>(Records.size()));
  Form.Model().Assign(std::move(Records), maxSize, total, average);
  Form.RedrawAxis();
}

inline void SetFrames(TGraphForm& Form, const std::vector<TFrameSpec>& Frames) { SetRecords(Form, FrameRecords(Frames)); }

// The largest frame size alone, the frames kept.
inline void SetMaxFrameSize(TGraphForm& Form, int32_t MaxFrameSize) {
  TGraphModel& model = Form.Model();
  model.Assign(model.Frames(), MaxFrameSize, model.TotalSize(), model.AverageSize());
}

inline std::vector<TFrameSpec> UniformFrames(int Count, int32_t Length) {
  return std::vector<TFrameSpec>(static_cast<size_t>(Count), TFrameSpec{Length, Length});
}

// Frame 0 of Peak bytes, then frames without size.
inline std::vector<TFrameSpec> PeakThenZeros(int32_t Peak, int Count = 20) {
  std::vector<TFrameSpec> frames(static_cast<size_t>(Count), TFrameSpec{0, 0});
  frames[0] = {Peak, Peak};
  return frames;
}

// The picture on the plot surface after any pending full paint.
inline QImage Picture(TGraphForm& Form) {
  Form.Surface()->viewport()->repaint();
  TPaintScrollBox::TDeviceContext dc(*Form.Surface());
  return dc.Canvas().Image().copy();
}

// The 0x00RRGGBB value of a pixel.
inline uint32_t Px(const QImage& Image, int X, int Y) { return Image.pixel(X, Y) & 0xFFFFFFu; }
inline uint32_t Rgb(TColor Color) { return ColorToRgb(Color) & 0xFFFFFFu; }
inline uint32_t Inverted(TColor Color) { return Rgb(Color) ^ 0xFFFFFFu; }
