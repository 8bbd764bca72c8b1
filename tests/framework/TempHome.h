// A fresh temporary folder for one test, with HOME, the XDG folders and TMPDIR pointed into it,
// so nothing touches the user's own files. Removed (without following links) afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/zarvo-fw-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        root_ = made ? made : "";
        home_ = root_ + "/home";
        ::mkdir(home_.c_str(), 0700);
        ::mkdir((root_ + "/tmp").c_str(), 0700);
        set("HOME", home_);
        set("XDG_DATA_HOME", home_ + "/.local/share");
        set("XDG_CONFIG_HOME", home_ + "/.config");
        set("XDG_CONFIG_DIRS", root_ + "/etc-xdg");
        set("XDG_DOCUMENTS_DIR", home_ + "/Documents");
        set("TMPDIR", root_ + "/tmp");
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Everything goes, dot files included; links are removed, never followed.
        if (!root_.empty())
            ::nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    const std::string& root() const { return root_; }
    const std::string& home() const { return home_; }
    std::string tmp() const { return root_ + "/tmp"; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    static bool write(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary);
        out << content;
        return static_cast<bool>(out);
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool exists(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    static bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

private:
    static int removeEntry(const char* path, const struct stat* info, int, struct FTW*) {
        if (S_ISDIR(info->st_mode)) {
            ::chmod(path, 0700);
            ::rmdir(path);
        } else {
            ::unlink(path);
        }
        return 0;
    }

    std::string root_;
    std::string home_;
    std::map<std::string, std::pair<bool, std::string>> saved_;
};
