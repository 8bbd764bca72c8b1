// Walks the entries of one folder, one at a time, in the order the file system lists them.
// Hidden entries are skipped: names beginning with "." (and, on Win32, entries with the hidden
// or system attribute). One iterator belongs to one thread at a time.
#pragma once

#include <string>

class CFileIterator {
public:
    // Stores the folder path as given; no search starts yet.
    explicit CFileIterator(const std::string& folder);
    CFileIterator(const CFileIterator&) = delete;
    CFileIterator& operator=(const CFileIterator&) = delete;
    virtual ~CFileIterator();

    // Ends the search; 0, or -1 when the system refused.
    virtual int close();
    // (Re)starts and reports the first entry: fullPath = folder + separator + name (the folder
    // text kept as given), name in UTF-8, isFolder for folders and links to folders (Win32: the
    // directory attribute). False for a missing, unreadable or empty folder.
    virtual bool first(std::string& fullPath, std::string& name, bool& isFolder);
    // The next entry; false when none is left or no search runs.
    virtual bool next(std::string& fullPath, std::string& name, bool& isFolder);

private:
    std::string folder_;
    void* search_ = nullptr;  // the running search: a DIR (POSIX) or a find handle (Win32)
};
