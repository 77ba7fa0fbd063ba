#pragma once
// The two readings of the graph's vertical scale: frame size in bytes per frame and bitrate in
// kilobits per second. A mode decides where the horizontal gridlines lie and which values the
// axis strip labels; bars and geometry are the same in both.

#include <QString>
#include <cstdint>
#include <vector>

#include "core/Numbers.h"

class TCanvas;
class TGraphForm;

// A label of the axis strip: the byte value it stands at and its text.
struct TAxisLabel {
  int32_t Value;
  QString Text;
};

class TDisplayMode {
public:
  virtual ~TDisplayMode() = default;
  // This mode's horizontal gridlines from x = Left to x = Right, in the canvas's pen.
  virtual void DrawGridlines(TGraphForm& Form, TCanvas& Canvas, int32_t Left, int32_t Right) = 0;
  // This mode's ticks and labels against the vertical axis at x = X, for a plot of PlotHeight pixels.
  virtual void DrawAxisLabels(TGraphForm& Form, TCanvas& Canvas, int32_t X, int32_t PlotHeight) = 0;
  // The labels DrawAxisLabels draws, so the strip can be made wide enough for them.
  virtual std::vector<TAxisLabel> AxisLabels(TGraphForm& Form, int32_t PlotHeight) = 0;
};

class TDisplayFrameSize : public TDisplayMode {
public:
  void DrawGridlines(TGraphForm& Form, TCanvas& Canvas, int32_t Left, int32_t Right) override;
  void DrawAxisLabels(TGraphForm& Form, TCanvas& Canvas, int32_t X, int32_t PlotHeight) override;
  std::vector<TAxisLabel> AxisLabels(TGraphForm& Form, int32_t PlotHeight) override;
};

class TDisplayBitrate : public TDisplayMode {
public:
  void DrawGridlines(TGraphForm& Form, TCanvas& Canvas, int32_t Left, int32_t Right) override;
  void DrawAxisLabels(TGraphForm& Form, TCanvas& Canvas, int32_t X, int32_t PlotHeight) override;
  std::vector<TAxisLabel> AxisLabels(TGraphForm& Form, int32_t PlotHeight) override;
};

// The smallest of 1, 2, 5 times a power of ten that is not less than X (X > 0): a readable
// label interval for a raw one.
int32_t TickStep(Extended X);
