#pragma once
// Finished frame tables of scanned videos, kept under the user's cache folder
// ($XDG_CACHE_HOME/Tamberlow/Brevantis/), one file a video, so that opening a video again costs
// no scan. An entry holds the video's path, size and modification time: an entry of a video
// changed since, or one damaged, is ignored (and replaced by the next scan).

#include <QString>

class TFrameTable;

namespace FrameTableCache {
// The folder of the entries.
QString Folder();
// The table of FileName as scanned before; false when there is no entry that is whole and
// describes the file as it is now.
bool Load(const QString& FileName, TFrameTable& Table);
// Keeps the scanned table of FileName; a failure to write loses nothing but the time saved.
void Save(const QString& FileName, const TFrameTable& Table);
}  // namespace FrameTableCache
