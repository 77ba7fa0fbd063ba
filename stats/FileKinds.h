#pragma once
// Every kind of file the program opens, once: its extensions, how the open dialogs and --help
// name it, the names tried for the statistics of a video, and its type on the desktop. The
// dialogs, the dispatch of an argument or a drop, the lookup, --help, the About box, the
// desktop entry and the MIME package are all derived from this table.

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TFileRole { Statistics, Video };

struct TFileKind {
  TFileRole Role;
  std::string_view Name;  // "XviD statistics", "Matroska"
  // Lower case, with the dot; the first kind's first is its role's default extension.
  std::vector<std::string_view> Extensions;
  // A filter of its own in the open dialog ("Video files"), or empty when the kind is only in
  // its role's filter.
  std::string_view FilterText;
  // The names tried beside a video for its statistics, in order, relative to the video's
  // folder; "*" stands for the video's name without its extension.
  std::vector<std::string_view> LookupNames;
  std::string_view Help;  // what --help says the kind is
  // The desktop's type for the kind; empty where the desktop has none.
  std::string_view MimeType;
  // Where the program defines the type itself (the MIME package): its comment, its globs and
  // the text a file of the kind starts with (empty: known by name only).
  std::string_view MimeComment;
  std::vector<std::string_view> MimeGlobs;
  std::string_view MimeMagic;
  // Names the desktop reads the start of to find MimeMagic, below the weight of its own type
  // for them: such a file is of the kind only when it starts so.
  std::string_view MimeMagicGlob;
};

// The statistics kinds first, then the videos; each role's kinds in the order the lookup tries
// them and the dialogs list them.
std::span<const TFileKind> FileKinds();

// The kind whose extensions hold Extension (lower case, with the dot), or nullptr.
const TFileKind* FileKindOfExtension(std::string_view Extension);

// The extensions of every kind of the role, in table order.
std::vector<std::string_view> RoleExtensions(TFileRole Role);

// The open dialog's filter for the role: each kind's own filter, then the role's, then all
// files ("Description (*.a;*.b)|*.a;*.b|...|All files (*.*)|*.*").
std::string DialogFilter(TFileRole Role);

// The extension, without the dot, that the role's open dialog appends to a typed name.
std::string_view DefaultExtension(TFileRole Role);

// The lookup names of every statistics kind, in the order they are tried.
std::vector<std::string_view> StatsLookupNames();

// The names of the role's kinds for a sentence: "AVI, Matroska, ... and AV1 OBU streams".
std::string KindNames(TFileRole Role);

// Every MIME type of the role's kinds, each once, in table order.
std::vector<std::string_view> RoleMimeTypes(TFileRole Role);
