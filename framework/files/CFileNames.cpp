// CFile: the parts of its path and file names.
#include <vector>

#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"
#include "framework/files/PathRules.h"

std::string CFile::getPath() {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return std::string();
    }
    return displayPathFromStored(path_);
}

std::string CFile::getFileName(bool withExtension) {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return std::string();
    }
    const std::string p = getPath();
    std::size_t last = p.find_last_of(pathSeparators());
    if (last == std::string::npos) return p;
    std::string name;
    if (last + 1 == p.size()) {
        // A path ending with a separator answers its last component with the separator.
        std::size_t previous = last == 0 ? std::string::npos : p.find_last_of(pathSeparators(), last - 1);
        name = previous == std::string::npos ? p : p.substr(previous + 1);
    } else {
        name = p.substr(last + 1);
    }
    if (withExtension) return name;
    std::string extension;
    return splitExtension(name, extension);
}

std::string CFile::getFolderPath() {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return std::string();
    }
    const std::string p = getPath();
    std::size_t last = p.find_last_of(pathSeparators());
    if (last == std::string::npos || last + 1 == p.size()) return std::string();
    if (last == 0) return p.substr(0, 1);
    return p.substr(0, last);
}

std::string CFile::getExtension() {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return std::string();
    }
    std::string extension;
    splitExtension(getPath(), extension);
    return extension;
}

std::string CFile::getCommonPath(const std::string& other) {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return std::string();
    }
    // Every separator of this system counts (on Win32 C:\A\b and C:/A share C:/A).
    std::string own = getPath();
    std::string given = other;
    for (std::string* text : {&own, &given})
        for (char& c : *text)
            if (isPathSeparator(c)) c = '/';
    std::vector<std::string> mine, theirs;
    tokenize(own, mine, "/");
    tokenize(given, theirs, "/");
    std::string common;
    std::size_t shared = 0;
    while (shared < mine.size() && shared < theirs.size() && mine[shared] == theirs[shared]) {
        if (shared > 0) common += '/';
        common += mine[shared];
        ++shared;
    }
    // Two absolute paths keep their root, so the answer stays a usable path.
    if (shared > 0 && !own.empty() && own[0] == '/' && !given.empty() && given[0] == '/') common = "/" + common;
    return common;
}

std::string CFile::makeUniqueName(const std::string& folder, const std::string& name) {
    std::string extension;
    std::string stem = splitExtension(name, extension);
    std::string suffix = extension.empty() ? std::string() : "." + extension;
    std::string candidate = name;
    for (long counter = 1;; ++counter) {
        // Any existing entry takes the name, whether or not it can be opened.
        if (!nativefile::entryExists(fsops::joinPath(folder, candidate))) {
            // Only a name known to be free ends the search; an unreadable folder has no free
            // name to find, and creating anything in it fails anyway.
            return candidate;
        }
        candidate = stem + " " + std::to_string(counter) + suffix;
    }
}

std::string CFile::makeUniqueNameIn(CFile* folder, const std::string& name) {
    return makeUniqueName(folder ? folder->getPath() : std::string(), name);
}

std::string CFile::makeLegalFileName(const std::string& name) {
    std::string result = name;
    for (char c : std::string("<>:\"/\\|?*")) replaceAll(result, std::string(1, c), "_");
    std::size_t leading = result.find_first_not_of('.');
    result.erase(0, leading == std::string::npos ? result.size() : leading);
    while (!result.empty() && result.back() == '.') result.pop_back();
    while (!result.empty() && result.back() == ' ') result.pop_back();
    return result;
}
