// Folders of the fuzzer's own: HOME, the XDG folders, the all-users data folder and the
// temporary folder all point into one fresh folder, removed when the run ends, so that no run
// touches the real preferences, library or shared data, and none leaves anything behind.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline void fuzzUseOwnFolders() {
    // Plain bytes, not a string: the removal at exit runs after static objects are gone.
    static char root[4096] = {};
    if (root[0]) return;
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(root, sizeof root, "%s/zarvo-fuzz-XXXXXX", tmp && tmp[0] == '/' ? tmp : "/tmp");
    if (!::mkdtemp(root)) std::abort();
    const std::string base(root);
    ::setenv("HOME", root, 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (base + "/etc-xdg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (base + "/Documents").c_str(), 1);
    ::setenv("ZARVO_ALL_USERS_DATA", (base + "/all-users").c_str(), 1);
    ::setenv("TMPDIR", root, 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
}
