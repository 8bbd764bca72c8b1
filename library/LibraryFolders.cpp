#include "library/LibraryFolders.h"

#include <filesystem>
#include <system_error>

#include "framework/SpecialFolders.h"
#include "library/FolderScanThread.h"

namespace {

// Creates every missing level; true when the folder exists afterwards. Paths are UTF-8.
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

void addIfPresent(FolderScanThread& scanner, const std::string& folder, const char* label) {
    if (makeFolders(folder)) scanner.addRootFolder(folder, label, false);
}

}  // namespace

std::string localLibraryFolder(const std::string& allUsersData) {
    return allUsersData.empty() ? std::string() : allUsersData + "/Vardeko/Zarvo/Zarvo Sounds";
}

std::string userLibraryFolder(const std::string& userData) {
    return userData.empty() ? std::string() : userData + "/Vardeko/Zarvo";
}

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
