// Helpers started with posix_spawn and argv; xdg-open for folders and links.
#include "framework/files/ShellLaunch.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Guards both the launch handler and the list of children.
std::mutex& launchMutex() {
    static std::mutex mutex;
    return mutex;
}

// Helpers started but not yet collected; touch the list only with launchMutex held.
std::vector<pid_t>& pendingChildren() {
    static std::vector<pid_t> children;
    return children;
}

std::function<bool(const std::vector<std::string>&)>& launchHandler() {
    static std::function<bool(const std::vector<std::string>&)> handler;
    return handler;
}

// Collects ended helpers without waiting, so they do not stay behind as zombies. It runs at each
// real launch, before the new child is added. ECHILD means the child was already collected
// elsewhere, so its entry is dropped too.
void reapFinished() {
    auto& children = pendingChildren();
    for (std::size_t i = 0; i < children.size();) {
        pid_t result = ::waitpid(children[i], nullptr, WNOHANG);
        if (result == children[i] || (result < 0 && errno == ECHILD))
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// An argument beginning with "-" would be read as an option.
std::string asOperand(const std::string& text) { return (!text.empty() && text[0] == '-') ? "./" + text : text; }

}  // namespace

// An empty handler brings back real launches.
void setLaunchHandlerForTesting(std::function<bool(const std::vector<std::string>&)> handler) {
    std::lock_guard<std::mutex> lock(launchMutex());
    launchHandler() = std::move(handler);
}

bool launchProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::lock_guard<std::mutex> lock(launchMutex());
    // The handler runs with the mutex held, so it must not call launchProgram or set a handler
    // itself.
    if (launchHandler()) return launchHandler()(argv);
    reapFinished();
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The host may block or catch signals; the helper starts with defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The actions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int result = posix_spawnp(&child, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // Success means the helper was started; its exit status is not looked at.
    if (result != 0) return false;
    pendingChildren().push_back(child);
    return true;
}

bool revealInFileManager(const std::string& path) {
    if (path.empty()) return false;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    // "/a/b/" opens "/a", "/a" opens "/", and a bare "b" opens ".".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
    return launchProgram({"xdg-open", asOperand(folder)});
}

bool openWebLink(const std::string& url) { return isWebLink(url) && launchProgram({"xdg-open", url}); }
