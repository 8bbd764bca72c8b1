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

// UI thread (the plug-in's constructor): creates each folder when missing (with the folders
// above it) and adds it, not renamable, when it exists; "Local Library" first. The local one is
// usually missing without the rights to create it, and is then left out.
void addStandardLibraryFolders(FolderScanThread& scanner, const std::string& allUsersData,
                               const std::string& userData);
void addStandardLibraryFolders(FolderScanThread& scanner);
