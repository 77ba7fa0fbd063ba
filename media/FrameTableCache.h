#pragma once
// Finished frame tables of scanned videos, and an AVI's picture types, kept under the user's
// cache folder ($XDG_CACHE_HOME/Tamberlow/Brevantis/), one file a video, so that opening a video
// again costs no scan. An entry holds the video's path, size and modification time: an entry of a video
// changed since, or one damaged, is ignored (and replaced by the next scan). Entries are
// signed with a secret of the folder's own (its file ".key", private to the user), and what an
// entry says is checked against the video before it is believed: a table forged or copied
// from another video is stale too.

#include <QString>
#include <cstdint>
#include <vector>

class TFrameTable;

namespace FrameTableCache {

// The timestamps the video's stream can have (in its time base); a packet of an entry outside
// them makes the entry stale.
struct TTimestampRange {
  int64_t First = INT64_MIN / 4;
  int64_t Last = INT64_MAX / 4;
};

// The folder of the entries.
QString Folder();
// The table of FileName as scanned before; false when there is no entry that is whole and
// describes the file as it is now.
bool Load(const QString& FileName, TFrameTable& Table, const TTimestampRange& Range = {});
// Keeps the scanned table of FileName; a failure to write loses nothing but the time saved.
void Save(const QString& FileName, const TFrameTable& Table);

// An AVI's picture types, one a chunk of its index (its table comes from the index, which tells
// no types, and reading them takes a read of every chunk), kept in the AVI's entry as a
// scanned table is: false when there is none that is whole, describes the file as it is now
// and holds a type of the parser's for each of its Chunks chunks.
bool LoadChunkTypes(const QString& FileName, size_t Chunks, std::vector<char>& Types);
void SaveChunkTypes(const QString& FileName, const std::vector<char>& Types);

}  // namespace FrameTableCache
