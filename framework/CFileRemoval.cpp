// CFile: deleting, emptying folders and moving to the trash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/CFile.h"
#include "framework/FileSystemOps.h"
#include "framework/Trash.h"

namespace {

// A trailing "/" makes the system resolve a link in the last component ("link/" is the folder
// it points to), so the item itself is named without it.
std::string itemPath(const std::string& path) {
    std::string item = path;
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    return item;
}

}  // namespace

int32_t CFile::remove() {
    closeDescriptor();
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return status_;
    }
    // lstat: a link to a folder is a link, removed itself.
    const std::string item = itemPath(path_);
    struct stat info {};
    bool removed = false;
    if (::lstat(item.c_str(), &info) == 0)
        removed = S_ISDIR(info.st_mode) ? ::rmdir(item.c_str()) == 0 : ::unlink(item.c_str()) == 0;
    status_ = removed ? kStatusOk : kStatusDeleteFailed;
    releasePath();
    return status_;
}

int32_t CFile::removeRecursively() {
    if (!isFolder()) return 1;
    struct stat info {};
    if (::lstat(itemPath(path_).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) removeContents(path_);
    remove();
    return 0;
}

int32_t CFile::removeContents(const std::string& folder) {
    int fd = ::open(itemPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) fsops::removeTreeAt(fd);
    return 0;
}

int32_t CFile::moveToRecycleBin() {
    closeDescriptor();
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return status_;
    }
    if (!moveToTrash(path_)) {
        status_ = kStatusDeleteFailed;
        return status_;
    }
    releasePath();
    status_ = kStatusOk;
    return status_;
}
