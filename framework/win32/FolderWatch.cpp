// Folder watching through ReadDirectoryChangesW: one overlapped read per topmost folder, with
// the folders below it, polled without waiting.
#include "framework/files/FolderWatch.h"

#include <windows.h>

#include <algorithm>

#include "framework/files/PathUtils.h"
#include "framework/win32/WideText.h"

namespace {

// Keeps one overlapped directory read pending per watched folder and turns what it delivers into a
// sorted list of changed folders. setFolders reduces the wanted paths to the topmost ones, closes
// watches that are no longer wanted and starts reads for new ones. takeChanged polls each read's
// event, turns the buffer into folder paths and only then starts the next read into the same
// buffer. The system writes there while a read is pending, so a watch must keep its address and
// finish its read before its memory goes.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_SIZE;

}  // namespace

struct FolderWatch::System {
    // One topmost folder and its read in flight.
    struct Watched {
        std::string path;
        HANDLE folder = INVALID_HANDLE_VALUE;
        OVERLAPPED overlapped{};
        // ReadDirectoryChangesW needs a DWORD-aligned buffer, and takeChanged reads the records in
        // place.
        alignas(DWORD) char buffer[16384];
        bool reading = false;

        bool read() {
            reading = ::ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, kFilter, nullptr, &overlapped,
                                              nullptr) != 0;
            return reading;
        }
        ~Watched() {
            if (folder != INVALID_HANDLE_VALUE) {
                ::CancelIoEx(folder, &overlapped);
                DWORD ignored = 0;
                // Cancelling only asks the read to end. Waiting here keeps the system from writing
                // into buffer and overlapped after they are freed.
                if (reading) ::GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
                ::CloseHandle(folder);
            }
            if (overlapped.hEvent) ::CloseHandle(overlapped.hEvent);
        }
    };

    // Held by pointer, so growing or erasing the vector does not move a buffer the system is still
    // using.
    std::vector<std::unique_ptr<Watched>> watched;
};

FolderWatch::FolderWatch() : system_(std::make_unique<System>()) {}

FolderWatch::~FolderWatch() = default;

void FolderWatch::setFolders(const std::vector<std::string>& folders) {
    // Each folder below another listed one is watched with it.
    std::vector<std::string> topmost;
    for (const std::string& path : folders) {
        // path is also compared with itself, so isPathBelow has to be false for equal paths, or no
        // folder would be left. With C:\a and C:\a\b listed, only C:\a stays.
        const bool covered = std::any_of(folders.begin(), folders.end(),
                                         [&](const std::string& other) { return isPathBelow(path, other); });
        if (!covered && std::find(topmost.begin(), topmost.end(), path) == topmost.end()) topmost.push_back(path);
    }
    auto& watched = system_->watched;
    std::erase_if(watched, [&](const std::unique_ptr<System::Watched>& w) {
        return std::find(topmost.begin(), topmost.end(), w->path) == topmost.end();
    });
    for (const std::string& path : topmost) {
        if (std::any_of(watched.begin(), watched.end(), [&](const auto& w) { return w->path == path; })) continue;
        auto w = std::make_unique<System::Watched>();
        w->path = path;
        w->folder = ::CreateFileW(systemPath(path).c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (w->folder == INVALID_HANDLE_VALUE) continue;
        w->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Dropping w closes its handles. As the path never enters watched, the next setFolders
        // call tries it again.
        if (!w->overlapped.hEvent || !w->read()) continue;
        watched.push_back(std::move(w));
    }
}

std::vector<std::string> FolderWatch::takeChanged() {
    std::vector<std::string> changed;
    for (const std::unique_ptr<System::Watched>& w : system_->watched) {
        if (!w->reading || ::WaitForSingleObject(w->overlapped.hEvent, 0) != WAIT_OBJECT_0) continue;
        DWORD length = 0;
        const bool done = ::GetOverlappedResult(w->folder, &w->overlapped, &length, FALSE) != 0;
        w->reading = false;
        ::ResetEvent(w->overlapped.hEvent);
        if (!done || length == 0) {
            // More changes than the buffer held, or the folder itself went: the whole folder.
            changed.push_back(w->path);
        } else {
            // The folder each change happened in, below the watched one.
            for (DWORD at = 0;;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(w->buffer + at);
                // FileNameLength counts bytes, and the name has no terminating zero. Under C:\p, a
                // change to sub\a.txt reports C:\p\sub, and one to a.txt reports C:\p.
                std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
                const std::size_t slash = name.find_last_of(L'\\');
                changed.push_back(slash == std::wstring::npos ? w->path
                                                              : w->path + "\\" + narrow(name.substr(0, slash)));
                if (info->NextEntryOffset == 0) break;
                at += info->NextEntryOffset;
            }
        }
        // Changes made between two reads are held by the system with the open folder handle, and
        // this read delivers them.
        w->read();
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}
