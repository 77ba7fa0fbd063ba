#pragma once
// The decoder buffer the graph options give for a file whose log states no cap.

#include <optional>

#include "options/GraphColors.h"
#include "stats/BufferModel.h"

// The rate, size and initial fill of Colors; nothing while the rate or the size is not above 0.
// A fill of 0, or one above the size (only a store edited by hand holds one), is 90 % of it.
std::optional<TVbvSettings> VbvOfOptions(const TGraphColors& Colors);
