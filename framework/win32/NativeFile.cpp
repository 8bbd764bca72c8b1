// Win32 files: wide long paths, CreateFileW with the sharing each access asks for, file times
// from 1601 and dates in the user's short format.
#include "framework/files/NativeFile.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

#include "framework/files/CFile.h"
#include "framework/win32/WideText.h"

namespace nativefile {

namespace {

// Carries out file work through Win32: paths go through systemPath to the wide calls, and an open
// file travels as an opaque Handle that is cast back here. In both probe and open, access 1 means
// reading and any other value writing. A file is opened, then read, written, moved through or
// truncated at the handle's own position, and closed by the caller. size and times use the handle
// if there is one and fall back to the path when it is kNoHandle.
HANDLE win32Handle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// An empty path gets the same answer as a failed query, so callers need only one test for a
// missing entry.
DWORD attributesOf(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(systemPath(path).c_str());
}

// A file time (100 ns since 1601) as milliseconds since 1900.
double toMs1900(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The division drops fractions of a millisecond: 25,000 ticks become 2 ms. Times before 1900
    // come out negative.
    return static_cast<double>(static_cast<int64_t>(ticks / 10000)) - CFile::kBaseInstantMs;
}

}  // namespace

// Missing covers every failed attribute query, not just an absent entry. The folder bit is tested
// before the device bit, so an entry with both is a Folder.
Kind kindOf(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? Kind::Other : Kind::File;
}

bool entryExists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// Fills id only on success; on failure the caller's value stays as it was.
bool identity(const std::string& path, Identity& id) {
    if (path.empty()) return false;
    // No access asked for, only the file's information; folders open with backup semantics.
    HANDLE file = ::CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool ok = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    if (!ok) return false;
    // Volume serial and file index together name the file itself, so two spellings of a path, or
    // two hard links, give equal identities.
    id.volume = information.dwVolumeSerialNumber;
    id.file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

// Tells whether path could be opened for the given access, by opening and closing it. With
// createMode 1 a missing file is created by the probe and stays behind.
bool probe(const std::string& path, int32_t createMode, int32_t access) {
    if (path.empty()) return false;
    const std::wstring wide = systemPath(path);
    // Reading lets others write; writing lets others read.
    const DWORD desired = access == 1 ? GENERIC_READ : GENERIC_WRITE;
    const DWORD share = access == 1 ? FILE_SHARE_WRITE : FILE_SHARE_READ;
    const DWORD disposition = createMode == 1 ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE file = ::CreateFileW(wide.c_str(), desired, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error is taken before GetFileAttributesW runs, because that call can overwrite the
    // thread's last error.
    DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (file == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED && access != 1 &&
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A file that may only be read (a shared factory library, a read-only medium) still
        // exists and is usable: the write probe falls back to a read probe.
        file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // The fallback leaves error unchanged, so a plain file that refuses both opens ends in false
    // below. A folder skips the fallback and ends in true through its "access denied".
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return true;
    }
    // A folder cannot be opened as a file: the system refuses it with "access denied".
    return error == ERROR_ACCESS_DENIED &&
           (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// A folder that is already there counts as success, so a second call also returns true. Only the
// last level is created: a missing parent gives false.
bool createFolder(const std::string& path) {
    return ::CreateDirectoryW(systemPath(path).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Writing creates a missing file but keeps the contents of an existing one, starting at offset 0.
// Shorter new content leaves the old tail in place unless truncate is called first.
Handle open(const std::string& path, int32_t access) {
    const bool reading = access == 1;
    HANDLE file = ::CreateFileW(systemPath(path).c_str(), reading ? GENERIC_READ : GENERIC_WRITE,
                                reading ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                                reading ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, which is turned into kNoHandle, the
    // value the other functions test for.
    return file == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(file);
}

void close(Handle handle) {
    if (handle != kNoHandle) ::CloseHandle(win32Handle(handle));
}

// Repeats ReadFile until count bytes have arrived, nothing more comes or a call fails. Bytes read
// before a failure are still counted in the return value.
uint32_t read(Handle handle, void* buffer, uint32_t count, ReadResult& result) {
    result = ReadResult::Ok;
    uint32_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < count) {
        DWORD got = 0;
        if (!::ReadFile(win32Handle(handle), bytes + done, count - done, &got, nullptr)) {
            result = ::GetLastError() == ERROR_HANDLE_EOF ? ReadResult::EndOfFile : ReadResult::Failed;
            break;
        }
        // At the end of a disk file ReadFile succeeds with zero bytes, so result stays Ok and the
        // short count shows the end. With 10 bytes left and count 16, the calls get 10 and then 0,
        // and 10 is returned.
        if (got == 0) break;
        done += got;
    }
    return done;
}

uint32_t write(Handle handle, const void* buffer, uint32_t count, bool& ok) {
    ok = true;
    uint32_t done = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        DWORD put = 0;
        // A successful call that writes nothing is treated as a failure, otherwise the loop would
        // not end.
        if (!::WriteFile(win32Handle(handle), bytes + done, count - done, &put, nullptr) || put == 0) {
            ok = false;
            break;
        }
        done += put;
    }
    return done;
}

// Origin 0 counts from the start, 2 from the end and any other value from the current position.
// Offset -4 with origin 2 in a 100-byte file gives position 96. position is left alone on failure.
bool seek(Handle handle, int64_t offset, int32_t origin, int64_t& position) {
    const DWORD method = origin == 0 ? FILE_BEGIN : (origin == 2 ? FILE_END : FILE_CURRENT);
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!::SetFilePointerEx(win32Handle(handle), distance, &result, method)) return false;
    position = result.QuadPart;
    return true;
}

// SetEndOfFile cuts at the current position, so the move to the start must succeed first. The file
// is then empty and the next write begins at 0.
bool truncate(Handle handle) {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return ::SetFilePointerEx(win32Handle(handle), start, nullptr, FILE_BEGIN) && ::SetEndOfFile(win32Handle(handle));
}

// Zero stands for an empty file as well as for a failure, a folder, a device or a handle that is
// not a disk file.
uint64_t size(Handle handle, const std::string& path) {
    if (handle != kNoHandle) {
        LARGE_INTEGER length;
        if (::GetFileType(win32Handle(handle)) != FILE_TYPE_DISK || !::GetFileSizeEx(win32Handle(handle), &length))
            return 0;
        return static_cast<uint64_t>(length.QuadPart);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !::GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return 0;
    // The high half counts units of 4 GB: high 1 and low 5 give 4,294,967,301 bytes.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The three results are set only on success. They come out as creation, modification, access,
// while Win32 lists access before write.
bool times(Handle handle, const std::string& path, double& creation, double& modification, double& access) {
    FILETIME created, accessed, written;
    if (handle != kNoHandle) {
        if (!::GetFileTime(win32Handle(handle), &created, &accessed, &written)) return false;
    } else {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (path.empty() || !::GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data))
            return false;
        created = data.ftCreationTime;
        accessed = data.ftLastAccessTime;
        written = data.ftLastWriteTime;
    }
    creation = toMs1900(created);
    modification = toMs1900(written);
    access = toMs1900(accessed);
    return true;
}

std::string formatShortDate(double ms) {
    // File times run from 1601 for 2^63 ticks of 100 ns; outside them there is no date.
    const double since1601 = std::trunc(ms) + CFile::kBaseInstantMs;
    // 9.2e14 ms times 10,000 is 9.2e18 ticks, just under 2^63 (about 9.22e18), so the
    // multiplication below cannot overflow. The finite test also stops NaN before the cast.
    if (!std::isfinite(since1601) || since1601 < 0.0 || since1601 >= 9.2e14) return std::string();
    const uint64_t value = static_cast<uint64_t>(since1601) * 10000u;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    SYSTEMTIME utc;
    if (!::FileTimeToSystemTime(&time, &utc)) return std::string();
    // With no buffer, the call returns the length it needs, including the terminating zero.
    const int needed = ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &utc, nullptr, nullptr, 0);
    if (needed <= 0) return std::string();
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    const int written = ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &utc, nullptr, text.data(), needed);
    if (written <= 0) return std::string();
    text.resize(static_cast<std::size_t>(written - 1));  // without its terminating zero
    return narrow(text);
}

// Returns null when the file cannot be opened; otherwise the caller closes the stream with fclose.
std::FILE* openStream(const std::string& path, const char* mode) {
    return ::_wfopen(systemPath(path).c_str(), widen(mode).c_str());
}

}  // namespace nativefile
