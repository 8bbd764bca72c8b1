// A fresh temporary folder for one test, with HOME, the XDG folders, the all-users data folder
// (ZARVO_ALL_USERS_DATA) and the temporary folder
// (TMPDIR; on Win32 also TMP and TEMP) pointed into it, so nothing touches the user's own files.
// On Win32 the process's registry roots (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) are redirected
// to keys of its own as well, so test programs running side by side keep their preferences apart.
// Removed afterwards without following links. Paths are UTF-8; root() has this system's form
// and the paths below it are joined with "/", which CFile takes on every system.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <system_error>

#include "framework/files/PathRules.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

class TempHome {
public:
    TempHome() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const std::filesystem::path candidate = base / ("zarvo-fw-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error)) root_ = utf8(candidate);
        }
        home_ = root_ + "/home";
        makeFolder(home_);
        makeFolder(root_ + "/tmp");
        set("HOME", home_);
        set("XDG_DATA_HOME", home_ + "/.local/share");
        set("XDG_CONFIG_HOME", home_ + "/.config");
        set("XDG_CONFIG_DIRS", root_ + "/etc-xdg");
        set("XDG_DOCUMENTS_DIR", home_ + "/Documents");
        set("ZARVO_ALL_USERS_DATA", root_ + "/all-users");
        set("TMPDIR", tmp());
#ifdef _WIN32
        set("TMP", withNativeSeparators(tmp()));
        set("TEMP", withNativeSeparators(tmp()));
        redirectRegistry();
#endif
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome() {
#ifdef _WIN32
        restoreRegistry();
#endif
        for (const auto& [name, value] : saved_) setVariable(name, value.first ? value.second.c_str() : nullptr);
        if (root_.empty()) return;
        // Everything goes, dot files included; links are removed, never followed. Folders a
        // test left read-only are opened up first.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(fsPath(root_), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(fsPath(root_), error);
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
        setVariable(name, value.c_str());
    }

    static bool write(const std::string& path, const std::string& content) {
        std::ofstream out(fsPath(path), std::ios::binary);
        out << content;
        return static_cast<bool>(out);
    }

    static std::string read(const std::string& path) {
        std::ifstream in(fsPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool exists(const std::string& path) {
        std::error_code error;
        return std::filesystem::symlink_status(fsPath(path), error).type() != std::filesystem::file_type::not_found &&
               !error;
    }

    static bool makeFolder(const std::string& path) {
        std::error_code error;
        return std::filesystem::create_directory(fsPath(path), error);
    }

    // A UTF-8 path as the standard library's file system functions take it.
    static std::filesystem::path fsPath(const std::string& path) {
        return std::filesystem::path(std::u8string(path.begin(), path.end()));
    }

    static std::string utf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

private:
#ifdef _WIN32
    void redirectRegistry() {
        registryKey_ = L"Software\\Zarvo Tests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                       std::to_wstring(reinterpret_cast<uintptr_t>(this));
        const std::wstring machine = registryKey_ + L"\\machine";
        // Both made before either root moves: the machine stand-in lives below the real user key.
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, registryKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &userRoot_, nullptr) != ERROR_SUCCESS ||
            ::RegCreateKeyExW(HKEY_CURRENT_USER, machine.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &machineRoot_, nullptr) != ERROR_SUCCESS)
            return;
        ::RegOverridePredefKey(HKEY_CURRENT_USER, userRoot_);
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, machineRoot_);
    }

    void restoreRegistry() {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (machineRoot_) ::RegCloseKey(machineRoot_);
        if (userRoot_) ::RegCloseKey(userRoot_);
        if (registryKey_.empty()) return;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, registryKey_.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Zarvo Tests");  // only once no other test holds a key there
    }

    std::wstring registryKey_;
    HKEY userRoot_ = nullptr;
    HKEY machineRoot_ = nullptr;
#endif

    static void setVariable(const std::string& name, const char* value) {
#ifdef _WIN32
        _putenv_s(name.c_str(), value ? value : "");
#else
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
#endif
    }

    std::string root_;
    std::string home_;
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// A path as a CFile stores it and as it hands it out (the same on POSIX; on Win32 with "\"
// separators, and the stored form with the long-path prefix).
inline std::string storedForm(const std::string& path) { return storedPathFromText(path); }
inline std::string shownForm(const std::string& path) { return displayPathFromStored(storedPathFromText(path)); }
