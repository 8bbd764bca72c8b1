// Explorer and links through ShellExecuteW, programs through CreateProcessW with a command line
// quoted argument by argument (the rules CommandLineToArgvW and the C runtime read back), so no
// text of a path or link is ever read by cmd.exe.
#include "framework/files/ShellLaunch.h"

#include <windows.h>
#include <shellapi.h>

#include <mutex>
#include <vector>

#include "framework/files/PathUtils.h"
#include "framework/win32/WideText.h"

namespace {

std::mutex& launchMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::vector<std::string>&)>& launchHandler() {
    static std::function<bool(const std::vector<std::string>&)> handler;
    return handler;
}

std::wstring quoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') ++it, ++backslashes;
        if (it == argument.end()) {
            // Doubled, so that the closing quote stays a quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(*it);
    }
    quoted.push_back(L'"');
    return quoted;
}

bool shellOpen(const std::string& file, const std::string& parameters) {
    std::lock_guard<std::mutex> lock(launchMutex());
    if (launchHandler()) return launchHandler()(parameters.empty() ? std::vector<std::string>{"open", file}
                                                                   : std::vector<std::string>{file, parameters});
    const std::wstring wideParameters = widen(parameters);
    // Above 32 is success.
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
        nullptr, L"open", widen(file).c_str(), parameters.empty() ? nullptr : wideParameters.c_str(), nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace

void setLaunchHandlerForTesting(std::function<bool(const std::vector<std::string>&)> handler) {
    std::lock_guard<std::mutex> lock(launchMutex());
    launchHandler() = std::move(handler);
}

bool launchProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    for (const std::string& argument : argv)
        if (argument.find('\0') != std::string::npos) return false;
    std::lock_guard<std::mutex> lock(launchMutex());
    if (launchHandler()) return launchHandler()(argv);
    // The program is found first (the search path, ".exe" added), so that the command line's
    // first word is never taken apart to guess it.
    wchar_t program[MAX_PATH];
    const DWORD found = ::SearchPathW(nullptr, widen(argv[0]).c_str(), L".exe", MAX_PATH, program, nullptr);
    if (found == 0 || found >= MAX_PATH) return false;
    std::wstring commandLine;
    for (const std::string& argument : argv) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += quoteArgument(widen(argument));
    }
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Not waited for.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

bool revealInFileManager(const std::string& path) {
    std::string item = removeLongPathPrefix(path);
    for (char& c : item)
        if (c == '/') c = '\\';
    while (item.size() > 3 && item.back() == '\\') item.pop_back();
    // Quoted, so that blanks and commas stay in the path; a quote cannot be part of a name.
    if (item.empty() || item.find('"') != std::string::npos) return false;
    return shellOpen("explorer.exe", "/e,/select,\"" + item + "\"");
}

bool openWebLink(const std::string& url) { return isWebLink(url) && shellOpen(url, std::string()); }
