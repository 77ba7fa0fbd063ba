// Writes the files the desktop and the package read about the program, made at build time from
// the table of file kinds and the table of command-line options: the menu entry, the MIME
// package, the AppStream metainfo and the manual page.
//   brevantis-desktop-files OUTPUT_FOLDER VERSION RELEASE_DATE

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ToolOptions.h"
#include "stats/FileKinds.h"

namespace {

// Shared by the menu entry, the metainfo and the manual page. The menu entry continues it with a
// colon, so it carries no closing full stop, and ManualPage changes its first character, so it
// must not be empty.
constexpr std::string_view Summary = "Study first-pass statistics beside the video they describe";

// With Trailing the separator also follows the last part, as desktop entry lists are written: "a"
// and "b" give "a;b;". An empty list gives empty text, without a lone separator.
std::string Joined(const std::vector<std::string_view>& Parts, std::string_view Separator,
                   bool Trailing = false) {
  std::string text;
  for (size_t i = 0; i < Parts.size(); ++i) {
    if (i > 0) text += Separator;
    text += Parts[i];
  }
  return Trailing && !Parts.empty() ? text + std::string(Separator) : text;
}

// The menu entry and the metainfo both take their types from here, so the two files announce the
// same list, statistics types first.
std::vector<std::string_view> AllMimeTypes() {
  std::vector<std::string_view> types = RoleMimeTypes(TFileRole::Statistics);
  for (const std::string_view type : RoleMimeTypes(TFileRole::Video)) types.push_back(type);
  return types;
}

// Works in a single pass, so the ampersands it writes are not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Apostrophes stay as they are, so attribute values must be enclosed in double
// quotes.
std::string Xml(std::string_view Text) {
  std::string out;
  for (const char c : Text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// The inserted texts are not escaped, so neither the summary nor a type may contain a line break,
// and a semicolon inside a type would split it in two. The launcher replaces %F with the chosen
// files as separate arguments.
std::string DesktopEntry() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=Brevantis\n"
         "GenericName=Encoder Statistics Viewer\n"
         "Comment=" +
         std::string(Summary) +
         ": XviD statistics and x264, x265 or FFmpeg logs\n"
         "Icon=brevantis\n"
         "Exec=brevantis %F\n"
         "TryExec=brevantis\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Video;\n"
         "Keywords=XviD;x264;x265;FFmpeg;two-pass;first pass;bitrate;statistics;frame size;\n"
         "MimeType=" +
         Joined(AllMimeTypes(), ";", true) +
         "\n"
         "StartupNotify=true\n"
         "StartupWMClass=Brevantis\n";
}

// The types the program defines itself: the statistics kinds', each a kind of plain text.
std::string MimePackage() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const TFileKind& kind : FileKinds()) {
    // An empty MimeComment doubles as the switch that keeps a kind out of the package.
    if (kind.MimeComment.empty()) continue;
    xml += "  <mime-type type=\"" + Xml(kind.MimeType) + "\">\n";
    xml += "    <comment>" + Xml(kind.MimeComment) + "</comment>\n";
    xml += "    <sub-class-of type=\"text/plain\"/>\n";
    xml += "    <generic-icon name=\"text-x-generic\"/>\n";
    // These patterns state no weight and so get the default of 50, which ranks them above the
    // magic pattern written below.
    for (const std::string_view glob : kind.MimeGlobs) xml += "    <glob pattern=\"" + Xml(glob) + "\"/>\n";
    // Below the weight of the desktop's own type for these names (50), so that only a file that
    // starts with the magic is ours.
    if (!kind.MimeMagicGlob.empty())
      xml += "    <glob pattern=\"" + Xml(kind.MimeMagicGlob) + "\" weight=\"45\"/>\n";
    if (!kind.MimeMagic.empty())
      xml += "    <magic priority=\"80\">\n      <match type=\"string\" offset=\"0\" value=\"" +
             Xml(kind.MimeMagic) + "\"/>\n    </magic>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

std::string Metainfo(const std::string& Version, const std::string& Date) {
  // The component id and the launchable id repeat file names that main writes, so a rename has to
  // be made in both places.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<component type=\"desktop-application\">\n"
      "  <id>invalid.tamberlow.Brevantis</id>\n"
      "  <metadata_license>FSFAP</metadata_license>\n"
      "  <project_license>LicenseRef-proprietary</project_license>\n"
      "  <name>Brevantis</name>\n"
      "  <summary>" +
      Xml(Summary) +
      "</summary>\n"
      "  <description>\n"
      "    <p>Shows the first-pass statistics file of a two-pass encode as a listing and as a zoomable graph "
      "of "
      "frame sizes and bitrates, and plays the video it describes frame-exact in step with the graph.</p>\n"
      "    <p>It opens " +
      Xml(KindNames(TFileRole::Statistics)) + ", and videos in " + Xml(KindNames(TFileRole::Video)) +
      ". It only reads the files it opens and never writes to them.</p>\n"
      "  </description>\n"
      "  <developer_name>Tamberlow</developer_name>\n"
      "  <launchable type=\"desktop-id\">brevantis.desktop</launchable>\n"
      "  <categories>\n    <category>AudioVideo</category>\n    <category>Video</category>\n  </categories>\n"
      "  <provides>\n    <binary>brevantis</binary>\n";
  for (const std::string_view type : AllMimeTypes()) xml += "    <mediatype>" + Xml(type) + "</mediatype>\n";
  xml += "  </provides>\n";
  xml += "  <content_rating type=\"oars-1.1\"/>\n";
  xml += "  <releases>\n    <release version=\"" + Xml(Version) + "\" date=\"" + Xml(Date) +
         "\"/>\n  </releases>\n";
  return xml + "</component>\n";
}

// Text for roff: backslashes and minus signs escaped, a line never starting with a control
// character.
std::string Roff(std::string_view Text) {
  // Also a single pass, so the backslashes it adds are not escaped in turn: "a-b" becomes "a\-b".
  std::string out;
  for (const char c : Text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // Added after the loop, which would otherwise escape this backslash as well. The sequence prints
  // nothing but keeps roff from taking the text for a request.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string ManualPage(const std::string& Version, const std::string& Date) {
  std::string man = ".TH BREVANTIS 1 \"" + Date + "\" \"Brevantis " + Version + "\" \"User Commands\"\n";
  // The manual's one-line description starts in lower case, as in every other manual page.
  std::string whatis(Summary);
  // The cast matters because tolower is undefined for a negative char.
  whatis.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(whatis.front())));
  man += ".SH NAME\nbrevantis \\- " + Roff(whatis) + "\n.SH SYNOPSIS\n";
  // Roff fills lines into paragraphs; the break before each usage line keeps them apart.
  for (const std::string_view usage : UsageLines()) man += ".br\n" + Roff(usage) + "\n";
  man += ".SH DESCRIPTION\n" + Roff(Purpose()) + "\n.PP\nEach FILE is opened by its extension:\n";
  // TP takes the next line as the tag and what follows as its indented text, so the tag must come
  // first and stay on one line.
  for (const TKindLine& line : FileKindLines())
    man += ".TP\n.B " + Roff(line.Extensions) + "\n" + Roff(line.Help) + "\n";
  man += ".PP\n" + Roff(AutoText()) + "\n.PP\n" + Roff(OptionsEndText()) + "\n.SH OPTIONS\n";
  for (const TToolOption& option : ToolOptionTable()) {
    // BI sets its arguments in alternating bold and italic and joins them without a gap, so the
    // space between name and argument sits inside the first quoted string.
    man += option.Argument.empty()
               ? ".TP\n.B " + Roff(option.Name)
               : ".TP\n.BI \"" + Roff(option.Name) + " \" \"" + Roff(option.Argument) + "\"";
    man += "\n" + Roff(option.Help) + "\n";
  }
  man += ".SH \"EXIT STATUS\"\n";
  for (const TExitStatus& status : ExitStatuses())
    man += ".TP\n.B " + std::to_string(status.Status) + "\n" + Roff(status.Meaning) + "\n";
  return man;
}

bool Write(const std::string& Path, const std::string& Text) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Text;
  // Closing flushes the buffer, so a full disk may show only here. The stream keeps its failure
  // state, so the one test below covers opening, writing and closing.
  out.close();
  if (out) return true;
  std::fprintf(stderr, "brevantis-desktop-files: cannot write %s\n", Path.c_str());
  return false;
}

}  // namespace

// Returns 0 when all four files are written, 1 when one cannot be written and 2 for a wrong number
// of arguments. The output folder must already exist, since opening a file does not create it.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: brevantis-desktop-files OUTPUT_FOLDER VERSION RELEASE_DATE\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/", version = argv[2], date = argv[3];
  // Stops at the first failure; files written before it stay in place.
  const bool written = Write(folder + "brevantis.desktop", DesktopEntry()) &&
                       Write(folder + "brevantis.xml", MimePackage()) &&
                       Write(folder + "invalid.tamberlow.Brevantis.metainfo.xml", Metainfo(version, date)) &&
                       Write(folder + "brevantis.1", ManualPage(version, date));
  return written ? 0 : 1;
}
