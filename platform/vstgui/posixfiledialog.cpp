// File dialogs on Linux: the desktop's dialog program (zenity, else kdialog) runs as a child
// process beside the host, its arguments an argument vector (never a shell), its answer read
// from a pipe that never makes the user-interface thread wait.
#include "platform/vstgui/platformfiledialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <thread>

extern char** environ;

namespace VSTGUI {

namespace {

// More than any list of paths a person picks: what runs past it is no answer.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
// How long a dialog program asked to end may take before it is killed.
constexpr auto kTerminateGrace = std::chrono::milliseconds(500);

// The first of the names that is an executable file on the PATH, or empty.
std::string findProgram(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const char* name : names) {
        std::size_t start = 0;
        while (start <= folders.size()) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
    }
    return {};
}

class ChildDialog : public IPlatformFileDialog {
public:
    ChildDialog(pid_t child, int output) : child_(child), output_(output) {}

    ~ChildDialog() override {
        if (child_ > 0) {
            // The program and anything it started: it runs in a process group of its own.
            kill(-child_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
            while (!reap(WNOHANG) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (child_ > 0) {
                kill(-child_, SIGKILL);
                reap(0);
            }
        }
        if (output_ >= 0) close(output_);
    }

    bool poll(std::vector<std::string>& chosen, std::string& error) override {
        drain();
        if (tooLong_) {
            error = "The file dialog program answered with more than a list of paths.";
            return true;  // the destructor ends the program
        }
        if (child_ > 0 && !reap(WNOHANG)) return false;
        drain();  // what the program wrote before it ended
        if (tooLong_) {
            error = "The file dialog program answered with more than a list of paths.";
            return true;
        }
        if (signalled_) {
            error = "The file dialog program ended unexpectedly (signal " + std::to_string(code_) + ").";
            return true;
        }
        // 1 is a cancel for both programs.
        if (code_ == 1) return true;
        if (code_ != 0) {
            error = "The file dialog program failed (exit status " + std::to_string(code_) + ").";
            return true;
        }
        std::size_t start = 0;
        while (start < answer_.size()) {
            std::size_t end = answer_.find('\n', start);
            if (end == std::string::npos) end = answer_.size();
            if (end > start) chosen.push_back(answer_.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

private:
    // Reads what is there without waiting.
    void drain() {
        char buffer[4096];
        while (output_ >= 0 && !tooLong_) {
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n > 0) {
                answer_.append(buffer, std::size_t(n));
                tooLong_ = answer_.size() > kMaxAnswerBytes;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return;  // nothing more now (EAGAIN) or ever (end of file)
            }
        }
    }

    // True once the program has ended (its status kept) or is not ours to wait for any more.
    bool reap(int options) {
        int status = 0;
        pid_t done;
        while ((done = waitpid(child_, &status, options)) < 0 && errno == EINTR) {
        }
        if (done == 0) return false;
        if (done < 0) {
            // A host that ignores SIGCHLD has it reaped by the system: its output is the answer.
            code_ = answer_.empty() ? 1 : 0;
        } else if (WIFSIGNALED(status)) {
            signalled_ = true;
            code_ = WTERMSIG(status);
        } else {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
        child_ = -1;
        return true;
    }

    pid_t child_;
    int output_;
    std::string answer_;
    bool tooLong_ = false;
    bool signalled_ = false;
    int code_ = 0;
};

}  // namespace

std::unique_ptr<IPlatformFileDialog> startPlatformFileDialog(const CNewFileSelector::Request& request,
                                                             const std::vector<std::string>& command,
                                                             std::string& error) {
    std::vector<std::string> words = command;
    const std::string program = words.empty() ? findProgram({"zenity", "kdialog"}) : words.front();
    if (program.empty()) {
        error = "No file dialog program was found: install zenity (or kdialog) to load and save files.";
        return nullptr;
    }
    std::vector<std::string> arguments = CNewFileSelector::dialogCommand(request, program);
    if (words.empty()) words.push_back(program);
    words.insert(words.end(), arguments.begin() + 1, arguments.end());

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "The file dialog could not be started (no pipe).";
        return nullptr;
    }
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The host's own descriptors stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own, so that ending it reaches what it started; the host's blocked or
    // ignored signals are not the dialog's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        error = "The file dialog program \"" + words.front() + "\" could not be started.";
        return nullptr;
    }
    return std::make_unique<ChildDialog>(child, pipeFds[0]);
}

}  // namespace VSTGUI
