/*
 * Holds one path and at most one open descriptor for it, with naming, copying, moving and byte
 * access on top. A path arrives either as stored text, taken without a probe, or through
 * resolvePath(), which tries it on the disk and stores it only if that succeeds, leaving the
 * outcome in status_. The probe closes its own descriptor, so a resolved path still has to go
 * through open() before read(), write(), seek(), tell() or truncate() can work.
 */
#include "framework/CFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/FileSystemOps.h"
#include "framework/ShellLaunch.h"
#include "framework/TextUtils.h"
#include "framework/XdgFolders.h"

CFile::CFile() = default;

CFile::CFile(const std::string& storedPath) {
    if (!storedPath.empty()) setStoredPath(storedPath);
}

CFile::CFile(const std::string& path, int32_t createMode) { setPath(path, createMode, kAccessWrite); }

CFile::CFile(const std::string& parentStoredPath, const std::string& relativePath, int32_t createMode) {
    CFile parent(parentStoredPath);
    resolvePath(&parent, relativePath, createMode, kAccessWrite);
}

CFile::CFile(SpecialFolder kind, const std::string& relativePath, int32_t createMode) {
    setPathInSpecialFolder(kind, relativePath, createMode, kAccessWrite);
}

CFile::CFile(SpecialFolder kind) {
    std::string folder = getSpecialFolderPath(kind);
    if (!folder.empty()) setStoredPath(folder);
}

// The descriptor is left out on purpose: two objects holding the same number would both close it.
CFile::CFile(const CFile& other) : path_(other.path_), hasPath_(other.hasPath_), status_(other.status_) {}

CFile& CFile::operator=(const CFile& other) {
    if (this != &other) {
        // Must stay inside the self-assignment test, or assigning an object to itself would close
        // its open file.
        closeDescriptor();
        path_ = other.path_;
        hasPath_ = other.hasPath_;
        status_ = other.status_;
    }
    return *this;
}

CFile::~CFile() { closeDescriptor(); }

void CFile::closeDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second call harmless; the kernel may already have given the old number to
        // another file.
        fd_ = -1;
    }
}

int32_t CFile::setPath(const std::string& path, int32_t createMode, int32_t access) {
    return setPathIn(nullptr, path, createMode, access);
}

// The result is 0 even when resolving fails, so callers have to look at status_.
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
    CFile folder(folderPath);
    return setPathIn(&folder, path, createMode, access);
}

std::string CFile::makeWidePath(CFile* parent, const std::string& text) {
    if (parent && parent->isFolder()) return parent->path_ + "/" + text;
    return text;
}

// The old path is released first and a new one stored only on success. The parent has to be a
// different object, because its path is read after that release.
int32_t CFile::resolvePath(CFile* parent, const std::string& text, int32_t createMode, int32_t access) {
    releasePath();
    std::string full;
    if (parent && parent->isFolder()) {
        full = parent->path_;
        // Avoids a doubled slash: "/music/" and "a.wav" give "/music/a.wav", as "/music" does.
        if (full.empty() || full.back() != '/') full += '/';
        full += text;
    } else {
        full = text;
    }

    if (createMode == kCreateFolder) {
        // An existing name counts as success, so the call can be repeated. Only the last level is
        // made; a missing parent folder makes it fail.
        if (::mkdir(full.c_str(), 0777) == 0 || errno == EEXIST) {
            setStoredPath(full);
            status_ = kStatusOk;
        } else {
            status_ = kStatusOpenFailed;
        }
        return status_;
    }

    // Non-blocking so that probing a FIFO never hangs the caller; the descriptor is closed at once.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (access == kAccessRead ? O_RDONLY : O_WRONLY);
    // The probe itself creates the missing file, which stays behind empty. Without O_TRUNC an
    // existing file keeps its contents.
    if (createMode == kOpenAlways) flags |= O_CREAT;
    int fd = full.empty() ? -1 : ::open(full.c_str(), flags, 0666);
    if (fd < 0 && access != kAccessRead && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        // Files that may only be read (a shared factory library, a read-only mount) still exist
        // and are usable: the write probe falls back to a read probe.
        fd = ::open(full.c_str(), O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_RDONLY);
        // Whatever stopped the read probe, the case is treated as access denied by the test
        // further down.
        if (fd < 0) errno = EACCES;
    }
    if (fd >= 0) {
        ::close(fd);
        setStoredPath(full);
        status_ = kStatusOk;
        return status_;
    }
    int error = errno;
    struct stat info {};
    // A folder cannot be opened for writing (EISDIR) yet is a valid path, and so is one that
    // access rights keep from being examined. A regular file that can be examined but neither
    // written nor read is refused.
    if (!full.empty() && (error == EACCES || error == EISDIR) &&
        (::stat(full.c_str(), &info) != 0 || S_ISDIR(info.st_mode))) {
        setStoredPath(full);
        status_ = kStatusOk;
    } else {
        status_ = kStatusOpenFailed;
    }
    return status_;
}

std::unique_ptr<CFile> CFile::copyTo(const std::string& folder, const std::string& newName) {
    if (!hasPath_) return nullptr;
    std::string target = fsops::joinPath(folder, newName.empty() ? getFileName(true) : newName);
    if (!fsops::copyRegularFile(path_, target)) return nullptr;
    // Probed for reading: a copy of a read-only file is still a copy.
    auto copy = std::make_unique<CFile>();
    copy->resolvePath(nullptr, target, kMustExist, kAccessRead);
    return copy;
}

bool CFile::moveTo(const std::string& folder, const std::string& newName) {
    if (!hasPath_) return false;
    std::string target = fsops::joinPath(folder, newName.empty() ? getFileName(true) : newName);
    if (!fsops::moveNoReplace(path_, target)) return false;
    setStoredPath(target);
    return true;
}

int32_t CFile::rename(const std::string& requestedName, bool keepExtension, bool makeUnique) {
    if (!hasPath_) return kStatusRenameFailed;
    std::string newName = requestedName;
    std::string extension = getExtension();
    std::string ownExtension;
    splitExtension(newName, ownExtension);
    // The old extension is added only when the request has none: "Lead" for "Bass.wav" becomes
    // "Lead.wav".
    if (keepExtension && ownExtension.empty() && !extension.empty()) newName += "." + extension;
    // Made legal before the uniqueness test, so the test sees the name actually used.
    newName = makeLegalFileName(newName);
    if (newName.empty()) return kStatusRenameFailed;
    std::string folder = getFolderPath();
    // The file's present name, even in different case, skips this step, so that the file is not
    // counted as a clash with itself.
    if (makeUnique && compareNoCase(newName, getFileName(true)) != 0) newName = makeUniqueName(folder, newName);
    std::string target = fsops::joinPath(folder, newName);
    if (target == path_) return kStatusOk;
    if (!fsops::moveNoReplace(path_, target)) return kStatusRenameFailed;
    setStoredPath(target);
    return kStatusOk;
}

bool CFile::isSamePath(const CFile* other) {
    if (!other || !hasPath_ || !other->hasPath_) return false;
    // Compares text without asking the disk; two hard links to one file are different paths here.
    return path_ == other->path_;
}

// The pointer belongs to path_ and is good only until the path changes or the object goes away.
const char* CFile::getWidePath() const { return hasPath_ ? path_.c_str() : nullptr; }

bool CFile::existsOnDisk() {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link still exists.
    return hasPath_ && ::lstat(path_.c_str(), &info) == 0;
}

bool CFile::isFolder() {
    if (!hasPath_) return false;
    struct stat info {};
    // A path that cannot be examined, such as a missing one, also counts as a folder; use
    // existsOnDisk() to test for presence.
    return ::stat(path_.c_str(), &info) != 0 || S_ISDIR(info.st_mode);
}

uint64_t CFile::getSize() {
    if (!hasPath_) return 0;
    struct stat info {};
    // An open file is measured through its descriptor, which stays right even if the name has
    // since been moved or replaced.
    int result = fd_ >= 0 ? ::fstat(fd_, &info) : ::stat(path_.c_str(), &info);
    if (result != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool CFile::isEOF() {
    if (!checkOpen()) return true;
    return status_ == kStatusEndOfFile;
}

int32_t CFile::open(int32_t access) {
    if (!hasPath_) return kStatusNoPath;
    struct stat info {};
    // Folders, missing paths and devices are not opened (status unchanged).
    if (::stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusOpenFailed;
    // Comes after the checks, so a refused path leaves an earlier descriptor open.
    closeDescriptor();
    // Writing starts at offset 0 over the old contents: 10 bytes written to a 100-byte file leave
    // the other 90 in place unless truncate() is called first.
    int flags = O_CLOEXEC | O_NOCTTY | (access == kAccessRead ? O_RDONLY : (O_WRONLY | O_CREAT));
    fd_ = ::open(path_.c_str(), flags, 0666);
    status_ = fd_ >= 0 ? kStatusOk : kStatusOpenFailed;
    return status_;
}

int32_t CFile::close() {
    if (!hasPath_) return kStatusNoPath;
    closeDescriptor();
    return kStatusOk;
}

// Records why an operation on the handle cannot run; true when it can.
bool CFile::checkOpen() {
    if (!hasPath_) {
        status_ = kStatusNoPath;
        return false;
    }
    if (fd_ < 0) {
        status_ = kStatusNotOpen;
        return false;
    }
    return true;
}

int32_t CFile::truncate() {
    if (!hasPath_) return kStatusNoPath;
    if (fd_ < 0) return kStatusNotOpen;
    // ftruncate does not move the file offset; without the seek, the next write would land at the
    // old position and leave a gap of zeros before it.
    if (::lseek(fd_, 0, SEEK_SET) < 0 || ::ftruncate(fd_, 0) != 0) return kStatusWriteError;
    return kStatusOk;
}

uint32_t CFile::read(void* buffer, uint32_t count) {
    if (!checkOpen()) return 0;
    status_ = kStatusOk;
    uint32_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // The system may deliver less than asked, so it is asked again until the count is met, the
    // file ends or an error occurs. Bytes read before an error are still counted in the result.
    while (done < count) {
        ssize_t n = ::read(fd_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            status_ = kStatusReadError;
            break;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// Needs an open file positioned at its start, since the size is that of the whole file. An empty
// file gives null and size 0, just as a failure does.
std::unique_ptr<uint8_t[]> CFile::readAll(uint64_t& size) {
    size = getSize();
    if (size == 0) return nullptr;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        size = 0;
        return nullptr;
    }
    uint64_t done = 0;
    while (done < size) {
        // read() takes a 32-bit count, so large files go in pieces of at most 1 GiB: 2.5 GiB takes
        // pieces of 1, 1 and 0.5.
        uint64_t chunk = size - done > 0x40000000u ? 0x40000000u : size - done;
        uint32_t n = read(buffer.get() + done, static_cast<uint32_t>(chunk));
        if (n == 0) break;
        done += n;
    }
    if (done != size) {
        size = 0;
        return nullptr;
    }
    return buffer;
}

uint32_t CFile::write(const void* buffer, uint32_t count) {
    if (!checkOpen()) return 0;
    status_ = kStatusOk;
    uint32_t done = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            status_ = kStatusWriteError;
            break;
        }
        // Treated as an error because retrying without progress could loop forever.
        if (n == 0) {
            status_ = kStatusWriteError;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t CFile::seek(int32_t origin, int32_t offset) {
    if (!checkOpen()) return 0;
    status_ = kStatusOk;
    // Origin 0 is the start, 2 the end, and any other value the current position.
    int whence = origin == 0 ? SEEK_SET : (origin == 2 ? SEEK_END : SEEK_CUR);
    off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) return 0xFFFFFFFFu;
    // Only the low 32 bits are returned: position 0x100000005 comes back as 5. tell() gives the
    // full value.
    return static_cast<uint32_t>(static_cast<uint64_t>(position));
}

int64_t CFile::tell() {
    if (!checkOpen()) return 0;
    status_ = kStatusOk;
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<int64_t>(position);
}

void CFile::reveal() {
    if (hasPath_) revealInFileManager(path_);
}

int32_t CFile::reset() {
    closeDescriptor();
    releasePath();
    status_ = kStatusNotSet;
    return 0;
}

std::string CFile::getSpecialFolderPath(int32_t kind) {
    switch (kind) {
        case kAllUsersData:
        case kAllUsersData2:
        case kAllUsersDocuments:
            return allUsersDataFolder();
        case kUserData:
        case kUserData2:
            return userDataFolder();
        case kUserDocuments:
            return userDocumentsFolder();
        case kTemporary:
            return temporaryFolder();
        // Throws a plain string literal, so a handler for std::exception does not catch it.
        case kUnsupportedFolder:
            throw "Not supported on Windows";
        default:
            // An unknown kind gives empty text, which setPathInSpecialFolder() turns into
            // kStatusOpenFailed.
            return std::string();
    }
}
