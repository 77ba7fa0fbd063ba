/*
 * Turns the text of an options line into a list of key and value strings and reads numbers back
 * from it. FromLog finds the line behind its prefix and hands it to FromLine, which splits it at
 * blanks and stores each token in the order written. Number and Flag build on Get, so text is
 * converted at each lookup, and a value that is no number counts as absent there.
 */
#include "stats/LogOptions.h"

#include <charconv>
#include <cmath>

#include "stats/EncoderLogs.h"

namespace {

// Both halves must be consumed whole, so "320x240" gives 320 and 240 while "320x240x2" fails at
// the second x. The outputs are written only on success, which FromLine relies on to keep an
// earlier size.
bool ParseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos || x == 0 || x + 1 >= text.size()) return false;
  int w = 0, h = 0;
  const auto [wEnd, wError] = std::from_chars(text.data(), text.data() + x, w);
  const auto [hEnd, hError] = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
  if (wError != std::errc() || hError != std::errc() || wEnd != text.data() + x ||
      hEnd != text.data() + text.size() || w <= 0 || h <= 0)
    return false;
  width = w;
  height = h;
  return true;
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", hence the last test; text after the number is
  // ignored.
  if (error != std::errc() || end == text.data() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

TLogOptions TLogOptions::FromLog(std::string_view Bytes) {
  // A byte-order mark may stand before the line.
  Bytes = SkipByteOrderMark(Bytes);
  constexpr std::string_view prefix = "#options:";
  if (Bytes.substr(0, prefix.size()) != prefix) return {};
  Bytes.remove_prefix(prefix.size());
  return FromLine(Bytes.substr(0, Bytes.find('\n')));
}

TLogOptions TLogOptions::FromLine(std::string_view Line) {
  TLogOptions options;
  size_t p = 0;
  while (p < Line.size()) {
    while (p < Line.size() && (Line[p] == ' ' || Line[p] == '\t' || Line[p] == '\r')) ++p;
    size_t end = p;
    while (end < Line.size() && Line[end] != ' ' && Line[end] != '\t' && Line[end] != '\r') ++end;
    const std::string_view token = Line.substr(p, end - p);
    p = end;
    if (token.empty()) continue;
    const size_t equals = token.find('=');
    if (equals != std::string_view::npos) {
      std::string key(token.substr(0, equals));
      std::string value(token.substr(equals + 1));
      if (key == "input-res") ParseSize(value, options.Width, options.Height);
      options.FValues.emplace_back(std::move(key), std::move(value));
    } else if (options.Width == 0 && ParseSize(token, options.Width, options.Height)) {
      // Only the first size counts; a later bare one falls through and becomes a switch of value
      // "1".
      options.FValues.emplace_back("resolution", std::string(token));
    } else if (token.size() > 3 && token.substr(0, 3) == "no-") {
      options.FValues.emplace_back(std::string(token.substr(3)), "0");
    } else {
      options.FValues.emplace_back(std::string(token), "1");
    }
  }
  return options;
}

std::optional<std::string_view> TLogOptions::Get(std::string_view Key) const {
  // The first of duplicate keys wins. The view points into FValues, so it must not outlive this
  // object.
  for (const auto& [key, value] : FValues)
    if (key == Key) return std::string_view(value);
  return std::nullopt;
}

std::optional<double> TLogOptions::Number(std::string_view Key) const {
  const std::optional<std::string_view> text = Get(Key);
  if (!text) return std::nullopt;
  const size_t slash = text->find('/');
  if (slash != std::string_view::npos) {
    const std::optional<double> num = ParseDouble(text->substr(0, slash));
    const std::optional<double> den = ParseDouble(text->substr(slash + 1));
    if (!num || !den || *den == 0) return std::nullopt;
    return *num / *den;
  }
  // "1:1.00" is cut at the colon and gives 1; without a colon, find returns npos and the whole
  // text is taken.
  return ParseDouble(text->substr(0, text->find(':')));
}

std::optional<double> TLogOptions::Number(std::initializer_list<std::string_view> Keys) const {
  // A key whose text is no number is passed over like an absent one.
  for (std::string_view key : Keys)
    if (const std::optional<double> value = Number(key)) return value;
  return std::nullopt;
}

bool TLogOptions::Flag(std::string_view Key) const {
  const std::optional<double> value = Number(Key);
  return value && *value != 0;
}
