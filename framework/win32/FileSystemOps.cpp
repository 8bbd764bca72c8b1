// Win32 tree changes: CopyFileW and MoveFileExW that never replace, removal that deletes a
// reparse point (a symbolic link, a junction) as itself and never walks into it, saves that
// replace a file as a whole.
#include "framework/files/FileSystemOps.h"

#include <windows.h>

#include <string>
#include <vector>

#include "framework/win32/WideText.h"

namespace fsops {

namespace {

DWORD attributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// The entry itself is named without a closing separator.
std::wstring entryPath(const std::string& path) {
    std::string entry = path;
    while (entry.size() > 1 && (entry.back() == '\\' || entry.back() == '/') && entry[entry.size() - 2] != ':')
        entry.pop_back();
    return systemPath(entry);
}

bool removeWide(const std::wstring& path, DWORD attributes) {
    // A reparse point to a folder carries the directory bit: RemoveDirectoryW removes the point
    // itself and leaves what it points to.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str()) != 0
                                                   : ::DeleteFileW(path.c_str()) != 0;
}

void removeTree(const std::wstring& folder) {
    struct Entry {
        std::wstring path;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The entries the folder listing hides stay (framework/files/CFileIterator.h).
        if (found.cFileName[0] == L'.' || (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        entries.push_back({folder + L"\\" + found.cFileName, found.dwFileAttributes});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const Entry& entry : entries) {
        const bool walk = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (walk) removeTree(entry.path);
    }
    for (const Entry& entry : entries) removeWide(entry.path, entry.attributes);
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

bool copyRegularFile(const std::string& source, const std::string& target) {
    const std::wstring from = systemPath(source);
    const DWORD attributes = attributesOf(from);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    // Fails when the target exists; a copy cut short is removed by the system.
    return ::CopyFileW(from.c_str(), systemPath(target).c_str(), TRUE) != 0;
}

bool moveNoReplace(const std::string& source, const std::string& target) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target refuses the move.
    return ::MoveFileExW(systemPath(source).c_str(), systemPath(target).c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

namespace {

std::string explain(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED: return "You do not have permission to write there.";
    case ERROR_WRITE_PROTECT: return "The disk is read-only.";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "The disk is full.";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "The folder does not exist.";
    default: return "The file could not be written (system error " + std::to_string(error) + ").";
    }
}

bool refuse(std::string* whyNot, const std::string& reason) {
    if (whyNot) *whyNot = reason;
    return false;
}

// The file that a save at path replaces: a symbolic link is followed, so that the file the user
// keeps behind it changes and the link stays.
bool resolveLinks(const std::wstring& path, std::wstring& target) {
    target = path;
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<wchar_t> text(32768);
    const DWORD length = ::GetFinalPathNameByHandleW(file, text.data(), DWORD(text.size()), FILE_NAME_NORMALIZED);
    ::CloseHandle(file);
    if (length == 0 || length >= text.size()) return false;
    target.assign(text.data(), length);
    return true;
}

bool processHasEnded(unsigned long process) {
    HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (!handle) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return ended;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* whyNot) {
    if (whyNot) whyNot->clear();
    if (path.empty() || (!data && size)) return refuse(whyNot, "Nothing to save.");
    std::wstring target;
    if (!resolveLinks(systemPath(path), target)) return refuse(whyNot, "The link leads to no file.");
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    removeStaleSaveFiles(narrow(folder));

    const DWORD replaced = attributesOf(target);
    if (replaced != INVALID_FILE_ATTRIBUTES) {
        if (replaced & FILE_ATTRIBUTE_DIRECTORY) return refuse(whyNot, "A folder of that name is in the way.");
        // MoveFileExW would refuse it too, but without a reason a user can act on.
        if (replaced & FILE_ATTRIBUTE_READONLY) return refuse(whyNot, "The file is read-only.");
    }
    // A fresh name made exclusively: nothing that already lies beside the file is written. The
    // replaced file's hidden, system and archive marks carry over.
    const DWORD kept = replaced == INVALID_FILE_ATTRIBUTES
                           ? FILE_ATTRIBUTE_NORMAL
                           : (replaced & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    const DWORD stamp = ::GetTickCount();
    for (DWORD attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder + L"\\" + widen(saveTemporaryName(narrow(name), ::GetCurrentProcessId(), stamp + attempt));
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return refuse(whyNot, explain(::GetLastError()));
    }
    if (file == INVALID_HANDLE_VALUE) return refuse(whyNot, explain(ERROR_FILE_EXISTS));
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    DWORD error = 0;
    while (!error && done < size) {
        const DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD put = 0;
        if (!::WriteFile(file, bytes + done, chunk, &put, nullptr))
            error = ::GetLastError();
        else if (put == 0)
            error = ERROR_DISK_FULL;
        else
            done += put;
    }
    if (!error && !::FlushFileBuffers(file)) error = ::GetLastError();
    if (!::CloseHandle(file) && !error) error = ::GetLastError();
    // Written through: the move has reached the disk, folder entry included, when it returns.
    if (!error && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error) {
        ::DeleteFileW(temporary.c_str());
        return refuse(whyNot, explain(error));
    }
    return true;
}

void removeStaleSaveFiles(const std::string& folder) {
    const std::wstring top = entryPath(folder);
    WIN32_FIND_DATAW found;
    HANDLE search =
        ::FindFirstFileExW((top + L"\\.*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    std::vector<std::wstring> stale;
    do {
        unsigned long process = 0;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !isSaveTemporaryName(narrow(found.cFileName), process))
            continue;
        const bool old = ticks(now) > ticks(found.ftLastWriteTime) + ULONGLONG(kStaleSaveSeconds) * 10000000u;
        if (old || processHasEnded(process)) stale.push_back(top + L"\\" + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& path : stale) {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }
}

bool removeEntry(const std::string& path) {
    const std::wstring entry = entryPath(path);
    const DWORD attributes = attributesOf(entry);
    return attributes != INVALID_FILE_ATTRIBUTES && removeWide(entry, attributes);
}

void removeContents(const std::string& folder) {
    const std::wstring top = entryPath(folder);
    const DWORD attributes = attributesOf(top);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    removeTree(top);
}

// The temporary folder is the user's own; a folder made there inherits its access rights.
bool isPrivateFolder(const std::string& path) {
    const DWORD attributes = attributesOf(entryPath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool makePrivateFolder(const std::string& path) {
    if (!::CreateDirectoryW(entryPath(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    return isPrivateFolder(path);
}

}  // namespace fsops
