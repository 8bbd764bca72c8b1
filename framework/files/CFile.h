// One file or folder on disk: a UTF-8 path, at most one open file and the status of the last
// operation. Library nodes derive from it and call it through these virtual operations.
//
// Paths are this system's (framework/files/PathRules.h). POSIX: "/" separators, stored exactly as
// resolved ("\" is an ordinary character of a name). Win32: texts may use "/" or "\", full
// paths are stored with "\" and the long-path prefix "\\?\", and the texts handed out lose
// the prefix. No operation takes a lock: one object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/files/PathUtils.h"  // splitExtension

class CFile {
public:
    // Results and the stored status. kStatusRenameFailed is only returned, never stored.
    enum Status : int32_t {
        kStatusOk = 0,
        kStatusNoPath = 1,
        kStatusNotSet = 2,        // new object, or after reset
        kStatusDeleteFailed = 2,  // remove or moveToRecycleBin failed
        kStatusNotOpen = 3,
        kStatusOpenFailed = 4,    // open, probe or create failed
        kStatusReadError = 6,
        kStatusWriteError = 7,
        kStatusEndOfFile = 9,
        kStatusRenameFailed = 11,
    };

    // How a path setter treats the path.
    enum CreateMode : int32_t {
        kMustExist = 0,     // probe: the file must exist
        kOpenAlways = 1,    // probe, creating an empty file when missing
        kCreateFolder = 2,  // create the folder (only the last level); an existing one is fine
    };

    enum Access : int32_t { kAccessRead = 1, kAccessWrite = 2 };

    // System folders (framework/files/SpecialFolders.h); none is created when missing.
    enum SpecialFolder : int32_t {
        kAllUsersData = 0,       // all users' application data
        kAllUsersData2 = 1,      // the same
        kAllUsersDocuments = 2,  // all users' documents
        kUserData = 3,           // the user's application data
        kUserData2 = 4,          // the same
        kUserDocuments = 5,      // the user's documents
        kTemporary = 6,          // the temporary folder, with a closing separator
        kUnsupportedFolder = 7,  // throws the text "Not supported on Windows"
    };

    // Milliseconds from 1601-01-01 to 1900-01-01: file times of a file that cannot be
    // queried come out as minus this value.
    static constexpr double kBaseInstantMs = 9435484800000.0;

    CFile();  // no path, status 2
    // Stores the path exactly as given (an enumerated or stored path); no probe. Empty: no path.
    explicit CFile(const std::string& storedPath);
    // setPath(path, createMode, kAccessWrite).
    CFile(const std::string& path, int32_t createMode);
    // The relative path resolved under the folder parentStoredPath.
    CFile(const std::string& parentStoredPath, const std::string& relativePath, int32_t createMode);
    // setPathInSpecialFolder(kind, relativePath, createMode, kAccessWrite).
    CFile(SpecialFolder kind, const std::string& relativePath, int32_t createMode);
    // The special folder's own path, unprobed.
    explicit CFile(SpecialFolder kind);
    // Copies path and status; an open file is never copied or shared.
    CFile(const CFile& other);
    CFile& operator=(const CFile& other);
    virtual ~CFile();  // closes the open file

    // --- path setting; each releases the old path first and leaves the outcome in the status ---
    virtual int32_t setPath(const std::string& path, int32_t createMode, int32_t access);
    virtual int32_t setPathIn(CFile* parent, const std::string& path, int32_t createMode, int32_t access);
    virtual int32_t setPathInSpecialFolder(int32_t kind, const std::string& path, int32_t createMode,
                                           int32_t access);
    // parent's path + separator + text when parent is a folder, else the text in stored form;
    // touches nothing on disk.
    virtual std::string makeWidePath(CFile* parent, const std::string& text);
    // The core setter; returns the status (0, or 4 when the probe or creation failed).
    virtual int32_t resolvePath(CFile* parent, const std::string& path, int32_t createMode, int32_t access);

    // --- copy, move, rename, delete ---
    // Copies a file into folder under newName (empty: own name); fails when the target exists.
    virtual std::unique_ptr<CFile> copyTo(const std::string& folder, const std::string& newName);
    // Moves into folder under newName (empty: own name), never replacing an existing target.
    // On success this object takes the new path and true comes back; else nothing changes.
    virtual bool moveTo(const std::string& folder, const std::string& newName);
    // Renames in place: 0 on success, kStatusRenameFailed when refused (path unchanged).
    virtual int32_t rename(const std::string& newName, bool keepExtension, bool makeUnique);
    virtual bool isSamePath(const CFile* other);
    // Moves the file or folder to the trash or recycle bin (never deletes it). Success: 0 and the
    // path is forgotten. Failure: status and result kStatusDeleteFailed, the path is kept.
    virtual int32_t moveToRecycleBin();
    // Closes; deletes the file or the (empty) folder: status 0, or 2 when refused; forgets the path.
    virtual int32_t remove();
    // Folder: deletes its visible contents, then the folder; 0 (outcome in the status).
    // Not a folder: 1. Links (Win32: reparse points) are removed, never followed.
    virtual int32_t removeRecursively();

    // --- queries ---
    // The stored path, or null without one; valid until the path changes.
    virtual const char* getWidePath() const;
    virtual bool existsOnDisk();
    // True for a folder and also for a path that does not exist.
    virtual bool isFolder();
    // 0 without a path, for folders and when the size cannot be read.
    virtual uint64_t getSize();
    virtual bool isEOF();
    virtual std::string getFileName(bool withExtension);
    virtual std::string getPath();
    virtual std::string getFolderPath();
    virtual std::string getExtension();
    // The leading components shared with other, joined with "/" (leading "/" kept when both are absolute).
    // Either separator of this system splits components.
    virtual std::string getCommonPath(const std::string& other);
    // Milliseconds since 1900-01-01 UTC; -kBaseInstantMs each for folders and missing paths.
    virtual void getTimes(double& creation, double& modification, double& access);
    virtual double getCreationTime();
    virtual double getModificationTime();
    virtual double getAccessTime();
    virtual std::string getCreationDate();
    virtual std::string getModificationDate();
    virtual std::string getAccessDate();
    // The UTC date of ms (since 1900) in the user's short date format.
    static std::string formatDate(double ms);

    // --- reading and writing ---
    // Opens a regular file: access 1 read-only, else write (created when missing). Returns the
    // status: 1 without a path and 4 for folders or missing paths (both without storing it).
    virtual int32_t open(int32_t access);
    virtual int32_t close();
    // Empties the open file: 0, 1 without a path, 3 when not open, 7 when refused (not stored).
    virtual int32_t truncate();
    // Bytes read; at the end of the file 0 with status 0.
    virtual uint32_t read(void* buffer, uint32_t count);
    // The whole file (open it before, close it after) in a new buffer of getSize() bytes;
    // null when empty or unreadable.
    virtual std::unique_ptr<uint8_t[]> readAll(uint64_t& size);
    virtual uint32_t write(const void* buffer, uint32_t count);
    // origin 0 start, 2 end, else current; returns the low 32 bits of the new position.
    virtual uint32_t seek(int32_t origin, int32_t offset);
    virtual int64_t tell();

    // Shows the item in the file manager (framework/files/ShellLaunch.h).
    virtual void reveal();

    // --- names ---
    // A name not yet taken in folder: name, else stem + " 1" + ext, " 2", ...
    static std::string makeUniqueName(const std::string& folder, const std::string& name);
    static std::string makeUniqueNameIn(CFile* folder, const std::string& name);
    // Each of < > : " / \ | ? * becomes "_"; leading dots, trailing dots, then trailing blanks go.
    static std::string makeLegalFileName(const std::string& name);

    virtual int32_t getStatus() const { return status_; }
    // Closes the open file and forgets the path; status 2.
    virtual int32_t reset();

    // The special folder's path (temporary folder with a closing separator); empty when unknown
    // or for kinds above 7. Kind 7 throws the text "Not supported on Windows".
    static std::string getSpecialFolderPath(int32_t kind);
    // Deletes everything visible inside folder, depth first, never following links; names
    // beginning with "." (Win32: also hidden and system entries) stay. Always 0.
    static int32_t removeContents(const std::string& folder);

    bool hasPath() const { return hasPath_; }

protected:
    void setStoredPath(const std::string& path) {
        path_ = path;
        hasPath_ = true;
    }
    void releasePath() {
        path_.clear();
        hasPath_ = false;
    }
    void closeHandle();

private:
    bool checkOpen();

    std::string path_;
    bool hasPath_ = false;
    intptr_t handle_ = -1;  // nativefile::Handle
    int32_t status_ = kStatusNotSet;
};
