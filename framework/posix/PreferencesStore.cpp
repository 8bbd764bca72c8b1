// Preferences kept in a file per key (framework/system/PreferencesFile.h gives the file's text).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/TextUtils.h"
#include "framework/files/FileSystemOps.h"
#include "framework/posix/XdgFolders.h"
#include "framework/system/Preferences.h"
#include "framework/system/PreferencesFile.h"

namespace {

// The errors that let Preferences::open turn from the machine-wide file to the user's.
bool isAccessDenied(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Creates the missing folders of path; 0 or the failing error number.
int makeFoldersOrError(const std::string& path) {
    struct stat info {};
    // An existing entry ends the recursion; anything but a folder in the way gives ENOTDIR.
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    std::size_t slash = path.rfind('/');
    // For "/a/b" the parent "/a" is made first; its own slash is at 0, so the recursion stops
    // before the root.
    if (slash != std::string::npos && slash > 0) {
        int error = makeFoldersOrError(path.substr(0, slash));
        if (error != 0) return error;
    }
    // Another process may create the folder between stat and mkdir, so EEXIST counts as success.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return errno;
}

// 0 when the key's file can be created or written, else the error number.
int checkWritable(const std::string& file) {
    // The check has a side effect: missing folders are created here, though the file itself is
    // not.
    std::string folder = file.substr(0, file.rfind('/'));
    int error = makeFoldersOrError(folder);
    if (error != 0) return error;
    // updateFile replaces the file by a rename, so the folder must be writable even when the file
    // already exists.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        // EISDIR stands for anything that is not a regular file. isAccessDenied does not accept
        // it, so it leads to no fallback.
        if (!S_ISREG(info.st_mode)) return EISDIR;
        if (::access(file.c_str(), W_OK) != 0) return errno;
    }
    return 0;
}

// An absent file is a success with empty content; any other failure is false, so that callers can
// tell "no values" from "could not read".
bool readFile(const std::string& path, std::string& content) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // a key without values
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Puts entry in place of the first value of that name (dropping the others), or appends it;
// without entry the values of that name are deleted. False when nothing changed or the write failed.
bool updateFile(const std::string& path, const std::string& name, const PreferenceEntry* entry) {
    std::string content;
    // Going on after a failed read would replace the whole file with this one entry.
    if (!readFile(path, content)) return false;
    std::vector<PreferenceEntry> entries = parsePreferences(content);
    std::vector<PreferenceEntry> updated;
    bool found = false;
    for (PreferenceEntry& existing : entries) {
        if (existing.kind != PreferenceEntry::kUnreadable && compareNoCase(existing.name, name) == 0) {
            // Only the first match is replaced, in its place: with the names A, b, C, B an entry
            // for "B" gives A, B, C. Unreadable entries are carried over whatever their name.
            if (!found && entry) updated.push_back(*entry);
            found = true;
        } else {
            updated.push_back(std::move(existing));
        }
    }
    if (!entry && !found) return false;
    if (entry && !found) updated.push_back(*entry);
    // Temporary file beside the target, then rename: the file is always whole.
    const std::string text = serializePreferences(updated);
    return fsops::replaceFileAtomically(path, text.data(), text.size());
}

}  // namespace

// Turns a key into a file path below the configuration root: "Software\Studio\Tool" becomes the
// root plus "/Studio/Tool". An empty result means the key has no file, and callers must test for
// it.
std::string Preferences::filePathForKey(const std::string& keyPath, bool machineWide) {
    std::vector<std::string> parts;
    tokenize(keyPath, parts, "\\/");
    // The registry's conventional top level has no counterpart here.
    if (!parts.empty() && compareNoCase(parts[0], "SOFTWARE") == 0) parts.erase(parts.begin());
    // Without a part left, the path would be the configuration root itself.
    if (parts.empty()) return std::string();
    std::string root = machineWide ? systemConfigFolder() : userConfigFolder();
    if (root.empty()) return std::string();
    std::string path = root;
    for (const std::string& part : parts) {
        // ".." would lead out of the root, and a zero byte would cut the path short where it is
        // passed on as a C string.
        if (part == "." || part == ".." || part.find('\0') != std::string::npos) return std::string();
        path += "/" + part;
    }
    return path;
}

// Only looks: unlike open, it creates no folders.
bool Preferences::keyExists(const std::string& keyPath, bool machineWide) {
    const std::string file = filePathForKey(keyPath, machineWide);
    struct stat info {};
    return !file.empty() && ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An empty filePath_ is the mark of a key that is not open, and reads and writes then return
// false. keyPath_ is set even when opening fails, since deleteKey works from it.
void Preferences::open(const std::string& keyPath, bool machineWide) {
    keyPath_ = keyPath;
    machineWide_ = machineWide;
    filePath_.clear();
    std::string file = filePathForKey(keyPath, machineWide);
    if (file.empty()) return;
    int error = checkWritable(file);
    // Only a refusal of access turns to the user's file; other errors leave the key closed.
    if (error != 0 && machineWide && isAccessDenied(error)) {
        file = filePathForKey(keyPath, false);
        if (file.empty()) return;
        error = checkWritable(file);
    }
    if (error == 0) filePath_ = file;
}

bool Preferences::close() {
    if (filePath_.empty()) return false;
    filePath_.clear();
    return true;
}

// Needs no open file: close clears filePath_ but leaves keyPath_, so a closed key can still be
// deleted. Returns 0 or the error number, also 0 when no key was ever named.
int Preferences::deleteKey() {
    if (keyPath_.empty()) return 0;
    std::string file = filePathForKey(keyPath_, machineWide_);
    if (file.empty()) return ENOENT;
    return ::unlink(file.c_str()) == 0 ? 0 : errno;
}

bool Preferences::writeFloat(const std::string& name, float value) {
    if (filePath_.empty() || name.empty()) return false;
    PreferenceEntry entry;
    entry.kind = PreferenceEntry::kFloat;
    entry.name = name;
    // The bits are copied without conversion: 1.0f is kept as 0x3F800000.
    std::memcpy(&entry.bits, &value, sizeof value);
    return updateFile(filePath_, name, &entry);
}

// Null data deletes the value, which is true only if the name was there and the file could be
// written.
bool Preferences::setValue(const std::string& name, uint32_t type, const void* data, uint32_t size) {
    if (filePath_.empty() || name.empty()) return false;
    if (!data) return updateFile(filePath_, name, nullptr);
    PreferenceEntry entry;
    entry.name = name;
    if (type == kTypeDword) {
        if (size != 4) return false;
        entry.kind = PreferenceEntry::kInt;
        std::memcpy(&entry.bits, data, 4);
    } else if (type == kTypeString) {
        entry.kind = PreferenceEntry::kString;
        const char* text = static_cast<const char*>(data);
        // Stops at the first zero or at size, so "abc" is stored the same with size 3 or, counting
        // its terminator, with size 4.
        entry.text.assign(text, ::strnlen(text, size));
    } else {
        return false;
    }
    return updateFile(filePath_, name, &entry);
}

// size goes in as the capacity of data and comes out as the size needed. For a value that exists,
// type and size are set even when the result is false for null or too small data, so a caller can
// ask first and then allocate: "abc" needs 4 bytes with its terminator.
bool Preferences::queryValue(const std::string& name, uint32_t& type, void* data, uint32_t& size) {
    if (filePath_.empty()) return false;
    std::string content;
    if (!readFile(filePath_, content)) return false;
    std::vector<PreferenceEntry> entries = parsePreferences(content);
    const PreferenceEntry* entry = findPreference(entries, name);
    if (!entry) return false;
    const uint32_t capacity = size;
    if (entry->kind == PreferenceEntry::kString) {
        type = kTypeString;
        size = static_cast<uint32_t>(entry->text.size() + 1);
        if (!data || capacity < size) return false;
        std::memcpy(data, entry->text.c_str(), size);
        return true;
    }
    // Any kind but a string is reported as kTypeDword, so a float comes back as its raw bits.
    type = kTypeDword;
    size = 4;
    if (!data || capacity < 4) return false;
    std::memcpy(data, &entry->bits, 4);
    return true;
}
