// Walks the entries of one folder, one at a time, in the order the file system lists them.
// Names beginning with "." are skipped (the hidden entries of this platform). One iterator
// belongs to one thread at a time.
#pragma once

#include <dirent.h>
#include <string>

class CFileIterator {
public:
    // Stores the folder path; no search starts yet.
    explicit CFileIterator(const std::string& folder);
    CFileIterator(const CFileIterator&) = delete;
    CFileIterator& operator=(const CFileIterator&) = delete;
    virtual ~CFileIterator();

    // Ends the search; 0, or -1 when the system refused.
    virtual int close();
    // (Re)starts and reports the first entry: fullPath = folder + "/" + name, name in UTF-8,
    // isFolder for folders and links to folders. False for a missing, unreadable or empty folder.
    virtual bool first(std::string& fullPath, std::string& name, bool& isFolder);
    // The next entry; false when none is left or no search runs.
    virtual bool next(std::string& fullPath, std::string& name, bool& isFolder);

private:
    std::string folder_;
    DIR* search_ = nullptr;
};
