/*
 * Loads, queries and unloads Windows libraries for callers that use UTF-8 paths and opaque module
 * pointers, converting to UTF-16 for the system calls and back to UTF-8 for results. A load turns
 * the path into an absolute backslash form before the loader sees it, and a failure comes back as
 * null with a readable reason in the error string. The returned pointer is the HMODULE itself, so
 * symbol lookup and unloading just cast it back.
 */
#include "aax/SharedLibrary.h"

#include <windows.h>

#include <string>

namespace SharedLibrary {

namespace {

// Malformed UTF-8 is rejected rather than replaced, so it gives the same empty result as empty
// input; load relies on this to refuse both.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

std::string utf8(const wchar_t* text, std::size_t count) {
    if (count == 0) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, int(count), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string result(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(count), result.data(), length, nullptr, nullptr);
    return result;
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates this buffer, hence LocalFree below. Inserts are ignored because no
    // arguments are passed for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? utf8(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

void* load(const char* path, std::string& error) {
    std::wstring name = wide(path ? path : "");
    if (name.empty()) {
        error = "no path, or a path that is not UTF-8";
        return nullptr;
    }
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    // The library's own folder is searched for what it needs, which asks for a full path.
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    // The sizing call counts the terminator: C:\a\b needs 7, though the name has 6 characters. The
    // resize below drops the extra null, which would otherwise sit before an appended dot.
    std::wstring full(length, L'\0');
    if (length == 0 || GetFullPathNameW(name.c_str(), length, full.data(), nullptr) == 0) {
        error = systemMessage(GetLastError());
        return nullptr;
    }
    full.resize(wcslen(full.c_str()));
    // LoadLibrary adds ".dll" to a file name without an extension (a bundle's binary has none);
    // a closing dot asks for the name exactly as it stands.
    const std::size_t nameStart = full.find_last_of(L'\\') + 1;
    // Searching from the file name on keeps a dot in a folder from counting: C:\v1.2\Zarvo still
    // becomes C:\v1.2\Zarvo. with the closing dot.
    if (full.find(L'.', nameStart) == std::wstring::npos) full += L'.';
    // No message box for a library that cannot be loaded: the caller reports the reason.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before the error mode is restored, since that call could overwrite the code.
    const DWORD code = GetLastError();
    SetErrorMode(oldMode);
    if (!module) error = systemMessage(code);
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void unload(void* module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

std::string ownModulePath() {
    HMODULE self = nullptr;
    // The reference count stays unchanged, so this handle must not be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownModulePath), &self))
        return std::string();
    // Long paths do not fit MAX_PATH: grow until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, name.data(), DWORD(name.size()));
        if (length == 0) return std::string();
        // A truncated name returns the full buffer size, so only a smaller length proves a fit.
        // Sizes double from 260 to 33280, where the next check gives up.
        if (length < name.size()) return utf8(name.data(), length);
        if (name.size() >= 32768) return std::string();
        name.resize(name.size() * 2);
    }
}

}  // namespace SharedLibrary
