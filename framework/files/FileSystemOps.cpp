// The parts of the tree changes that the standard library does alike on every system.
#include "framework/files/FileSystemOps.h"

#include <filesystem>
#include <system_error>

namespace fsops {

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // From UTF-8 explicitly: a narrow path would be read in the Windows code page.
    const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

}  // namespace fsops
