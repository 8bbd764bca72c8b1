// Runs one of the built tools with argv (no shell) and a private HOME; collects its output.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
inline int processId() { return _getpid(); }
#else
inline int processId() { return getpid(); }
#endif

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ToolResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// A fresh folder under the test temp dir, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(processId()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

#if defined(_WIN32)
// Windows has no argv: one command line, quoted the way the C runtime splits it again.
inline std::wstring quotedArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// A UTF-8 text in UTF-16 (a path made from a plain string reads it in the ANSI code page).
inline std::wstring widePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// The tools find their folders through the known folders, not HOME: home only keeps the
// same signature as on POSIX (the tests' own files live in it). foreignPlugin has no meaning here.
inline ToolResult runTool(const std::vector<std::string>& args, const std::filesystem::path& home, bool foreignPlugin = false) {
    (void)home;
    (void)foreignPlugin;
    ToolResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine;
    for (const auto& a : args) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += quotedArgument(widePath(a));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const std::wstring program = widePath(args.at(0));
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &n, nullptr) && n > 0) result.output.append(buffer, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return result;
}
#else

// foreignPlugin: the tool loads a plug-in that is not ours, whose leaks are not ours to report.
inline ToolResult runTool(const std::vector<std::string>& args, const std::filesystem::path& home, bool foreignPlugin = false) {
    ToolResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("ZARVO_ALL_USERS_DATA=", 0) == 0)
            continue;
        if (foreignPlugin && entry.rfind("ASAN_OPTIONS=", 0) == 0) continue;
        env.push_back(entry);
    }
    if (foreignPlugin) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("ZARVO_ALL_USERS_DATA=" + (home / "all-users").string());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) result.output.append(buffer, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(fds[0]);
    return result;
}
#endif

// One argument of a brace-enclosed list: text or a path (a path is no std::string on Windows).
struct ToolArg {
    ToolArg(const char* text) : text_(text) {}
    ToolArg(std::string text) : text_(std::move(text)) {}
    ToolArg(const std::filesystem::path& path) : text_(path.string()) {}
    std::string text_;
};

inline ToolResult runTool(std::initializer_list<ToolArg> args, const std::filesystem::path& home, bool foreignPlugin = false) {
    std::vector<std::string> texts;
    for (const ToolArg& a : args) texts.push_back(a.text_);
    return runTool(texts, home, foreignPlugin);
}

#if defined(_WIN32)
inline std::string testVst(const char* variant) { return std::string(TESTVST_DIR) + "/testvst_" + variant + ".dll"; }
#else
inline std::string testVst(const char* variant) { return std::string(TESTVST_DIR) + "/testvst_" + variant + ".so"; }
#endif

#if !defined(_WIN32)
// Debian's VST 2 plug-ins, where the packages put them (ELF files: none for a Windows host).
inline std::string debianPlugin(const char* file) {
    for (const char* dir : {"/usr/lib/vst", "/usr/lib/x86_64-linux-gnu/vst", "/usr/local/lib/vst"}) {
        const std::string path = std::string(dir) + "/" + file;
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}
#endif
