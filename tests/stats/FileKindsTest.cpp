// The table of file kinds: one kind per extension, and what the dialogs, the lookup and the
// desktop read from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "stats/FileKinds.h"

namespace {

TEST(FileKinds, EveryExtensionIsLowerCaseDottedAndOfOneKind) {
  std::set<std::string_view> seen;
  for (const TFileKind& kind : FileKinds()) {
    EXPECT_FALSE(kind.Extensions.empty()) << kind.Name;
    EXPECT_FALSE(kind.Help.empty()) << kind.Name;
    for (const std::string_view extension : kind.Extensions) {
      EXPECT_EQ(extension.front(), '.') << extension;
      EXPECT_TRUE(std::none_of(extension.begin(), extension.end(), [](char c) {
        return std::isupper(c) != 0;
      })) << extension;
      EXPECT_TRUE(seen.insert(extension).second) << extension << " is in two kinds";
      EXPECT_EQ(FileKindOfExtension(extension), &kind) << extension;
    }
  }
}

struct TExtensionCase {
  const char* Extension;
  const char* Kind;  // empty: no kind
};

class ExtensionKinds : public testing::TestWithParam<TExtensionCase> {};

TEST_P(ExtensionKinds, AreFound) {
  const TFileKind* kind = FileKindOfExtension(GetParam().Extension);
  if (*GetParam().Kind == 0) {
    EXPECT_EQ(kind, nullptr);
    return;
  }
  ASSERT_NE(kind, nullptr) << GetParam().Extension;
  EXPECT_EQ(kind->Name, GetParam().Kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtensionKinds,
                         testing::Values(TExtensionCase{".pass", "XviD statistics"},
                                         TExtensionCase{".stats", "XviD statistics"},
                                         TExtensionCase{".log", "x264, x265 and FFmpeg first-pass logs"},
                                         TExtensionCase{".m4v", "MP4"}, TExtensionCase{".m2ts", "MPEG-TS"},
                                         TExtensionCase{".obu", "AV1 OBU streams"},
                                         TExtensionCase{".PASS", ""}, TExtensionCase{"pass", ""},
                                         TExtensionCase{".mbtree", ""}, TExtensionCase{"", ""},
                                         TExtensionCase{".flv", ""}));

// The dialogs offer what they offered before the table: a filter entry is "text|patterns".
TEST(FileKinds, DialogFiltersAndDefaultExtensions) {
  EXPECT_EQ(DialogFilter(TFileRole::Statistics),
            "Statistics files (*.pass;*.stats;*.log)|*.pass;*.stats;*.log|All files (*.*)|*.*");
  EXPECT_EQ(
      DialogFilter(TFileRole::Video),
      "Video files (*.avi)|*.avi|All video files|*.avi;*.mkv;*.webm;*.mp4;*.m4v;*.mov;*.ts;*.m2ts;*.264;"
      "*.h264;*.265;*.hevc;*.ivf;*.obu|All files (*.*)|*.*");
  EXPECT_EQ(DefaultExtension(TFileRole::Statistics), "pass");
  EXPECT_EQ(DefaultExtension(TFileRole::Video), "avi");
}

TEST(FileKinds, TheLookupTriesXvidNamesBesideAndInTheSiblingFolderBeforeTheLogs) {
  const std::vector<std::string_view> expected = {"*.pass",           "*.stats",        "../stats/*.pass",
                                                  "../stats/*.stats", "*-0.log",        "*.log",
                                                  "x264_2pass.log",   "x265_2pass.log", "ffmpeg2pass-0.log"};
  EXPECT_EQ(StatsLookupNames(), expected);
  // Every name the lookup tries is a name the statistics kinds open.
  for (const std::string_view name : StatsLookupNames()) {
    const std::string_view extension = name.substr(name.rfind('.'));
    const TFileKind* kind = FileKindOfExtension(extension);
    ASSERT_NE(kind, nullptr) << name;
    EXPECT_EQ(kind->Role, TFileRole::Statistics) << name;
  }
}

// The desktop: every statistics kind has a type of its own that it defines by globs or by
// content; the videos' types are the desktop's, each named once.
TEST(FileKinds, MimeTypes) {
  for (const TFileKind& kind : FileKinds()) {
    if (kind.Role != TFileRole::Statistics) {
      EXPECT_TRUE(kind.MimeGlobs.empty() && kind.MimeMagic.empty()) << kind.Name;
      continue;
    }
    EXPECT_TRUE(kind.MimeType.starts_with("text/x-")) << kind.Name;
    EXPECT_FALSE(kind.MimeComment.empty()) << kind.Name;
    EXPECT_FALSE(kind.MimeGlobs.empty()) << kind.Name;
    // A glob of every .log would claim every other program's log.
    for (const std::string_view glob : kind.MimeGlobs) EXPECT_NE(glob, "*.log");
    // A glob the desktop reads the content for must have content to find.
    if (!kind.MimeMagicGlob.empty()) {
      EXPECT_FALSE(kind.MimeMagic.empty()) << kind.Name;
    }
  }
  const std::vector<std::string_view> stats = {"text/x-xvid-stats", "text/x-first-pass-log"};
  EXPECT_EQ(RoleMimeTypes(TFileRole::Statistics), stats);
  const std::vector<std::string_view> videos = {"video/x-msvideo", "video/x-matroska", "video/webm",
                                                "video/mp4",       "video/quicktime",  "video/mp2t"};
  EXPECT_EQ(RoleMimeTypes(TFileRole::Video), videos);
}

TEST(FileKinds, NamesForASentence) {
  EXPECT_EQ(KindNames(TFileRole::Statistics), "XviD statistics and x264, x265 and FFmpeg first-pass logs");
  EXPECT_EQ(
      KindNames(TFileRole::Video),
      "AVI, Matroska, WebM, MP4, QuickTime, MPEG-TS, H.264 streams, HEVC streams, IVF and AV1 OBU streams");
}

}  // namespace
