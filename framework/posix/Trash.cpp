// The freedesktop.org trash: nothing is deleted; a record in info/ says where each item came from.
#include "framework/files/Trash.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/files/FileSystemOps.h"
#include "framework/files/PathUtils.h"
#include "framework/files/SpecialFolders.h"

namespace {

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". A trailing slash must be removed
// beforehand.
std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates every missing level with owner-only access.
bool makeFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // The size check ends the recursion at "/" and ".", which are their own parents.
    if (path.size() > 1 && !makeFolders(parentOf(path))) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// A trash folder we may use: a real folder of ours (not a link), with files/ and info/.
bool prepareTrash(const std::string& trash) {
    struct stat info {};
    if (::lstat(trash.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    for (const char* sub : {"/files", "/info"}) {
        std::string folder = trash + sub;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat subInfo {};
        // mkdir also reports EEXIST for a file or a link of that name, so the kind is checked
        // separately.
        if (::lstat(folder.c_str(), &subInfo) != 0 || !S_ISDIR(subInfo.st_mode)) return false;
    }
    return true;
}

// Works byte by byte: a space becomes %20 and a two-byte UTF-8 letter becomes two escapes. "%" is
// escaped as well (%25), so the text can be decoded without doubt. The unsigned type keeps c >> 4
// within 0 to 15.
std::string escapePath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The top folder of the mount that holds folder (whose device is device).
std::string mountTop(std::string folder, dev_t device) {
    // Climbs while the parent is on the same device: with a mount at /mnt/disk, /mnt/disk/a/b
    // gives /mnt/disk. folder must be absolute, because "." is its own parent and the loop would
    // not end there.
    while (folder != "/") {
        std::string up = parentOf(folder);
        struct stat info {};
        if (::stat(up.c_str(), &info) != 0 || info.st_dev != device) break;
        folder = up;
    }
    return folder;
}

}  // namespace

// Finds a trash folder on the item's own file system, reserves a free name by creating the record
// in info/, then renames the item into files/. The order matters: an item never arrives without
// its record, and a failed move takes the record back. On false the item is still where it was,
// and trashedPath is set only on success.
bool moveToTrash(const std::string& givenPath, std::string* trashedPath) {
    if (givenPath.empty()) return false;
    std::string path = givenPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        path = fsops::joinPath(cwd, path);
    }
    std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    // The root leaves an empty name, and "." or ".." name a folder only by way of another.
    if (name.empty() || name == "." || name == "..") return false;

    struct stat item {};
    if (::lstat(path.c_str(), &item) != 0) return false;
    // The folder is resolved, the item itself is not: a link goes to the trash as a link.
    char* resolved = ::realpath(parentOf(path).c_str(), nullptr);
    if (!resolved) return false;
    std::string folder = resolved;
    std::free(resolved);
    std::string absolute = fsops::joinPath(folder, name);
    struct stat folderInfo {};
    // An item on another device than its folder is a mount point, which a rename cannot move.
    if (::stat(folder.c_str(), &folderInfo) != 0 || folderInfo.st_dev != item.st_dev) return false;

    std::string trash;
    std::string recordedPath = absolute;
    std::string dataHome = userDataFolder();
    std::string homeTrash = dataHome.empty() ? std::string() : dataHome + "/Trash";
    struct stat trashInfo {};
    // A rename works only within one file system, so the home trash serves only items on its own
    // device.
    if (!homeTrash.empty() && makeFolders(homeTrash) && ::stat(homeTrash.c_str(), &trashInfo) == 0 &&
        trashInfo.st_dev == item.st_dev) {
        trash = homeTrash;
    } else {
        // Elsewhere the trash lies at the top of the item's mount, such as /mnt/disk/.Trash-1000
        // for user id 1000.
        std::string top = mountTop(folder, item.st_dev);
        trash = fsops::joinPath(top, ".Trash-" + std::to_string(::getuid()));
        if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (!prepareTrash(trash)) return false;
    // Never trash the trash or anything inside it.
    if (absolute == trash || absolute.compare(0, trash.size() + 1, trash + "/") == 0) return false;

    std::string extension;
    std::string stem = splitExtension(name, extension);
    for (int attempt = 1; attempt < 100000; ++attempt) {
        // With stem "a" and extension "txt", the attempts after "a.txt" are "a.2.txt", "a.3.txt"
        // and so on.
        std::string candidate =
            attempt == 1 ? name : stem + "." + std::to_string(attempt) + (extension.empty() ? "" : "." + extension);
        std::string info = trash + "/info/" + candidate + ".trashinfo";
        std::string target = trash + "/files/" + candidate;
        // O_EXCL makes creating the record an atomic claim: two processes cannot take the same
        // name.
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat existing {};
        // files/ may hold an item without a record. Its name is taken all the same, so the new
        // record is withdrawn and the next name tried.
        if (::lstat(target.c_str(), &existing) == 0) {
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        char date[32];
        time_t now = ::time(nullptr);
        struct tm local {};
        ::localtime_r(&now, &local);
        ::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        std::string record = "[Trash Info]\nPath=" + escapePath(recordedPath) + "\nDeletionDate=" + date + "\n";
        bool written = writeAll(fd, record);
        // A write error may show only at close, so the record counts as written only after that.
        if (::close(fd) != 0) written = false;
        // RENAME_NOREPLACE makes the move fail, not overwrite, if the target has appeared since
        // the lstat above.
        if (!written || ::renameat2(AT_FDCWD, absolute.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            ::unlink(info.c_str());
            return false;
        }
        if (trashedPath) *trashedPath = target;
        return true;
    }
    return false;
}
