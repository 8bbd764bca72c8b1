/*
 * Lists the entries of one folder through a directory stream kept in search_. first() closes any
 * earlier stream, opens the folder afresh and passes to next(), which yields one entry per call
 * and returns false at the end, or when no stream is open.
 */
#include "framework/files/CFileIterator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "framework/files/FileSystemOps.h"

CFileIterator::CFileIterator(const std::string& folder) : folder_(folder) {}

CFileIterator::~CFileIterator() { close(); }

int CFileIterator::close() {
    if (!search_) return 0;
    int result = ::closedir(static_cast<DIR*>(search_));
    search_ = nullptr;
    return result;
}

bool CFileIterator::first(std::string& fullPath, std::string& name, bool& isFolder) {
    close();
    search_ = ::opendir(folder_.c_str());
    if (!search_) return false;
    return next(fullPath, name, isFolder);
}

bool CFileIterator::next(std::string& fullPath, std::string& name, bool& isFolder) {
    if (!search_) return false;
    DIR* search = static_cast<DIR*>(search_);
    while (dirent* entry = ::readdir(search)) {
        if (entry->d_name[0] == '.') continue;
        bool folder = entry->d_type == DT_DIR;
        // Some file systems report no type, and a link's own type says nothing of its target.
        // fstatat with flags 0 follows links, so a link to a folder counts as a folder and a
        // dangling one does not.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            folder = ::fstatat(::dirfd(search), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        name = entry->d_name;
        fullPath = fsops::joinPath(folder_, name);
        isFolder = folder;
        return true;
    }
    return false;
}
