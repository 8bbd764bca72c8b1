// POSIX tree changes: renameat2 without replacing, *at() calls relative to open folders so that
// no link is ever followed while removing.
#include "framework/files/FileSystemOps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fsops {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool copyRegularFile(const std::string& source, const std::string& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, info.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t m = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) {
                ok = false;
                break;
            }
            done += m;
        }
        if (!ok) break;
    }
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) ::unlink(target.c_str());
    return ok;
}

bool moveNoReplace(const std::string& source, const std::string& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // File systems without the no-replace flag: a hard link never replaces; folders
        // fall back to a check right before the rename.
        struct stat info {};
        if (::lstat(source.c_str(), &info) != 0) return false;
        if (!S_ISDIR(info.st_mode)) {
            if (::link(source.c_str(), target.c_str()) != 0) {
                if (errno != EXDEV && errno != EPERM) return false;
                error = EXDEV;
            } else {
                ::unlink(source.c_str());
                return true;
            }
        } else {
            struct stat existing {};
            if (::lstat(target.c_str(), &existing) == 0) return false;
            return ::rename(source.c_str(), target.c_str()) == 0;
        }
    }
    if (error != EXDEV) return false;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (!copyRegularFile(source, target)) return false;
    if (::unlink(source.c_str()) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

namespace {

// A closing "/" makes the system resolve a link in the last component ("link/" is the folder
// it points to), so the entry itself is named without it.
std::string entryPath(const std::string& path) {
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    return entry;
}

// Empties the folder that the descriptor refers to (taking ownership of the descriptor).
void removeTreeAt(int folderDescriptor) {
    DIR* folder = ::fdopendir(folderDescriptor);
    if (!folder) {
        ::close(folderDescriptor);
        return;
    }
    struct Entry {
        std::string name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    const int fd = ::dirfd(folder);
    while (dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({entry->d_name, S_ISDIR(info.st_mode)});
    }
    for (const Entry& entry : entries) {
        if (entry.isFolder) {
            int child = ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) removeTreeAt(child);
        }
    }
    for (const Entry& entry : entries) ::unlinkat(fd, entry.name.c_str(), entry.isFolder ? AT_REMOVEDIR : 0);
    ::closedir(folder);
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const void* data, std::size_t size) {
    if (path.empty() || (!data && size)) return false;
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    // A fresh name made exclusively: nothing that already lies beside the file is written.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0644) == 0;
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(name.data());
    return ok;
}

bool removeEntry(const std::string& path) {
    // lstat: a link to a folder is a link, removed itself.
    const std::string entry = entryPath(path);
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) ? ::rmdir(entry.c_str()) == 0 : ::unlink(entry.c_str()) == 0;
}

void removeContents(const std::string& folder) {
    int fd = ::open(entryPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) removeTreeAt(fd);
}

bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool makePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(path);
}

}  // namespace fsops
