// POSIX tree changes: renameat2 without replacing, *at() calls relative to open folders so that
// no link is ever followed while removing, saves that replace a file as a whole.
#include "framework/files/FileSystemOps.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

namespace {

SyncCall syncCall_ = nullptr;

int syncDescriptor(int descriptor) { return syncCall_ ? syncCall_(descriptor) : ::fsync(descriptor); }

std::string folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string namePart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a save at path replaces: links followed to their end, so that the file the
// user keeps behind a link changes and the link stays. A dangling link names the file to create.
bool resolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size() - 1);
        if (length <= 0) return false;
        const std::string link(text.data(), static_cast<std::size_t>(length));
        target = link[0] == '/' ? link : joinPath(folderPart(target), link);
    }
    errno = ELOOP;
    return false;
}

std::string explain(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "You do not have permission to write there.";
    case EROFS: return "The disk is read-only.";
    case ENOSPC:
    case EDQUOT: return "The disk is full.";
    case ENOENT:
    case ENOTDIR: return "The folder does not exist.";
    case EISDIR: return "A folder of that name is in the way.";
    case ELOOP: return "The path holds a loop of links.";
    default: return std::string("The file could not be written: ") + std::strerror(error) + ".";
    }
}

bool refuse(std::string* whyNot, const std::string& reason) {
    if (whyNot) *whyNot = reason;
    return false;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Owner and group first: changing them may clear permission bits that the mode then restores.
// Set-user and set-group bits are not carried over onto a file this process wrote.
void takeOverOwnerAndMode(int fd, const struct stat& replaced) {
    struct stat own {};
    if (::fstat(fd, &own) == 0 && (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid)) {
        // Only a privileged process may give a file to another user; any user may give it to a
        // group of theirs. Where neither is allowed the file becomes the saving user's.
        if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
            const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
            (void)groupOnly;
        }
    }
    const int mode = ::fchmod(fd, replaced.st_mode & 0777);
    (void)mode;
}

}  // namespace

void setSyncCallForTests(SyncCall call) { syncCall_ = call; }

bool replaceFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* whyNot) {
    if (whyNot) whyNot->clear();
    if (path.empty() || (!data && size)) return refuse(whyNot, "Nothing to save.");
    std::string target;
    if (!resolveLinks(path, target)) return refuse(whyNot, explain(errno));
    const std::string folder = folderPart(target);
    removeStaleSaveFiles(folder);

    struct stat replaced {};
    const bool exists = ::stat(target.c_str(), &replaced) == 0;
    if (exists) {
        if (S_ISDIR(replaced.st_mode)) return refuse(whyNot, explain(EISDIR));
        if (!S_ISREG(replaced.st_mode)) return refuse(whyNot, "Something that is not a file is in the way.");
        // The rename needs only the folder's permission; a file the user may not write stays,
        // and so does one that nobody may write (which the superuser could).
        if ((replaced.st_mode & 0222) == 0) return refuse(whyNot, "The file is read-only.");
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return refuse(whyNot, errno == EACCES ? "You do not have permission to change the file." : explain(errno));
    }

    // A fresh name made exclusively: nothing that already lies beside the file is written. A new
    // file gets the permissions the user's umask gives any new file.
    static std::atomic<unsigned long> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const unsigned long unique = (static_cast<unsigned long>(::time(nullptr)) << 8) +
                                     counter.fetch_add(1, std::memory_order_relaxed);
        temporary = joinPath(folder, saveTemporaryName(namePart(target), static_cast<unsigned long>(::getpid()), unique));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) {
            // A folder that is there but takes no new entries (/proc, /sys) says ENOENT.
            struct stat place {};
            if (errno == ENOENT && ::stat(folder.c_str(), &place) == 0 && S_ISDIR(place.st_mode))
                return refuse(whyNot, "The folder takes no files.");
            return refuse(whyNot, explain(errno));
        }
    }
    if (fd < 0) return refuse(whyNot, explain(EEXIST));
    if (exists) takeOverOwnerAndMode(fd, replaced);

    bool ok = writeAll(fd, static_cast<const char*>(data), size) && syncDescriptor(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return refuse(whyNot, explain(error));
    }
    // The new entry reaches the disk with the folder: without this a power cut right after the
    // save can lose both the new file and the old one. Some file systems cannot sync a folder.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return refuse(whyNot, explain(errno));
    const bool synced = syncDescriptor(folderFd) == 0 || errno == EINVAL;
    error = errno;
    ::close(folderFd);
    if (!synced) return refuse(whyNot, std::string(kSavedNotSynced) + ": " + explain(error));
    return true;
}

void removeStaleSaveFiles(const std::string& folder) {
    const int folderFd = ::open(entryPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return;
    }
    const time_t now = ::time(nullptr);
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(listing)) {
        unsigned long process = 0;
        if (!isSaveTemporaryName(entry->d_name, process)) continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // Only the writer's own files: another user's save is theirs to finish.
        if (info.st_uid != ::geteuid()) continue;
        const bool gone = ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
        if (gone || now - info.st_mtime > kStaleSaveSeconds) stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale) ::unlinkat(folderFd, name.c_str(), 0);
    ::closedir(listing);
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
