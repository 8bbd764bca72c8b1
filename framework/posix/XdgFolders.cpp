// The special folders by the freedesktop.org base directory conventions.
#include "framework/posix/XdgFolders.h"

#include "framework/files/SpecialFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Relative values are invalid by the convention and are ignored.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return value;
    return std::string();
}

std::string underHome(const char* relative) {
    std::string home = homeFolder();
    return home.empty() ? std::string() : home + relative;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string homeFolder() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return withoutTrailingSlash(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return withoutTrailingSlash(found->pw_dir);
    return std::string();
}

std::string userDataFolder() {
    std::string value = absoluteEnv("XDG_DATA_HOME");
    return value.empty() ? underHome("/.local/share") : withoutTrailingSlash(value);
}

std::string userConfigFolder() {
    std::string value = absoluteEnv("XDG_CONFIG_HOME");
    return value.empty() ? underHome("/.config") : withoutTrailingSlash(value);
}

std::string systemConfigFolder() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs) {
        std::string list(dirs);
        std::string first = list.substr(0, list.find(':'));
        if (!first.empty() && first[0] == '/') return withoutTrailingSlash(first);
    }
    return "/etc/xdg";
}

std::string userDocumentsFolder() {
    std::string value = absoluteEnv("XDG_DOCUMENTS_DIR");
    return value.empty() ? underHome("/Documents") : withoutTrailingSlash(value);
}

// ZARVO_ALL_USERS_DATA moves it, as the XDG variables move the user's folders (tests and fuzzers
// running as root must not write the machine's shared folder).
std::string allUsersDataFolder() {
    const std::string value = absoluteEnv("ZARVO_ALL_USERS_DATA");
    return value.empty() ? "/usr/local/share" : withoutTrailingSlash(value);
}

// No shared documents folder here: the all-users data stands in.
std::string allUsersDocumentsFolder() { return allUsersDataFolder(); }

std::string temporaryFolder() {
    std::string value = absoluteEnv("TMPDIR");
    if (value.empty()) value = "/tmp";
    if (value.back() != '/') value += '/';
    return value;
}
