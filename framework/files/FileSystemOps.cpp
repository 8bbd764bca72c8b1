// The parts of the tree changes that the standard library does alike on every system.
#include "framework/files/FileSystemOps.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr char kSaveSuffix[] = ".zarvo-save";

}  // namespace

namespace fsops {

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // From UTF-8 explicitly: a narrow path would be read in the Windows code page.
    const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

// "." + name + "." + process + "." + unique + ".zarvo-save": the leading dot hides it from the
// library and the browser, the suffix marks it as ours, the process tells whether it is in use.
std::string saveTemporaryName(const std::string& name, unsigned long process, unsigned long unique) {
    return "." + name + "." + std::to_string(process) + "." + std::to_string(unique) + kSaveSuffix;
}

bool isSaveTemporaryName(const std::string& entry, unsigned long& process) {
    const std::size_t suffix = sizeof(kSaveSuffix) - 1;
    if (entry.size() <= suffix + 1 || entry[0] != '.' || entry.compare(entry.size() - suffix, suffix, kSaveSuffix) != 0)
        return false;
    const std::string stem = entry.substr(0, entry.size() - suffix);
    const std::size_t uniqueDot = stem.rfind('.');
    if (uniqueDot == std::string::npos || uniqueDot == 0) return false;
    const std::size_t processDot = stem.rfind('.', uniqueDot - 1);
    if (processDot == std::string::npos || processDot == 0) return false;
    const std::string unique = stem.substr(uniqueDot + 1);
    const std::string owner = stem.substr(processDot + 1, uniqueDot - processDot - 1);
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(unique) || !digits(owner)) return false;
    process = std::stoul(owner);
    return process != 0;
}

}  // namespace fsops
