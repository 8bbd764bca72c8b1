// POSIX building blocks of the file objects: joining, copying and moving without replacing,
// and removing folder trees without ever following a symbolic link.
#pragma once

#include <string>

namespace fsops {

// folder + "/" + name, without doubling a trailing "/"; name alone for an empty folder.
std::string joinPath(const std::string& folder, const std::string& name);

// Copies a regular file; fails when the target exists. A partial target is removed.
bool copyRegularFile(const std::string& source, const std::string& target);

// Renames source to target unless target exists; across file systems a regular file is
// copied and the source removed.
bool moveNoReplace(const std::string& source, const std::string& target);

// Empties the folder that the descriptor refers to (taking ownership of the descriptor):
// everything except names beginning with ".", depth first. Links are removed, not followed.
void removeTreeAt(int folderDescriptor);

}  // namespace fsops
