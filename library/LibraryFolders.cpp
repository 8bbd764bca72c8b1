#include "library/LibraryFolders.h"

#include "framework/files/NativeFile.h"
#include "framework/files/PathRules.h"
#include "framework/files/SpecialFolders.h"
#include "library/FolderScanThread.h"

namespace {

// Only the last level is made: without its parent (the company's folder, made by an installer or
// by the user) the root is left out, so an instance that a host opens to scan writes nothing.
void addIfPresent(FolderScanThread& scanner, const std::string& folder, const char* label) {
    if (folder.empty() || !nativefile::createFolder(folder)) return;
    if (nativefile::kindOf(folder) == nativefile::Kind::Folder) scanner.addRootFolder(folder, label, false);
}

// The folder below base, in the system's form.
std::string below(const std::string& base, const char* relative) {
    return base.empty() ? std::string() : displayPathFromText(base + '/' + relative);
}

}  // namespace

std::string localLibraryFolder(const std::string& allUsersData) {
    return below(allUsersData, "Vardeko/Zarvo/Zarvo Sounds");
}

std::string userLibraryFolder(const std::string& userData) { return below(userData, "Vardeko/Zarvo"); }

std::string localLibraryFolder() { return localLibraryFolder(allUsersDataFolder()); }

std::string userLibraryFolder() { return userLibraryFolder(userDataFolder()); }

void addStandardLibraryFolders(FolderScanThread& scanner, const std::string& allUsersData,
                               const std::string& userData) {
    addIfPresent(scanner, localLibraryFolder(allUsersData), kLocalLibraryLabel);
    addIfPresent(scanner, userLibraryFolder(userData), kUserLibraryLabel);
}

void addStandardLibraryFolders(FolderScanThread& scanner) {
    addStandardLibraryFolders(scanner, allUsersDataFolder(), userDataFolder());
}
