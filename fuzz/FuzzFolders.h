// Folders of the fuzzer's own: HOME, the XDG folders, the all-users data folder and the
// temporary folder all point into one fresh folder, removed when the run ends, so that no run
// touches the real preferences, library or shared data, and none leaves anything behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline void fuzzUseOwnFolders() {
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/zarvo-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        ::setenv("HOME", pattern.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (pattern + "/etc-xdg").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (pattern + "/Documents").c_str(), 1);
        ::setenv("ZARVO_ALL_USERS_DATA", (pattern + "/all-users").c_str(), 1);
        ::setenv("TMPDIR", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return pattern;
    }();
}
