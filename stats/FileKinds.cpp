/*
 * Holds one constant table of file kinds and derives the rest from it on each call: dialog
 * filters, default extensions, statistics lookup names, a sentence of names and MIME types. Each
 * function walks the table from top to bottom, so row order decides which kind wins a shared
 * extension, which extension is a role's default and how results are ordered. Returned views point
 * into the table's string literals and outlive the temporary vectors that carry them. The rows
 * hold vectors, so the table is filled during start-up; static initialisers in other files must
 * not rely on it.
 */
#include "stats/FileKinds.h"

#include <algorithm>

namespace {

using enum TFileRole;

// Raw streams and IVF have no type on the desktop; their MimeType stays empty.
const TFileKind Kinds[] = {
    {Statistics,
     "XviD statistics",
     {".pass", ".stats"},
     "",
     {"*.pass", "*.stats", "../stats/*.pass", "../stats/*.stats"},
     "XviD first-pass statistics",
     "text/x-xvid-stats",
     "XviD first-pass statistics",
     {"*.pass", "*.stats"},
     "",
     ""},
    // Every .log opens as a log, but only the encoders' own names and the content claim the
    // type: the desktop's *.log is every other program's log too, and stays so unless the file
    // starts as a log of x264 or x265 does.
    {Statistics,
     "x264, x265 and FFmpeg first-pass logs",
     {".log"},
     "",
     {"*-0.log", "*.log", "x264_2pass.log", "x265_2pass.log", "ffmpeg2pass-0.log"},
     "first-pass log of x264, x265 or FFmpeg's own encoders, told by its content",
     "text/x-first-pass-log",
     "First-pass log of a two-pass encode",
     {"x264_2pass.log", "x265_2pass.log", "ffmpeg2pass-0.log"},
     "#options:",
     "*.log"},
    {Video, "AVI", {".avi"}, "Video files", {}, "AVI video", "video/x-msvideo", "", {}, "", ""},
    {Video, "Matroska", {".mkv"}, "", {}, "Matroska video", "video/x-matroska", "", {}, "", ""},
    {Video, "WebM", {".webm"}, "", {}, "WebM video", "video/webm", "", {}, "", ""},
    {Video, "MP4", {".mp4", ".m4v"}, "", {}, "MP4 video", "video/mp4", "", {}, "", ""},
    {Video, "QuickTime", {".mov"}, "", {}, "QuickTime video", "video/quicktime", "", {}, "", ""},
    {Video, "MPEG-TS", {".ts", ".m2ts"}, "", {}, "MPEG transport stream", "video/mp2t", "", {}, "", ""},
    {Video, "H.264 streams", {".264", ".h264"}, "", {}, "H.264 elementary stream", "", "", {}, "", ""},
    {Video, "HEVC streams", {".265", ".hevc"}, "", {}, "HEVC elementary stream", "", "", {}, "", ""},
    {Video, "IVF", {".ivf"}, "", {}, "IVF (VP8, VP9 or AV1)", "", "", {}, "", ""},
    {Video, "AV1 OBU streams", {".obu"}, "", {}, "AV1 stream of OBUs", "", "", {}, "", ""},
};

// The role's own entry in its open dialog, after the kinds' own filters; the statistics name
// their patterns in the entry's text, the videos do not.
struct TRoleFilter {
  std::string_view Text;
  bool PatternsInText;
};

// Any role but Statistics gets the video entry, so a new role needs its own case here.
TRoleFilter RoleFilter(TFileRole Role) {
  return Role == Statistics ? TRoleFilter{"Statistics files", true} : TRoleFilter{"All video files", false};
}

// {".mp4", ".m4v"} becomes "*.mp4;*.m4v"; an empty list gives an empty string.
std::string Patterns(const std::vector<std::string_view>& Extensions) {
  std::string patterns;
  for (const std::string_view extension : Extensions) {
    if (!patterns.empty()) patterns += ';';
    patterns += '*';
    patterns += extension;
  }
  return patterns;
}

// Text and patterns are joined by the '|' that separates a dialog's fields: "Video files" with
// "*.avi" gives "Video files (*.avi)|*.avi", or "Video files|*.avi" when PatternsInText is false.
std::string FilterEntry(std::string_view Text, const std::string& Patterns, bool PatternsInText) {
  std::string entry(Text);
  if (PatternsInText) entry += " (" + Patterns + ")";
  return entry + "|" + Patterns;
}

}  // namespace

std::span<const TFileKind> FileKinds() { return Kinds; }

// The comparison is exact, so ".MKV" finds nothing until the caller lowers its case.
const TFileKind* FileKindOfExtension(std::string_view Extension) {
  for (const TFileKind& kind : Kinds)
    if (std::find(kind.Extensions.begin(), kind.Extensions.end(), Extension) != kind.Extensions.end())
      return &kind;
  return nullptr;
}

std::vector<std::string_view> RoleExtensions(TFileRole Role) {
  std::vector<std::string_view> extensions;
  for (const TFileKind& kind : Kinds)
    if (kind.Role == Role)
      extensions.insert(extensions.end(), kind.Extensions.begin(), kind.Extensions.end());
  return extensions;
}

// For videos this yields "Video files (*.avi)|*.avi|All video files|*.avi;*.mkv;...|All files
// (*.*)|*.*". No statistics kind has a FilterText, so that role starts with its own entry.
std::string DialogFilter(TFileRole Role) {
  std::string filter;
  for (const TFileKind& kind : Kinds)
    if (kind.Role == Role && !kind.FilterText.empty())
      filter += FilterEntry(kind.FilterText, Patterns(kind.Extensions), true) + "|";
  const TRoleFilter own = RoleFilter(Role);
  return filter + FilterEntry(own.Text, Patterns(RoleExtensions(Role)), own.PatternsInText) +
         "|All files (*.*)|*.*";
}

// The role needs at least one kind with an extension, as front() on an empty list is undefined.
// substr(1) drops the dot: ".pass" becomes "pass".
std::string_view DefaultExtension(TFileRole Role) { return RoleExtensions(Role).front().substr(1); }

std::vector<std::string_view> StatsLookupNames() {
  std::vector<std::string_view> names;
  for (const TFileKind& kind : Kinds)
    if (kind.Role == Statistics) names.insert(names.end(), kind.LookupNames.begin(), kind.LookupNames.end());
  return names;
}

std::string KindNames(TFileRole Role) {
  std::vector<std::string_view> names;
  for (const TFileKind& kind : Kinds)
    if (kind.Role == Role) names.push_back(kind.Name);
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by " and ", earlier ones by ", "; a single name gets no separator.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Searching the types found so far drops repeats while keeping table order, which sorting would
// lose.
std::vector<std::string_view> RoleMimeTypes(TFileRole Role) {
  std::vector<std::string_view> types;
  for (const TFileKind& kind : Kinds)
    if (kind.Role == Role && !kind.MimeType.empty() &&
        std::find(types.begin(), types.end(), kind.MimeType) == types.end())
      types.push_back(kind.MimeType);
  return types;
}
