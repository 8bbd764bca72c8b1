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
// file then takes the path's place in one rename (rename; MoveFileExW replacing the existing
// file). On failure the temporary file is removed and a file already at path stays unchanged.
bool replaceFileAtomically(const std::string& path, const void* data, std::size_t size);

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

}  // namespace fsops
