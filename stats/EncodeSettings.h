#pragma once
// The settings of a whole encode that an x264 or x265 log states on its options line, as named
// figures: rate control and its target, the keyframe interval, the B-frames, adaptive
// quantization, the macroblock or CU tree, the rate cap, threads, picture size and frame rate.

#include <string>
#include <string_view>
#include <vector>

class TLogOptions;

struct TEncodeSetting {
  std::string Key;    // for JSON: "rate_control", "keyint", ...
  std::string Label;  // for people: "Rate control", "Keyframe interval", ...
  std::string Text;   // the value as shown: "abr, 300 kbps", "250 (at least 25)", ...
  std::string Json;   // the value as JSON: "\"abr\"", "250", "true", "null"
};

// Empty for a log without an options line (XviD files, FFmpeg's logs).
std::vector<TEncodeSetting> EncodeSettings(const TLogOptions& Options);
std::vector<TEncodeSetting> EncodeSettings(std::string_view LogBytes);

// "Encode settings" lines for the summary, and the members of a JSON object {"key":value,...}.
std::string EncodeSettingsText(const std::vector<TEncodeSetting>& Settings);
std::string EncodeSettingsJson(const std::vector<TEncodeSetting>& Settings);
