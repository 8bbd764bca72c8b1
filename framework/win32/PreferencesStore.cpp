// Preferences in the registry: one key below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, values
// as REG_DWORD (booleans, integers, the bits of floats) and REG_SZ (texts). Names and texts are
// UTF-16 in the registry, so every character of a UTF-8 name or path comes back unchanged.
#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/core/TextUtils.h"
#include "framework/system/Preferences.h"
#include "framework/win32/WideText.h"

namespace {

HKEY rootKey(bool machineWide) { return machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

const char* rootName(bool machineWide) { return machineWide ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

// The key path below its root with "\" between the parts; empty when it names no key.
std::string subKeyPath(const std::string& keyPath) {
    // Splitting and joining again brings both separators to the one the registry takes:
    // "Software/App" becomes "Software\App".
    std::vector<std::string> parts;
    tokenize(keyPath, parts, "\\/");
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += '\\';
        path += part;
    }
    return path;
}

}  // namespace

std::string Preferences::filePathForKey(const std::string& keyPath, bool machineWide) {
    const std::string path = subKeyPath(keyPath);
    if (path.empty()) return std::string();
    return std::string(rootName(machineWide)) + "\\" + path;
}

// Opens for reading and closes at once, so asking never creates the key, as open would. A key that
// may not be read counts as missing.
bool Preferences::keyExists(const std::string& keyPath, bool machineWide) {
    const std::string path = subKeyPath(keyPath);
    HKEY key = nullptr;
    if (path.empty() || ::RegOpenKeyExW(rootKey(machineWide), widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// The path and root are kept even when no key can be opened; key_ then stays 0, and setValue and
// queryValue return false.
void Preferences::open(const std::string& keyPath, bool machineWide) {
    close();
    keyPath_ = keyPath;
    machineWide_ = machineWide;
    const std::string path = subKeyPath(keyPath);
    if (path.empty()) return;
    const std::wstring wide = widen(path);
    HKEY key = nullptr;
    bool fellBack = false;
    // Opens the key if it exists, otherwise creates it along with missing parent keys.
    LONG result = ::RegCreateKeyExW(rootKey(machineWide), wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // Writing below HKEY_LOCAL_MACHINE usually needs administrator rights. When they are refused,
    // the same path below HKEY_CURRENT_USER serves instead; other errors are not retried.
    if (result == ERROR_ACCESS_DENIED && machineWide) {
        result = ::RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr);
        fellBack = true;
    }
    if (result != ERROR_SUCCESS) return;
    key_ = reinterpret_cast<uintptr_t>(key);
    // Names the root really opened: after the fallback the text begins with HKEY_CURRENT_USER
    // although machineWide is true.
    filePath_ = filePathForKey(keyPath, machineWide && !fellBack);
}

// False when nothing was open. keyPath_ and machineWide_ stay, so deleteKey still knows its key
// afterwards.
bool Preferences::close() {
    if (!key_) return false;
    ::RegCloseKey(reinterpret_cast<HKEY>(key_));
    key_ = 0;
    filePath_.clear();
    return true;
}

// Works from the remembered path, not the open handle. Returns a Windows error code, where 0 is
// success and also the answer when no path was ever given.
int Preferences::deleteKey() {
    if (keyPath_.empty()) return 0;
    const std::string path = subKeyPath(keyPath_);
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    // A key that still has sub-keys stays.
    return static_cast<int>(::RegDeleteKeyW(rootKey(machineWide_), widen(path).c_str()));
}

// The bits are copied, not converted, so the exact value comes back: 1.0f is stored as 0x3F800000.
bool Preferences::writeFloat(const std::string& name, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return setValue(name, kTypeDword, &bits, sizeof bits);
}

// Null data deletes the value, which fails if there is none. An integer must be exactly 4 bytes;
// types other than the two known ones are refused.
bool Preferences::setValue(const std::string& name, uint32_t type, const void* data, uint32_t size) {
    if (!key_ || name.empty()) return false;
    HKEY key = reinterpret_cast<HKEY>(key_);
    const std::wstring wideName = widen(name);
    if (!data) return ::RegDeleteValueW(key, wideName.c_str()) == ERROR_SUCCESS;
    if (type == kTypeDword) {
        if (size != 4) return false;
        return ::RegSetValueExW(key, wideName.c_str(), 0, REG_DWORD, static_cast<const BYTE*>(data), 4) == ERROR_SUCCESS;
    }
    if (type != kTypeString) return false;
    const char* text = static_cast<const char*>(data);
    // Ends at the first zero or at size, so the text need not be terminated.
    const std::wstring wide = widen(std::string(text, ::strnlen(text, size)));
    // The registry counts bytes and wants the closing zero included: "abc" takes (3 + 1) * 2 = 8.
    const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes) ==
           ERROR_SUCCESS;
}

// On entry size is the room in data, on return the size needed. With null data or too little room
// the result is false, but type and size are set, so a caller can ask for the size first.
bool Preferences::queryValue(const std::string& name, uint32_t& type, void* data, uint32_t& size) {
    if (!key_) return false;
    HKEY key = reinterpret_cast<HKEY>(key_);
    const std::wstring wideName = widen(name);
    DWORD storedType = 0, storedSize = 0;
    if (::RegQueryValueExW(key, wideName.c_str(), nullptr, &storedType, nullptr, &storedSize) != ERROR_SUCCESS) return false;
    // The registry does not guarantee that a stored text is terminated; the extra zeroed character
    // covers that. If the value grows between the two queries, the second one fails.
    std::vector<BYTE> stored(storedSize + sizeof(wchar_t), 0);
    if (::RegQueryValueExW(key, wideName.c_str(), nullptr, &storedType, stored.data(), &storedSize) != ERROR_SUCCESS)
        return false;
    const uint32_t capacity = size;
    if (storedType == REG_SZ || storedType == REG_EXPAND_SZ) {
        // Up to its first zero, in UTF-8, with a terminating zero.
        const auto* text = reinterpret_cast<const wchar_t*>(stored.data());
        std::size_t length = 0;
        while (length < storedSize / sizeof(wchar_t) && text[length] != L'\0') ++length;
        const std::string value = narrow(std::wstring(text, length));
        type = kTypeString;
        // Counted in UTF-8 bytes with the zero, not as stored: "abc" needs 4 here and 8 in the
        // registry.
        size = static_cast<uint32_t>(value.size() + 1);
        if (!data || capacity < size) return false;
        std::memcpy(data, value.c_str(), size);
        return true;
    }
    if (storedType != REG_DWORD || storedSize != 4) return false;
    type = kTypeDword;
    size = 4;
    if (!data || capacity < 4) return false;
    std::memcpy(data, stored.data(), 4);
    return true;
}
