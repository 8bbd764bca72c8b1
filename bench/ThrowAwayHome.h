// Plug-ins may keep files in the user's folders (amsynth writes its configuration on first use):
// a benchmark gives them a home of their own, removed when the run ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ThrowAwayHome {
public:
    ThrowAwayHome()
        : root_(std::filesystem::temp_directory_path() / ("zarvo_bench_home_" + std::to_string(getpid()))) {
        for (const char* folder : {"config", "data", ".local/share"}) std::filesystem::create_directories(root_ / folder);
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ThrowAwayHome(const ThrowAwayHome&) = delete;
    ThrowAwayHome& operator=(const ThrowAwayHome&) = delete;
    ~ThrowAwayHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config() const { return root_ / "config"; }

private:
    std::filesystem::path root_;
};
