#pragma once
// Command-line runs that read a video's own frames, so they run where FFmpeg is linked:
// --csv VIDEO, and --compare VIDEO with --csv, --summary or --json.

#include "cli/ToolOptions.h"

int RunVideoStatsTool(const TToolOptions& Options);
