// The two fixed scan folders of every instance: "Local Library", shared by all users, and
// "User Library", the user's own.
#pragma once

#include <string>

class FolderScanThread;

inline constexpr const char kLocalLibraryLabel[] = "Local Library";
inline constexpr const char kUserLibraryLabel[] = "User Library";

// The folders below the given bases (by default the all-users and the user's application data).
std::string localLibraryFolder(const std::string& allUsersData);
std::string userLibraryFolder(const std::string& userData);
std::string localLibraryFolder();
std::string userLibraryFolder();

// UI thread (the plug-in's constructor): creates each folder's last level when missing and adds
// it, not renamable, when it exists; "Local Library" first. A root whose parent is missing (no
// installer made it) or that cannot be made (no rights to the shared one) is left out.
void addStandardLibraryFolders(FolderScanThread& scanner, const std::string& allUsersData,
                               const std::string& userData);
void addStandardLibraryFolders(FolderScanThread& scanner);
