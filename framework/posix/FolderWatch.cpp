// Folder watching through inotify: one watch per folder on a non-blocking descriptor.
#include "framework/files/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_set>

namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF |
                             IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct FolderWatch::System {
    int fd = -1;
    std::map<int, std::string> folders;  // watch descriptor -> path

    void add(const std::string& path) {
        const int watch = ::inotify_add_watch(fd, path.c_str(), kEvents);
        if (watch >= 0) folders[watch] = path;
    }
};

FolderWatch::FolderWatch() : system_(std::make_unique<System>()) {
    system_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderWatch::~FolderWatch() {
    if (system_->fd >= 0) ::close(system_->fd);
}

void FolderWatch::setFolders(const std::vector<std::string>& folders) {
    System& s = *system_;
    if (s.fd < 0) return;
    // A library can hold thousands of folders: one lookup each, not a walk of the list.
    const std::unordered_set<std::string> wanted(folders.begin(), folders.end());
    std::erase_if(s.folders, [&](const auto& entry) {
        if (wanted.count(entry.second) != 0) return false;
        ::inotify_rm_watch(s.fd, entry.first);
        return true;
    });
    // Adding a folder watched already gives its own descriptor back: no double entries.
    for (const std::string& path : folders) s.add(path);
}

std::vector<std::string> FolderWatch::takeChanged() {
    System& s = *system_;
    std::vector<std::string> changed;
    if (s.fd < 0) return changed;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(s.fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder may have changed.
                for (const auto& [watch, path] : s.folders) changed.push_back(path);
                continue;
            }
            const auto found = s.folders.find(event->wd);
            if (found == s.folders.end()) continue;
            const std::string folder = found->second;
            if (event->mask & IN_IGNORED) {
                s.folders.erase(found);
                continue;
            }
            changed.push_back(folder);
            // A folder made inside is watched at once, so files put into it right after count.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR) && event->len > 0)
                s.add(folder + "/" + event->name);
        }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}
