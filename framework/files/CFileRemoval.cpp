// CFile: deleting, emptying folders and moving to the trash.
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/Trash.h"

// The path is released even when the deletion fails, unlike moveToRecycleBin, which returns before
// releasePath on failure.
int32_t CFile::remove() {
    closeHandle();
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return status_;
    }
    status_ = fsops::removeEntry(path_) ? kStatusOk : kStatusDeleteFailed;
    releasePath();
    return status_;
}

// Returns 1 for a non-folder, touching nothing, and otherwise 0 whatever happens: hidden entries
// survive removeContents, so remove can fail on a folder still holding them, which shows only in
// status_.
int32_t CFile::removeRecursively() {
    if (!isFolder()) return 1;
    removeContents(path_);
    remove();
    return 0;
}

int32_t CFile::removeContents(const std::string& folder) {
    fsops::removeContents(folder);
    return 0;
}

int32_t CFile::moveToRecycleBin() {
    closeHandle();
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
