/*
 * Lists the encoder settings that a log's options state, each with a key, a label, a readable text
 * and a ready JSON value. EncodeSettings looks the options up under the spellings different
 * encoders use and gathers the hits in a TCollector, whose order is the order of output. An option
 * that is absent gives no entry at all. The text and JSON writers then only lay the list out,
 * without further checks.
 */
#include "stats/EncodeSettings.h"

#include <cmath>

#include "stats/LogOptions.h"
#include "stats/RangeReport.h"

namespace {

// A number as the line writes it, without trailing zeros: 0.60 is 0.6, 25/1 is 25.
std::string Plain(double Value) {
  // Three decimals always write a point, which stops the zero stripping: 100.000 becomes 100 and
  // not 1, and 23.500 becomes 23.5.
  std::string text = Fixed(Value, 3);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Gathers settings in the order they are added. It keeps only a reference to the options, which
// must outlive it, and Take moves the list out, so it is called last.
class TCollector {
public:
  explicit TCollector(const TLogOptions& Options) : FOptions(Options) {}
  const TLogOptions& Options() const { return FOptions; }
  void Add(const char* Key, const char* Label, std::string Text, std::string Json) {
    FSettings.push_back({Key, Label, std::move(Text), std::move(Json)});
  }
  // A whole or fractional number under the first key present.
  void Number(const char* Key, const char* Label, std::initializer_list<std::string_view> Names,
              const char* Unit = "") {
    // The unit goes into the text alone; the JSON value stays a bare number.
    if (const std::optional<double> value = FOptions.Number(Names))
      Add(Key, Label, Plain(*value) + Unit, Plain(*value));
  }
  void Flag(const char* Key, const char* Label, std::string_view Name) {
    // Presence is checked first, so that "off" is listed only where the log says so and not where
    // it is silent.
    if (!FOptions.Get(Name)) return;
    const bool on = FOptions.Flag(Name);
    Add(Key, Label, on ? "on" : "off", on ? "true" : "false");
  }
  std::vector<TEncodeSetting> Take() { return std::move(FSettings); }

private:
  const TLogOptions& FOptions;
  std::vector<TEncodeSetting> FSettings;
};

}  // namespace

std::vector<TEncodeSetting> EncodeSettings(const TLogOptions& Options) {
  if (Options.Empty()) return {};
  TCollector c(Options);
  const std::string rc(Options.Get("rc").value_or(""));
  // The mode picks the figure shown beside it: crf with 23 reads "crf, crf 23", and cqp with 20
  // reads "cqp, qp 20". Any other mode, or one whose own figure is missing, falls back to the
  // bitrate if there is one. JSON gets the mode alone.
  if (!rc.empty()) {
    std::string target;
    if (rc == "crf" && Options.Number("crf"))
      target = ", crf " + Plain(*Options.Number("crf"));
    else if (rc == "cqp" && Options.Number({"qp", "qp_constant"}))
      target = ", qp " + Plain(*Options.Number({"qp", "qp_constant"}));
    else if (Options.Number("bitrate"))
      target = ", " + Plain(*Options.Number("bitrate")) + " kbps";
    c.Add("rate_control", "Rate control", rc + target, JsonString(rc));
  }
  c.Number("bitrate_kbps", "Target bitrate", {"bitrate"}, " kbps");
  c.Number("crf", "Quality (crf)", {"crf"});
  c.Number("keyint", "Keyframe interval", {"keyint"}, " frames at most");
  c.Number("min_keyint", "Keyframe interval, least", {"keyint_min", "min-keyint"}, " frames");
  c.Number("bframes", "B-frames", {"bframes"});
  // The underscore spelling carries a level that is turned into a name, and a value other than 0,
  // 1 or 2 passes through as written. The hyphen spelling is a plain on or off.
  if (const std::optional<std::string_view> pyramid = Options.Get("b_pyramid")) {
    const std::string name = *pyramid == "0"   ? "none"
                             : *pyramid == "1" ? "strict"
                             : *pyramid == "2" ? "normal"
                                               : std::string(*pyramid);
    c.Add("b_pyramid", "B-pyramid", name, JsonString(name));
  } else {
    c.Flag("b_pyramid", "B-pyramid", "b-pyramid");
  }
  if (Options.Get("open_gop"))
    c.Flag("open_gop", "Open GOP", "open_gop");
  else
    c.Flag("open_gop", "Open GOP", "open-gop");
  if (const std::optional<double> aq = Options.Number("aq")) {
    // One option may hold both mode and strength: "1:1.00" reads "1, strength 1.00", the part
    // after the colon copied as written. Separate options go through Plain instead, so the same
    // strength reads 1. JSON carries only the mode in both cases.
    const std::string_view text = *Options.Get("aq");
    const size_t colon = text.find(':');
    c.Add("aq_mode", "Adaptive quantization",
          Plain(*aq) +
              (colon == std::string_view::npos ? "" : ", strength " + std::string(text.substr(colon + 1))),
          Plain(*aq));
  } else if (const std::optional<double> mode = Options.Number("aq-mode")) {
    const std::optional<double> strength = Options.Number("aq-strength");
    c.Add("aq_mode", "Adaptive quantization",
          Plain(*mode) + (strength ? ", strength " + Plain(*strength) : ""), Plain(*mode));
  }
  c.Flag("mbtree", "Macroblock tree", "mbtree");
  c.Flag("cutree", "CU tree", "cutree");
  c.Number("qcomp", "Quantizer compression", {"qcomp"});
  const double rate = Options.Number({"vbv_maxrate", "vbv-maxrate"}).value_or(0);
  const double size = Options.Number({"vbv_bufsize", "vbv-bufsize"}).value_or(0);
  // A rate without a buffer size, or the reverse, describes no cap, so the two are listed together
  // or not at all.
  if (rate > 0 && size > 0) {
    c.Add("vbv_maxrate_kbps", "VBV maximum rate", Plain(rate) + " kbps", Plain(rate));
    c.Add("vbv_bufsize_kbits", "VBV buffer", Plain(size) + " kbits", Plain(size));
  }
  c.Number("threads", "Threads", {"threads"});
  c.Number("frame_threads", "Frame threads", {"frame-threads"});
  if (Options.Width > 0)
    c.Add("resolution", "Resolution", std::to_string(Options.Width) + "x" + std::to_string(Options.Height),
          JsonString(std::to_string(Options.Width) + "x" + std::to_string(Options.Height)));
  c.Number("fps", "Frame rate", {"fps"}, " fps");
  return c.Take();
}

std::vector<TEncodeSetting> EncodeSettings(std::string_view LogBytes) {
  // The parsed options last only for this call, which is enough because the collector that refers
  // to them is gone before it returns.
  return EncodeSettings(TLogOptions::FromLog(LogBytes));
}

std::string EncodeSettingsText(const std::vector<TEncodeSetting>& Settings) {
  if (Settings.empty()) return {};
  std::string out = "\nEncode settings\n";
  for (const TEncodeSetting& s : Settings) {
    std::string label = s.Label;
    // Labels fill 26 columns and one space always follows, so even a longer label stays apart from
    // its value.
    if (label.size() < 26) label += std::string(26 - label.size(), ' ');
    out += label + " " + s.Text + "\n";
  }
  return out;
}

std::string EncodeSettingsJson(const std::vector<TEncodeSetting>& Settings) {
  std::string out = "{";
  // Keys and values go in unescaped, so each Json must already be valid JSON when it is added. An
  // empty list gives "{}", where the text form gives nothing.
  for (size_t i = 0; i < Settings.size(); ++i)
    out += (i ? ",\"" : "\"") + Settings[i].Key + "\":" + Settings[i].Json;
  return out + "}";
}
