// Win32 tree changes: CopyFileW and MoveFileExW that never replace, removal that deletes a
// reparse point (a symbolic link, a junction) as itself and never walks into it.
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

bool replaceFileAtomically(const std::string& path, const void* data, std::size_t size) {
    if (path.empty() || (!data && size)) return false;
    const std::wstring target = systemPath(path);
    // A fresh name made exclusively: nothing that already lies beside the file is written.
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    const DWORD stamp = ::GetCurrentProcessId() ^ ::GetTickCount();
    for (DWORD attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + L".saving-" + std::to_wstring(stamp + attempt);
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD put = 0;
        if (!::WriteFile(file, bytes + done, chunk, &put, nullptr) || put == 0)
            ok = false;
        else
            done += put;
    }
    if (ok && !::FlushFileBuffers(file)) ok = false;
    if (!::CloseHandle(file)) ok = false;
    if (ok && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    if (!ok) ::DeleteFileW(temporary.c_str());
    return ok;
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
