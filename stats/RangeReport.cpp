/*
 * Formats finished statistics as aligned text and as JSON, for a measured range and for a
 * predicted second pass. The figures come from the helpers of stats/RangeStats.h, which return an
 * empty optional where a figure is undefined; the text shows that as a dash and the JSON as null.
 * Text rows go through Line and Padded, JSON values through JsonNumber and JsonString.
 * Floating-point numbers are written with std::to_chars, so they do not depend on the locale, and
 * nothing is kept between calls.
 */
#include "stats/RangeReport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Shown for a figure the range or the rate leaves undefined.
constexpr const char* Undefined = "\u2014";

// The value with its unit, or the dash where it is undefined.
std::string FixedOrDash(const std::optional<double>& Value, int Decimals, const char* Unit = "") {
  return Value ? Fixed(*Value, Decimals) + Unit : std::string(Undefined);
}

// Share is a fraction of one: 0.256 gives "25.6 %".
std::string Percent(const std::optional<double>& Share) {
  return Share ? Fixed(*Share * 100, 1) + " %" : std::string(Undefined);
}

std::string Padded(const std::string& Text, size_t Width, bool Right) {
  // Counts characters, not bytes, so that the dash lines up.
  size_t length = 0;
  // UTF-8 continuation bytes, 10xxxxxx in binary, are not counted. The dash takes three bytes but
  // counts once, so in a column of 9 it gets eight spaces.
  for (unsigned char c : Text) length += (c & 0xC0) != 0x80;
  // The test comes before the subtraction because size_t would wrap round; text wider than its
  // column is kept whole and pushes the rest of the row along.
  const std::string pad(length < Width ? Width - length : 0, ' ');
  return Right ? pad + Text : Text + pad;
}

std::string Line(const char* Label, const std::string& Value) {
  return Padded(Label, 20, false) + Value + "\n";
}

}  // namespace

// JSON has no infinity and no NaN: a figure without a finite value is null.
std::string JsonNumber(double Value) {
  if (!std::isfinite(Value)) return "null";
  char text[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same double,
  // 0.1 as "0.1", and 64 characters hold any of them.
  const auto result = std::to_chars(text, text + sizeof text, Value);
  return std::string(text, result.ptr);
}

std::string JsonNumber(const std::optional<double>& Value) { return Value ? JsonNumber(*Value) : "null"; }

namespace {

std::string JsonFrame(int32_t Frame, int32_t Size) {
  if (Frame < 0) return "null";
  return "{\"frame\":" + std::to_string(Frame) + ",\"size\":" + std::to_string(Size) + "}";
}

}  // namespace

const char* RateSourceName(TRateSource Source) {
  switch (Source) {
    case TRateSource::Log:
      return "log";
    case TRateSource::Video:
      return "video";
    case TRateSource::Option:
      return "option";
    case TRateSource::Settings:
      break;
  }
  return "settings";
}

const char* RateSourceText(TRateSource Source) {
  switch (Source) {
    case TRateSource::Log:
      return "stated by the log";
    case TRateSource::Video:
      return "from the video";
    case TRateSource::Option:
      return "from --fps";
    case TRateSource::Settings:
      break;
  }
  return "from the settings";
}

std::string Fixed(double Value, int Decimals) {
  // The largest double has 309 digits before the point, which leaves room for a sign, the point
  // and the few decimals asked for here. More than fits makes to_chars report an error, and the
  // dash is returned.
  char text[400];  // the widest double in fixed notation
  const auto result = std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed, Decimals);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string(Undefined);
}

std::string JsonString(const std::string& Text) {
  std::string out = "\"";
  for (size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence passes whole; anything else becomes U+FFFD.
    const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text is refused before its bytes are read.
    bool valid = length > 0 && i + length <= Text.size();
    // The lead byte gives its low bits and each byte after it six more. For E2 80 94 that is 2,
    // then 0x80, then 0x2014, the dash.
    uint32_t code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(Text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // The right shape is not enough: E0 80 80 spells 0 in three bytes where one would do, ED A0 80
    // gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, beyond the last code point.
    valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
            !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
    if (valid) {
      out.append(Text, i, length);
      i += length;
    } else {
      // One byte is replaced and the scan resumes at the next, so a damaged sequence does not
      // swallow what follows: C3 41 becomes U+FFFD and "A".
      out += "\uFFFD";
      ++i;
    }
  }
  return out + "\"";
}

std::string RangeReportText(const TReportSource& Source, const TRangeStats& s) {
  const double fps = Source.Fps;
  std::string out;
  out += Line("File", Source.FileName);
  out += Line("Format", Source.Format);
  // First and Last are printed only when there are frames; Query leaves clamped bounds in an empty
  // result, and these name no real range.
  out += Line("Frames", s.Frames ? std::to_string(s.Frames) + " (" + std::to_string(s.First) + " to " +
                                       std::to_string(s.Last) + ")"
                                 : "0");
  out += Line("Frame rate", (fps > 0 ? Fixed(fps, 3) + " fps" : std::string(Undefined)) + " (" +
                                RateSourceText(Source.RateSource) + ")");
  out += Line("Duration", FixedOrDash(DurationSeconds(s, fps), 3, " s"));
  out += Line("Total bytes", std::to_string(s.TotalBytes));
  out += Line("Average bitrate", FixedOrDash(AverageKbps(s, fps), 2, " kbps"));
  const std::optional<double> peak = PeakKbps(s, fps);
  // The rate and the window are separate conditions: PeakKbps is empty without a usable rate, and
  // PeakStart is negative while no window has been found.
  out += Line("Peak bitrate", peak && s.PeakStart >= 0
                                  ? Fixed(*peak, 2) + " kbps over " + std::to_string(s.PeakFrames) +
                                        " frames from frame " + std::to_string(s.PeakStart)
                                  : std::string(Undefined));
  out += Line("Largest frame", s.LargestFrame >= 0 ? std::to_string(s.LargestSize) + " bytes, frame " +
                                                         std::to_string(s.LargestFrame)
                                                   : std::string(Undefined));
  out += Line("Smallest frame", s.SmallestFrame >= 0 ? std::to_string(s.SmallestSize) + " bytes, frame " +
                                                           std::to_string(s.SmallestFrame)
                                                     : std::string(Undefined));
  // Without a keyframe in the range there is no shortest or longest interval to show, so the count
  // stands alone.
  out += Line("Keyframe intervals", s.Intervals ? std::to_string(s.Intervals) + ", mean " +
                                                      FixedOrDash(MeanInterval(s), 1) + ", shortest " +
                                                      std::to_string(s.ShortestInterval) + ", longest " +
                                                      std::to_string(s.LongestInterval) + " frames"
                                                : "0");
  // BlockShares is asked only when all counts are known, and is itself empty when they add up to
  // zero.
  const auto blocks = Source.BlockMixKnown ? BlockShares(s) : std::nullopt;
  out += Line("Blocks", blocks ? "intra " + Percent((*blocks)[0]) + ", inter " + Percent((*blocks)[1]) +
                                     ", skipped " + Percent((*blocks)[2])
                               : std::string(Undefined));
  out += "\n";
  // Widths are in characters, 73 in all. They, the headings and the cells below run in the same
  // order, so a new column must be added to all three and to both loop limits of 7.
  const size_t widths[] = {7, 9, 13, 12, 10, 10, 12};
  const char* headings[] = {"Class", "Frames", "Share", "Mean size", "Min size", "Max size", "Mean quant"};
  for (size_t c = 0; c < 7; ++c) out += Padded(headings[c], widths[c], c > 0);
  out += "\n";
  for (int c = 0; c < FrameClassCount; ++c) {
    const TClassStats& k = s.Classes[c];
    const std::string cells[] = {FrameClassName(static_cast<TFrameClass>(c)),
                                 std::to_string(k.Count),
                                 Percent(ByteShare(s, static_cast<TFrameClass>(c))),
                                 FixedOrDash(MeanSize(k), 1),
                                 k.Count ? std::to_string(k.MinSize) : std::string(Undefined),
                                 k.Count ? std::to_string(k.MaxSize) : std::string(Undefined),
                                 FixedOrDash(MeanQuant(k), 2)};
    for (size_t i = 0; i < 7; ++i) out += Padded(cells[i], widths[i], i > 0);
    out += "\n";
  }
  return out;
}

// Every key is written whatever the range holds, with null for an undefined value, so a reader
// need not test for missing keys. Shares are fractions of one here, where the text shows percent.
std::string RangeReportJson(const TReportSource& Source, const TRangeStats& s) {
  const double fps = Source.Fps;
  std::string out = "{";
  out += "\"file\":" + JsonString(Source.FileName);
  out += ",\"format\":" + JsonString(Source.Format);
  // Zero or a negative rate means none, though it is finite and JsonNumber would print it.
  out += ",\"fps\":" + (fps > 0 ? JsonNumber(fps) : std::string("null"));
  out += ",\"fps_source\":" + JsonString(RateSourceName(Source.RateSource));
  out += ",\"frames\":" + std::to_string(s.Frames);
  out += ",\"first\":" + (s.Frames ? std::to_string(s.First) : std::string("null"));
  out += ",\"last\":" + (s.Frames ? std::to_string(s.Last) : std::string("null"));
  out += ",\"duration_s\":" + JsonNumber(DurationSeconds(s, fps));
  out += ",\"total_bytes\":" + std::to_string(s.TotalBytes);
  out += ",\"average_kbps\":" + JsonNumber(AverageKbps(s, fps));
  out += ",\"peak_kbps\":" + JsonNumber(PeakKbps(s, fps));
  // The peak's place does not depend on the rate: without one, peak_kbps is null while this can
  // still name a frame.
  out += ",\"peak_start\":" + (s.PeakStart >= 0 ? std::to_string(s.PeakStart) : std::string("null"));
  out += ",\"peak_frames\":" + std::to_string(s.PeakFrames);
  out += ",\"largest_frame\":" + JsonFrame(s.LargestFrame, s.LargestSize);
  out += ",\"smallest_frame\":" + JsonFrame(s.SmallestFrame, s.SmallestSize);
  out += ",\"classes\":{";
  for (int c = 0; c < FrameClassCount; ++c) {
    const TClassStats& k = s.Classes[c];
    if (c) out += ",";
    out += JsonString(FrameClassName(static_cast<TFrameClass>(c))) + ":{\"count\":" + std::to_string(k.Count);
    out += ",\"bytes\":" + std::to_string(k.Bytes);
    out += ",\"byte_share\":" + JsonNumber(ByteShare(s, static_cast<TFrameClass>(c)));
    out += ",\"mean_size\":" + JsonNumber(MeanSize(k));
    out += ",\"min_size\":" + (k.Count ? std::to_string(k.MinSize) : std::string("null"));
    out += ",\"max_size\":" + (k.Count ? std::to_string(k.MaxSize) : std::string("null"));
    out += ",\"mean_quant\":" + JsonNumber(MeanQuant(k)) + "}";
  }
  out += "}";
  out += ",\"keyframe_intervals\":{\"count\":" + std::to_string(s.Intervals);
  out += ",\"mean\":" + JsonNumber(MeanInterval(s));
  out += ",\"shortest\":" + (s.Intervals ? std::to_string(s.ShortestInterval) : std::string("null"));
  out += ",\"longest\":" + (s.Intervals ? std::to_string(s.LongestInterval) : std::string("null")) + "}";
  const auto blocks = Source.BlockMixKnown ? BlockShares(s) : std::nullopt;
  out += ",\"blocks\":{\"intra\":" + (blocks ? JsonNumber((*blocks)[0]) : std::string("null"));
  out += ",\"inter\":" + (blocks ? JsonNumber((*blocks)[1]) : std::string("null"));
  out += ",\"skipped\":" + (blocks ? JsonNumber((*blocks)[2]) : std::string("null")) + "}";
  return out + "}\n";
}

std::string PlanReportText(const TPlanSummary& Plan, const TRangeStats& s, double Fps) {
  std::string out = "\nPredicted second pass at " + Fixed(Plan.TargetKbps, 0) + " kbps\n";
  const std::optional<double> peak = PeakKbps(s, Fps);
  // A peak that has a value also proves that Fps is positive and finite, so the division below is
  // defined: frame 250 at 25 fps is "10.000 s".
  out += Line("Peak bitrate", peak && s.PeakStart >= 0
                                  ? Fixed(*peak, 2) + " kbps over " + std::to_string(s.PeakFrames) +
                                        " frames from frame " + std::to_string(s.PeakStart) + " (at " +
                                        Fixed(s.PeakStart / Fps, 3) + " s)"
                                  : std::string(Undefined));
  std::string quant;
  // Three classes are named here; PlanReportJson writes every class, "other" included.
  for (const TFrameClass c : {TFrameClass::I, TFrameClass::P, TFrameClass::B}) {
    if (!quant.empty()) quant += ", ";
    quant += std::string(FrameClassName(c)) + " " + FixedOrDash(MeanQuant(s.Classes[static_cast<int>(c)]), 2);
  }
  out += Line("Mean quantizer", quant);
  out += Line("Low confidence", std::to_string(Plan.LowConfidenceFrames) + " frames");
  for (const std::string& warning : Plan.Warnings) out += Line("Warning", warning);
  return out;
}

std::string PlanReportJson(const TPlanSummary& Plan, const TRangeStats& s, double Fps) {
  std::string out = "{\"target_kbps\":" + JsonNumber(Plan.TargetKbps);
  out += ",\"peak_kbps\":" + JsonNumber(PeakKbps(s, Fps));
  out += ",\"peak_start\":" + (s.PeakStart >= 0 ? std::to_string(s.PeakStart) : std::string("null"));
  out += ",\"peak_frames\":" + std::to_string(s.PeakFrames);
  out += ",\"mean_quant\":{";
  for (int c = 0; c < FrameClassCount; ++c)
    out += std::string(c ? "," : "") + JsonString(FrameClassName(static_cast<TFrameClass>(c))) + ":" +
           JsonNumber(MeanQuant(s.Classes[c]));
  out += "},\"low_confidence_frames\":" + std::to_string(Plan.LowConfidenceFrames);
  out += ",\"warnings\":[";
  for (size_t i = 0; i < Plan.Warnings.size(); ++i) out += (i ? "," : "") + JsonString(Plan.Warnings[i]);
  // The object ends without a line break, unlike that of RangeReportJson.
  return out + "]}";
}
