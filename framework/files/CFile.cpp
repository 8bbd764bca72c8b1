/*
 * Ties one path, at most one native handle and the last status together, and leaves the disk work
 * to the nativefile and fsops helpers. Path setters lead to resolvePath, which probes or creates
 * the target and stores the path only when that succeeds. Reading, writing and positioning go
 * through checkOpen, so they need a stored path and an earlier successful open. Moving and
 * renaming change the stored path only after the disk has followed.
 */
#include "framework/files/CFile.h"

#include <new>

#include "framework/core/TextUtils.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"
#include "framework/files/PathRules.h"
#include "framework/files/ShellLaunch.h"
#include "framework/files/SpecialFolders.h"
CFile::CFile() = default;

CFile::CFile(const std::string& storedPath) {
    if (!storedPath.empty()) setStoredPath(storedPath);
}

// Virtual calls made during construction reach CFile's own versions, not the overrides of a
// derived class.
CFile::CFile(const std::string& path, int32_t createMode) { setPath(path, createMode, kAccessWrite); }

CFile::CFile(const std::string& parentStoredPath, const std::string& relativePath, int32_t createMode) {
    CFile parent(parentStoredPath);
    resolvePath(&parent, relativePath, createMode, kAccessWrite);
}

CFile::CFile(SpecialFolder kind, const std::string& relativePath, int32_t createMode) {
    setPathInSpecialFolder(kind, relativePath, createMode, kAccessWrite);
}

CFile::CFile(SpecialFolder kind) {
    // An unknown kind gives an empty text and leaves the object without a path.
    std::string folder = getSpecialFolderPath(kind);
    if (!folder.empty()) setStoredPath(folder);
}

// handle_ keeps its initial value instead of the other's, so two objects can't close the same
// handle.
CFile::CFile(const CFile& other) : path_(other.path_), hasPath_(other.hasPath_), status_(other.status_) {}

CFile& CFile::operator=(const CFile& other) {
    // Without this test, assigning an object to itself would close its own open file.
    if (this != &other) {
        closeHandle();
        path_ = other.path_;
        hasPath_ = other.hasPath_;
        status_ = other.status_;
    }
    return *this;
}

CFile::~CFile() { closeHandle(); }

void CFile::closeHandle() {
    if (handle_ != nativefile::kNoHandle) {
        nativefile::close(handle_);
        // Forgetting the handle makes a second call harmless, such as the destructor's after
        // close.
        handle_ = nativefile::kNoHandle;
    }
}

int32_t CFile::setPath(const std::string& path, int32_t createMode, int32_t access) {
    return setPathIn(nullptr, path, createMode, access);
}

// The result is 0 even when resolving fails; the outcome is read with getStatus.
int32_t CFile::setPathIn(CFile* parent, const std::string& path, int32_t createMode, int32_t access) {
    resolvePath(parent, path, createMode, access);
    return 0;
}

int32_t CFile::setPathInSpecialFolder(int32_t kind, const std::string& path, int32_t createMode, int32_t access) {
    std::string folderPath = getSpecialFolderPath(kind);
    if (folderPath.empty()) {
        // Without the folder the relative text would land in the host's working folder.
        releasePath();
        status_ = kStatusOpenFailed;
        return 0;
    }
    // This path is not probed. A folder that is missing still counts as a parent, since isFolder
    // accepts missing paths.
    CFile folder(folderPath);
    return setPathIn(&folder, path, createMode, access);
}

std::string CFile::makeWidePath(CFile* parent, const std::string& text) {
    if (parent && parent->isFolder()) return parent->path_ + pathSeparator() + text;
    return storedPathFromText(text);
}

// The old path goes first, so a failed probe leaves the object without one. For the same reason
// parent must be another object: this one's path is already empty when the parent is consulted.
int32_t CFile::resolvePath(CFile* parent, const std::string& text, int32_t createMode, int32_t access) {
    releasePath();
    std::string full;
    if (parent && parent->isFolder()) {
        full = parent->path_;
        // The temporary folder's path already ends in a separator, so one is added only where it
        // is missing: "/tmp/" and "a.txt" give "/tmp/a.txt".
        if (full.empty() || !isPathSeparator(full.back())) full += pathSeparator();
        full += withNativeSeparators(text);
    } else {
        full = storedPathFromText(text);
    }
    // Creating a folder ignores access; the other modes leave both the mode and the access to the
    // probe.
    const bool ok = createMode == kCreateFolder ? !full.empty() && nativefile::createFolder(full)
                                                : nativefile::probe(full, createMode, access);
    if (ok) setStoredPath(full);
    status_ = ok ? kStatusOk : kStatusOpenFailed;
    return status_;
}

std::unique_ptr<CFile> CFile::copyTo(const std::string& folder, const std::string& newName) {
    if (!hasPath_) return nullptr;
    std::string target = fsops::joinPath(folder, newName.empty() ? getFileName(true) : newName);
    if (!fsops::copyRegularFile(path_, target)) return nullptr;
    // Probed for reading: a copy of a read-only file is still a copy.
    auto copy = std::make_unique<CFile>();
    copy->resolvePath(nullptr, target, kMustExist, kAccessRead);
    // The object comes back even if the probe failed; its status then tells so, while null means
    // that nothing was copied.
    return copy;
}

bool CFile::moveTo(const std::string& folder, const std::string& newName) {
    if (!hasPath_) return false;
    std::string target = fsops::joinPath(folder, newName.empty() ? getFileName(true) : newName);
    if (!fsops::moveNoReplace(path_, target)) return false;
    // Reached only after the move succeeded, so a refused move leaves the object naming the file
    // where it still is.
    setStoredPath(storedPathFromText(target));
    return true;
}

int32_t CFile::rename(const std::string& requestedName, bool keepExtension, bool makeUnique) {
    if (!hasPath_) return kStatusRenameFailed;
    std::string newName = requestedName;
    std::string extension = getExtension();
    std::string ownExtension;
    splitExtension(newName, ownExtension);
    // The old extension is added only when the requested name brings none: "take" for "song.wav"
    // becomes "take.wav".
    if (keepExtension && ownExtension.empty() && !extension.empty()) newName += "." + extension;
    // Made legal before the uniqueness test, so the test sees the name actually used.
    newName = makeLegalFileName(newName);
    if (newName.empty()) return kStatusRenameFailed;
    std::string folder = getFolderPath();
    // A name that differs from the present one only in letter case skips the uniqueness search,
    // which could otherwise take the file itself for a clash and add a number.
    if (makeUnique && compareNoCase(newName, getFileName(true)) != 0) newName = makeUniqueName(folder, newName);
    std::string target = storedPathFromText(fsops::joinPath(folder, newName));
    // An unchanged name succeeds without touching the disk; a move that refuses existing targets
    // would be pointed at the file itself.
    if (target == path_) return kStatusOk;
    if (!fsops::moveNoReplace(path_, target)) return kStatusRenameFailed;
    setStoredPath(target);
    return kStatusOk;
}

bool CFile::isSamePath(const CFile* other) {
    if (!other || !hasPath_ || !other->hasPath_) return false;
    // Compares the stored bytes, so another spelling of the path, or a link to the same file,
    // counts as different.
    return path_ == other->path_;
}

const char* CFile::getWidePath() const { return hasPath_ ? path_.c_str() : nullptr; }

bool CFile::existsOnDisk() { return hasPath_ && nativefile::entryExists(path_); }

bool CFile::isFolder() {
    if (!hasPath_) return false;
    const nativefile::Kind kind = nativefile::kindOf(path_);
    // Accepting a missing path lets resolvePath join text to a parent that does not exist yet.
    // With a plain file as parent, the text is resolved on its own.
    return kind == nativefile::Kind::Missing || kind == nativefile::Kind::Folder;
}

uint64_t CFile::getSize() {
    if (!hasPath_) return 0;
    return nativefile::size(handle_, path_);
}

bool CFile::isEOF() {
    if (!checkOpen()) return true;
    // Answers from the status the last operation left, not from the file position, so a seek, tell
    // or write in between makes it false.
    return status_ == kStatusEndOfFile;
}

int32_t CFile::open(int32_t access) {
    if (!hasPath_) return kStatusNoPath;
    // Folders, missing paths and devices are not opened (status unchanged).
    if (nativefile::kindOf(path_) != nativefile::Kind::File) return kStatusOpenFailed;
    // The previous handle is closed only after the kind test, so a call refused above leaves an
    // already open file open.
    closeHandle();
    handle_ = nativefile::open(path_, access);
    status_ = handle_ != nativefile::kNoHandle ? kStatusOk : kStatusOpenFailed;
    return status_;
}

int32_t CFile::close() {
    if (!hasPath_) return kStatusNoPath;
    closeHandle();
    // Returned but not stored, so the status of the last operation outlives the closing.
    return kStatusOk;
}

// Records why an operation on the handle cannot run; true when it can.
bool CFile::checkOpen() {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return false;
    }
    if (handle_ == nativefile::kNoHandle) {
        status_ = kStatusNotOpen;
        return false;
    }
    return true;
}

int32_t CFile::truncate() {
    if (!hasPath_) return kStatusNoPath;
    if (handle_ == nativefile::kNoHandle) return kStatusNotOpen;
    return nativefile::truncate(handle_) ? kStatusOk : kStatusWriteError;
}

uint32_t CFile::read(void* buffer, uint32_t count) {
    if (!checkOpen()) return 0;
    nativefile::ReadResult result = nativefile::ReadResult::Ok;
    const uint32_t done = nativefile::read(handle_, buffer, count, result);
    status_ = result == nativefile::ReadResult::Ok       ? kStatusOk
              : result == nativefile::ReadResult::Failed ? kStatusReadError
                                                         : kStatusEndOfFile;
    // The count is returned whatever the status says, so bytes that arrived before a failure are
    // still reported.
    return done;
}

// Reads from the current position, which must be the start of the file: from further on fewer than
// size bytes arrive and the result is null. The read calls leave their outcome in the status.
std::unique_ptr<uint8_t[]> CFile::readAll(uint64_t& size) {
    size = getSize();
    if (size == 0) return nullptr;
    // The nothrow form turns a file too large for memory into a null result instead of an
    // exception.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        size = 0;
        return nullptr;
    }
    uint64_t done = 0;
    while (done < size) {
        // read takes a 32-bit count, so large files go in pieces of at most 1 GiB: 2.5 GiB is
        // asked for as 1, 1 and 0.5.
        uint64_t chunk = size - done > 0x40000000u ? 0x40000000u : size - done;
        uint32_t n = read(buffer.get() + done, static_cast<uint32_t>(chunk));
        // A read that brings nothing ends the loop, which would otherwise repeat for ever.
        if (n == 0) break;
        done += n;
    }
    // A partly filled buffer is never handed out: the caller gets all the bytes, or null with size
    // 0.
    if (done != size) {
        size = 0;
        return nullptr;
    }
    return buffer;
}

uint32_t CFile::write(const void* buffer, uint32_t count) {
    if (!checkOpen()) return 0;
    bool ok = true;
    const uint32_t done = nativefile::write(handle_, buffer, count, ok);
    status_ = ok ? kStatusOk : kStatusWriteError;
    return done;
}

uint32_t CFile::seek(int32_t origin, int32_t offset) {
    if (!checkOpen()) return 0;
    status_ = kStatusOk;
    int64_t position = 0;
    if (!nativefile::seek(handle_, offset, origin, position)) return 0xFFFFFFFFu;
    // Beyond 4 GiB the result wraps, so position 5 GiB comes back as 1 GiB; tell returns the full
    // 64-bit position.
    return static_cast<uint32_t>(static_cast<uint64_t>(position));
}

int64_t CFile::tell() {
    if (!checkOpen()) return 0;
    status_ = kStatusOk;
    int64_t position = 0;
    // Moving by 0 from the current position, origin 1, reports the position without changing it.
    return nativefile::seek(handle_, 0, 1, position) ? position : 0;
}

void CFile::reveal() {
    if (hasPath_) revealInFileManager(getPath());
}

int32_t CFile::reset() {
    closeHandle();
    releasePath();
    status_ = kStatusNotSet;
    return 0;
}

std::string CFile::getSpecialFolderPath(int32_t kind) {
    switch (kind) {
        case kAllUsersData:
        case kAllUsersData2:
            return allUsersDataFolder();
        case kAllUsersDocuments:
            return allUsersDocumentsFolder();
        case kUserData:
        case kUserData2:
            return userDataFolder();
        case kUserDocuments:
            return userDocumentsFolder();
        case kTemporary:
            return temporaryFolder();
        case kUnsupportedFolder:
            // Throws a plain character pointer, so a handler for std::exception does not catch it.
            // The constructor and setter that take a kind let it pass to their caller.
            throw "Not supported on Windows";
        default:
            return std::string();
    }
}
