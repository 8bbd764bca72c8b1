// POSIX files: descriptors, stat and statx, dates through the user's LC_TIME.
#include "framework/files/NativeFile.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nativefile {

namespace {

// Milliseconds from 1900-01-01 to 1970-01-01.
constexpr double kUnixEpochMs = 2208988800000.0;

// Whole milliseconds, the rest of the nanoseconds cut off: tv_sec 1 and tv_nsec 2500000 give 1002,
// plus the offset 2208988801002.
double toMs1900(const struct statx_timestamp& stamp) {
    return static_cast<double>(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000) + kUnixEpochMs;
}

int descriptor(Handle handle) { return static_cast<int>(handle); }

}  // namespace

// stat follows links: a link to a folder is a Folder and a dangling link is Missing. Any other
// stat failure, such as a parent that may not be searched, also gives Missing.
Kind kindOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return Kind::Missing;
    if (S_ISDIR(info.st_mode)) return Kind::Folder;
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

// lstat looks at the entry itself, so a dangling link exists here although kindOf calls it
// Missing.
bool entryExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

// Device and inode together name one file, so paths that reach it through links or hard links give
// equal ids. On failure id keeps its old value.
bool identity(const std::string& path, Identity& id) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    id.volume = static_cast<uint64_t>(info.st_dev);
    id.file = static_cast<uint64_t>(info.st_ino);
    return true;
}

// access 1 probes for reading, any other value for writing. With createMode 1 an absent file is
// created, and it stays after the probe.
bool probe(const std::string& path, int32_t createMode, int32_t access) {
    if (path.empty()) return false;
    // Non-blocking so that probing a FIFO never hangs the caller; the descriptor is closed at once.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (access == 1 ? O_RDONLY : O_WRONLY);
    if (createMode == 1) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && access != 1 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        // Files that may only be read (a shared factory library, a read-only mount) still exist
        // and are usable: the write probe falls back to a read probe.
        fd = ::open(path.c_str(), O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_RDONLY);
        if (fd < 0) errno = EACCES;
    }
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Saved first, because the stat below may overwrite errno.
    const int error = errno;
    struct stat info {};
    // Opening a folder for writing fails with EISDIR, yet a folder counts as a success. A regular
    // file that stat can see but open refuses gives false.
    return (error == EACCES || error == EISDIR) && (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode));
}

// Makes one level only: a missing parent is a failure.
bool createFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// Writing creates an absent file but keeps the content of an existing one; truncate is the call
// that empties it.
Handle open(const std::string& path, int32_t access) {
    int flags = O_CLOEXEC | O_NOCTTY | (access == 1 ? O_RDONLY : (O_WRONLY | O_CREAT));
    const int fd = ::open(path.c_str(), flags, 0666);
    return fd >= 0 ? static_cast<Handle>(fd) : kNoHandle;
}

void close(Handle handle) {
    if (handle != kNoHandle) ::close(descriptor(handle));
}

// Repeats short reads until count bytes have arrived, so fewer bytes with Ok mean the end of the
// file. After Failed the returned count still covers the bytes read before the error.
uint32_t read(Handle handle, void* buffer, uint32_t count, ReadResult& result) {
    result = ReadResult::Ok;
    uint32_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(descriptor(handle), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = ReadResult::Failed;
            break;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t write(Handle handle, const void* buffer, uint32_t count, bool& ok) {
    ok = true;
    uint32_t done = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(descriptor(handle), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // Zero bytes for a request that is not empty would keep the loop running forever, so it
        // ends as a failure.
        if (n == 0) {
            ok = false;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// Origin 0 counts from the start, 2 from the end, any other value from the current position:
// offset -10 with origin 2 in a file of 100 bytes gives position 90. On failure position is not
// touched.
bool seek(Handle handle, int64_t offset, int32_t origin, int64_t& position) {
    const int whence = origin == 0 ? SEEK_SET : (origin == 2 ? SEEK_END : SEEK_CUR);
    const off_t result = ::lseek(descriptor(handle), static_cast<off_t>(offset), whence);
    if (result < 0) return false;
    position = static_cast<int64_t>(result);
    return true;
}

// ftruncate does not move the file offset; without the rewind the next write would land at the old
// offset and leave a gap of zeros before it.
bool truncate(Handle handle) {
    return ::lseek(descriptor(handle), 0, SEEK_SET) >= 0 && ::ftruncate(descriptor(handle), 0) == 0;
}

// The path is used only without a handle. 0 may mean an empty file, a failed stat or something
// that is not a regular file.
uint64_t size(Handle handle, const std::string& path) {
    struct stat info {};
    const int result = handle != kNoHandle ? ::fstat(descriptor(handle), &info) : ::stat(path.c_str(), &info);
    if (result != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool times(Handle handle, const std::string& path, double& creation, double& modification, double& access) {
    struct statx info {};
    const unsigned mask = STATX_BTIME | STATX_MTIME | STATX_ATIME;
    // AT_EMPTY_PATH with an empty name makes statx describe the descriptor itself.
    const int result = handle != kNoHandle ? ::statx(descriptor(handle), "", AT_EMPTY_PATH, mask, &info)
                                           : ::statx(AT_FDCWD, path.c_str(), 0, mask, &info);
    if (result != 0) return false;
    modification = toMs1900(info.stx_mtime);
    access = toMs1900(info.stx_atime);
    // File systems without a birth time give the last write instead.
    creation = (info.stx_mask & STATX_BTIME) ? toMs1900(info.stx_btime) : modification;
    return true;
}

std::string formatShortDate(double ms) {
    // floor keeps dates before 1970 on the right day: half a second before the epoch becomes -1,
    // still 31 December 1969, where plain truncation would give 0 and the next day.
    const double secondsSinceEpoch = std::floor((ms - kUnixEpochMs) / 1000.0);
    // Far beyond any calendar date: no text rather than an undefined conversion.
    constexpr double kLimit = 1e15;
    if (!std::isfinite(secondsSinceEpoch) || std::fabs(secondsSinceEpoch) > kLimit) return std::string();
    time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm utc {};
    if (!gmtime_r(&seconds, &utc)) return std::string();
    // The user's date format comes from the environment, whatever locale the host set.
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // newlocale fails when the environment names a locale that is not installed; the "C" locale
    // then gives month/day/year.
    if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (!user) return std::string();
    char buffer[128];
    std::size_t length = strftime_l(buffer, sizeof buffer, "%x", &utc, user);
    freelocale(user);
    return std::string(buffer, length);
}

std::FILE* openStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace nativefile
