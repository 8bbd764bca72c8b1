/*
 * Cuts path texts into parts and converts between plain Win32 paths and the long-path form,
 * working on the characters alone without asking the file system. addLongPathPrefix also resolves
 * "." and "..", because Windows takes a prefixed path literally; removeLongPathPrefix turns the
 * prefixed form back into a plain one.
 */
#include "framework/files/PathUtils.h"

#include <vector>

namespace {

const char kLongPrefix[] = "\\\\?\\";         // \\?\ .
const char kLongUncPrefix[] = "\\\\?\\UNC\\";  // \\?\UNC\ .

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// A match at position 0 counts as none, so "/a" cut at "/" stays "/a" instead of becoming empty.
std::string textBeforeLastOf(const std::string& text, const std::string& characters) {
    std::size_t at = text.find_last_of(characters);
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
    // A closing dot starts no extension: "name." comes back whole.
    if (dot == std::string::npos || dot + 1 == path.size()) return path;
    std::size_t separator = path.find_last_of(pathSeparators());
    // Only a dot inside the last component counts: in "a.b/c" the dot is at 1 and the component
    // starts at 4, so there is no extension.
    std::size_t componentStart = separator == std::string::npos ? 0 : separator + 1;
    // A leading dot names a hidden file; it starts no extension.
    if (dot <= componentStart) return path;
    extension = path.substr(dot + 1);
    return path.substr(0, dot);
}

std::string baseNameWithoutExtension(const std::string& path) {
    return textAfterLastOf(textBeforeLastOf(path, "."), pathSeparators());
}

void replaceExtension(std::string& path, const std::string& extension) {
    std::string ignored;
    path = splitExtension(path, ignored) + "." + extension;
}

// The character after the folder text must be a separator, so "/ab" is not below "/a". The folder
// is expected without a closing separator.
bool isPathBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           isPathSeparator(path[folder.size()]);
}

// "C:/a/../b/" becomes "\\?\C:\b\": the root takes "C:", "a" is pushed and popped again, "b"
// stays, and the closing separator is put back.
std::string addLongPathPrefix(const std::string& path) {
    std::string text = path;
    for (char& c : text)
        if (c == '/') c = '\\';
    if (text.find(kLongPrefix) != std::string::npos) return text;
    std::string root;
    std::size_t rest = 0;
    if (text.size() >= 3 && isDriveLetter(text[0]) && text[1] == ':' && text[2] == '\\') {
        root = kLongPrefix + text.substr(0, 2);
        rest = 3;
    } else if (text.size() > 2 && text[0] == '\\' && text[1] == '\\' && text[2] != '.' && text[2] != '?') {
        // Server and share both belong to the root, so ".." can never climb above them:
        // "\\srv\share\x" gets the root "\\?\UNC\srv\share" and the one component "x".
        const std::size_t serverEnd = text.find('\\', 2);
        if (serverEnd == std::string::npos || serverEnd == 2) return text;
        std::size_t shareEnd = text.find('\\', serverEnd + 1);
        if (shareEnd == std::string::npos) shareEnd = text.size();
        if (shareEnd == serverEnd + 1) return text;
        root = kLongUncPrefix + text.substr(2, shareEnd - 2);
        rest = shareEnd;
    } else {
        // Relative texts, "\x" and "C:x" are resolved by the system against its current folder.
        return text;
    }
    std::vector<std::string> components;
    std::size_t start = rest;
    while (start <= text.size()) {
        std::size_t end = text.find('\\', start);
        if (end == std::string::npos) end = text.size();
        std::string component = text.substr(start, end - start);
        if (component == "..") {
            // At the root ".." has nothing to pop and is dropped.
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result = root;
    for (const std::string& component : components) result += "\\" + component;
    // A drive's root and a folder named with a closing separator keep it.
    if ((components.empty() && rest == 3) || (!components.empty() && text.back() == '\\')) result += "\\";
    return result;
}

std::string removeLongPathPrefix(const std::string& path) {
    std::string text = path;
    // The UNC prefix must go first, since it begins with the plain one; the other order would
    // leave "UNC\srv" instead of "\\srv".
    std::size_t at;
    while ((at = text.find(kLongUncPrefix)) != std::string::npos) text.replace(at, sizeof kLongUncPrefix - 1, "\\\\");
    while ((at = text.find(kLongPrefix)) != std::string::npos) text.erase(at, sizeof kLongPrefix - 1);
    return text;
}

// Existing plain prefixes are erased first so that none is doubled. A text starting with a
// separator is put on drive C: "/a" becomes "\\?\C:\a".
void toLongPath(std::string& path) {
    std::size_t at;
    while ((at = path.find(kLongPrefix)) != std::string::npos) path.erase(at, sizeof kLongPrefix - 1);
    for (char& c : path)
        if (c == '/') c = '\\';
    if (!path.empty() && path[0] == '\\') path.insert(0, "C:");
    path.insert(0, kLongPrefix);
}
