// The trash (POSIX: the freedesktop.org trash, files/ and info/*.trashinfo under
// $XDG_DATA_HOME/Trash or <mount point>/.Trash-<uid>) or the recycle bin (Win32). An item goes
// there or stays where it is: nothing is ever deleted outright.
#pragma once

#include <string>

// UI thread. Moves the file or folder into the trash; false (and the item untouched) when
// that is impossible. trashedPath, when given, receives the item's path inside the trash where
// the system tells it (POSIX).
bool moveToTrash(const std::string& path, std::string* trashedPath = nullptr);
