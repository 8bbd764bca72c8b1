// Folder listing through FindFirstFileW / FindNextFileW with the pattern folder\*.*.
#include "framework/files/CFileIterator.h"

#include <windows.h>

#include "framework/files/FileSystemOps.h"
#include "framework/win32/WideText.h"

namespace {

bool isHidden(const WIN32_FIND_DATAW& entry) {
    // The leading dot also drops the "." and ".." entries that Windows lists.
    return entry.cFileName[0] == L'.' || (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

}  // namespace

CFileIterator::CFileIterator(const std::string& folder) : folder_(folder) {}

CFileIterator::~CFileIterator() { close(); }

int CFileIterator::close() {
    if (!search_) return 0;
    const BOOL closed = ::FindClose(static_cast<HANDLE>(search_));
    // Clearing the handle makes a second close harmless: it finds nothing open and answers 0.
    search_ = nullptr;
    return closed ? 0 : -1;
}

bool CFileIterator::first(std::string& fullPath, std::string& name, bool& isFolder) {
    // Ends an earlier listing, so first() can be called again to start over without leaking its
    // handle.
    close();
    std::string pattern = folder_;
    if (pattern.empty() || (pattern.back() != '/' && pattern.back() != '\\')) pattern += '\\';
    // Windows matches *.* with every name, even one without a dot.
    pattern += "*.*";
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(systemPath(pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    // Stored before the loop, so that close() still frees the handle when only hidden entries turn
    // up and this returns false.
    search_ = search;
    while (isHidden(entry)) {
        if (!::FindNextFileW(search, &entry)) return false;
    }
    name = narrow(entry.cFileName);
    fullPath = fsops::joinPath(folder_, name);
    isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool CFileIterator::next(std::string& fullPath, std::string& name, bool& isFolder) {
    if (!search_) return false;
    WIN32_FIND_DATAW entry;
    // The entry from the previous call was already reported, so the search advances before
    // testing. At the end the outputs stay untouched and the handle stays open until close(),
    // first() or the destructor.
    do {
        if (!::FindNextFileW(static_cast<HANDLE>(search_), &entry)) return false;
    } while (isHidden(entry));
    name = narrow(entry.cFileName);
    fullPath = fsops::joinPath(folder_, name);
    isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}
