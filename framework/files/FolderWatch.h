// Tells when the contents of folders change: files or folders made, removed, renamed or
// written inside them. POSIX (posix/FolderWatch.cpp): inotify, one watch per listed folder, and
// folders made inside one are watched from then on. Win32 (win32/FolderWatch.cpp):
// ReadDirectoryChangesW on each listed folder that is not below another listed one, with the
// folders below it. Nothing blocks: the owner asks at its own pace.
#pragma once

#include <memory>
#include <string>
#include <vector>

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Owner's thread: watches these folders (UTF-8 paths as a file object stores them) instead
    // of the ones before. Folders that cannot be watched are left out.
    void setFolders(const std::vector<std::string>& folders);
    // Owner's thread, without waiting: the watched folders whose contents changed since the
    // last call, each once (empty when nothing changed).
    std::vector<std::string> takeChanged();

private:
    struct System;
    std::unique_ptr<System> system_;
};
