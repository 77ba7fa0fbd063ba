#pragma once
// The settings an x264 or x265 log states on its first line ("#options: 320x240 fps=25/1 ...
// bframes=3 ... rc=abr bitrate=300 ..."), as named values in the order written. x264 writes
// key=value pairs after the picture size; x265 writes key=value pairs and bare switches
// ("cutree", "no-cutree").

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TLogOptions {
public:
  // Parses the first line of Bytes when it starts "#options:"; otherwise holds nothing.
  static TLogOptions FromLog(std::string_view Bytes);
  // Parses the text after "#options:".
  static TLogOptions FromLine(std::string_view Line);

  bool Empty() const { return FValues.empty(); }
  const std::vector<std::pair<std::string, std::string>>& Values() const { return FValues; }

  // The value of a key ("bitrate"), of a bare switch "1", of "no-KEY" "0"; nothing when absent.
  std::optional<std::string_view> Get(std::string_view Key) const;
  // The value as a number: "0.60", "25/1" (a ratio), "1:1.00" (the first field); nothing when
  // absent or no number.
  std::optional<double> Number(std::string_view Key) const;
  // A switch or a number: true when present and not 0.
  bool Flag(std::string_view Key) const;
  // The first of several spellings (x264's "vbv_maxrate", x265's "vbv-maxrate").
  std::optional<double> Number(std::initializer_list<std::string_view> Keys) const;

  // The picture size: x264's leading "WxH", x265's "input-res=WxH"; 0 when not stated.
  int Width = 0;
  int Height = 0;

private:
  std::vector<std::pair<std::string, std::string>> FValues;
};
