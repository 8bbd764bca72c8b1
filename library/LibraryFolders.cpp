#include "library/LibraryFolders.h"

#include <cerrno>
#include <sys/stat.h>

#include "framework/SpecialFolders.h"
#include "library/FolderScanThread.h"

namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates every missing level; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string level = path.substr(0, at);
        if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return isFolder(path);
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
