#pragma once
// The command-line renderings that need Qt's painting or the media engine but no window:
// run on the offscreen platform by the windowed program before any window exists.

#include "cli/BrevantisTool.h"

// --frame N --png OUT VIDEO: picture N, frame-exact as the video window shows it, at the
// video's own size. Returns the exit status; errors go to standard error.
int RunPictureTool(const TToolOptions& Options);

// --png OUT --size WxH [--zoom Z] [--mode bytes|kbps] FILE: the graph of a statistics file as
// a fresh start shows it (cursor on frame 0, nothing selected, the stored colours and frame
// rate), Width x Height pixels: the axis strip and the plot beside it.
int RunGraphTool(const TToolOptions& Options);
