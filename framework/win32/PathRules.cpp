// Win32 paths: "\" separates components and "/" is taken as one on the way in. Full paths are
// stored with the long-path prefix, so that no length limit applies to the system calls.
#include "framework/files/PathRules.h"

#include "framework/files/PathUtils.h"

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

char pathSeparator() { return '\\'; }

const char* pathSeparators() { return "\\/"; }

std::string withNativeSeparators(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

std::string storedPathFromText(const std::string& text) { return addLongPathPrefix(text); }

std::string displayPathFromStored(const std::string& stored) { return removeLongPathPrefix(stored); }

std::string displayPathFromText(const std::string& text) { return removeLongPathPrefix(addLongPathPrefix(text)); }

std::string settingsPathFromDisplay(const std::string& path) {
    std::string result = removeLongPathPrefix(path);
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

// C:\x, C:x and \\?\C:\x count; \\server\share, /x and x do not.
bool isAbsolutePath(const std::string& path) {
    if (path.size() < 2) return false;
    if (path.size() >= 6 && path.find("\\\\?\\") != std::string::npos) return path[5] == ':';
    return path[1] == ':';
}
