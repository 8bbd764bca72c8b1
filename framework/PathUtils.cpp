/*
 * Cuts path texts by searching from the end, without touching the file system. splitExtension
 * confines itself to the last component, and replaceExtension builds on it.
 */
#include "framework/PathUtils.h"

std::string textBeforeLastOf(const std::string& text, const std::string& characters) {
    std::size_t at = text.find_last_of(characters);
    // The first-position case keeps "/a" whole for the set "/" instead of returning an empty text.
    if (at == std::string::npos || at == 0) return text;
    return text.substr(0, at);
}

std::string textAfterLastOf(const std::string& text, const std::string& characters) {
    std::size_t at = text.find_last_of(characters);
    if (at == std::string::npos) return text;
    return text.substr(at + 1);
}

std::string splitExtension(const std::string& path, std::string& extension) {
    extension.clear();
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 == path.size()) return path;
    // A dot in a folder name does not count: in "a.d/file" it sits at 1 and the component starts
    // at 4.
    std::size_t slash = path.rfind('/');
    std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot names a hidden file; it starts no extension.
    if (dot <= componentStart) return path;
    extension = path.substr(dot + 1);
    return path.substr(0, dot);
}

std::string baseNameWithoutExtension(const std::string& path) {
    return textAfterLastOf(textBeforeLastOf(path, "."), "/");
}

void replaceExtension(std::string& path, const std::string& extension) {
    std::string ignored;
    // A path without an extension gains one: "a" with "wav" becomes "a.wav".
    path = splitExtension(path, ignored) + "." + extension;
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }
