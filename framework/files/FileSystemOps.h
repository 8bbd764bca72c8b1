// Changes to the file tree that must be safe against what is already there: copies and moves
// that never replace an existing target, removal that never follows a link (or, on Win32, any
// reparse point), and private folders for staging. Paths are UTF-8 in this system's form.
#pragma once

#include <cstddef>
#include <string>

namespace fsops {

// folder + separator + name, without doubling a closing separator; name alone for an empty folder.
std::string joinPath(const std::string& folder, const std::string& name);

// Copies a regular file; fails when the target exists. A partial target is removed.
bool copyRegularFile(const std::string& source, const std::string& target);

// Renames source to target unless target exists; across file systems (volumes) a regular file
// is copied and the source removed.
bool moveNoReplace(const std::string& source, const std::string& target);

// Replaces (or creates) the file at path with exactly these bytes, all or nothing: they go into
// a new temporary file beside it, reach the disk (fsync; FlushFileBuffers), and the temporary
// file then takes the path's place in one rename (rename and a sync of the folder; MoveFileExW
// replacing the existing file, written through). A link at path is followed: its target is
// replaced. The replaced file keeps its permissions (and its owner where the process may set
// it); a file this user may not write is refused. On failure the temporary file is removed, a
// file already at path stays unchanged and whyNot (when given) says why in words a user can be
// shown. Stale temporary files of earlier saves in the folder are removed first.
bool replaceFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* whyNot = nullptr);
// How whyNot begins when the new file took the path's place but the folder could not be synced.
inline constexpr char kSavedNotSynced[] = "The file was saved but may not have reached the disk";

// The name of the temporary file that a save of the entry name writes first: hidden from the
// folder listing and naming the process that writes it. unique tells attempts apart.
std::string saveTemporaryName(const std::string& name, unsigned long process, unsigned long unique);
// True when entry is such a name; process is then the process that wrote it.
bool isSaveTemporaryName(const std::string& entry, unsigned long& process);

// Removes the temporary files of saves that can no longer finish from the folder (not below):
// only names of the form above, only when the process that wrote one has gone or the file is
// older than kStaleSaveSeconds. Any thread: a save's, the library scan's.
void removeStaleSaveFiles(const std::string& folder);
inline constexpr int kStaleSaveSeconds = 60;

// Creates every missing level of the folder; true when it is a folder afterwards.
bool makeFolders(const std::string& path);

// Removes the entry itself: a file, an empty folder, or a link (never what it points to).
bool removeEntry(const std::string& path);

// Empties the folder, depth first, leaving the entries the folder listing hides (names
// beginning with "."; on Win32 also hidden and system entries) and the folders that still hold
// them. Links inside are removed, never followed; a folder that is itself a link is left alone.
void removeContents(const std::string& folder);

// Creates the folder when missing. True when it then is a folder of this user (not a link),
// safe to write into and to empty.
bool makePrivateFolder(const std::string& path);
// The same test without creating anything.
bool isPrivateFolder(const std::string& path);

#ifndef _WIN32
// Tests put a stand-in for fsync, the flush of a file or folder to disk, to see which
// descriptors are flushed and when, and to make it fail; null puts fsync back.
using SyncCall = int (*)(int descriptor);
void setSyncCallForTests(SyncCall call);
#endif

}  // namespace fsops
