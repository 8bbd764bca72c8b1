// The freedesktop.org trash: files/ and info/*.trashinfo under $XDG_DATA_HOME/Trash, or under
// <mount point>/.Trash-<uid> for items on another file system. Nothing is ever deleted.
#pragma once

#include <string>

// UI thread. Moves the file or folder into the trash; false (and the item untouched) when
// that is impossible. trashedPath, when given, receives the item's path inside the trash.
bool moveToTrash(const std::string& path, std::string* trashedPath = nullptr);
