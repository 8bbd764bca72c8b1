#include "platform/vstgui/cfileselector.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <strings.h>

#if !defined(_WIN32)
extern char** environ;
#endif

namespace VSTGUI {

namespace {

CNewFileSelector::Runner& runner() {
    static CNewFileSelector::Runner r;
    return r;
}

std::string baseName(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

std::string patterns(const CFileExtension& extension) {
    std::string upper = extension.getExtension();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string("*.") + extension.getExtension() + " *." + upper;
}

#if defined(_WIN32)
// The common dialogs come with the editor's Windows side; until then no dialog runs.
bool desktopDialog(const CNewFileSelector::Request&, std::vector<std::string>&) { return false; }
#else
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

// Runs the program with its output on a pipe; false unless it ended with status 0.
bool runDialog(const std::vector<std::string>& command, std::string& output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The host's own descriptors stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool desktopDialog(const CNewFileSelector::Request& request, std::vector<std::string>& chosen) {
    const std::string program = findProgram({"zenity", "kdialog"});
    if (program.empty()) return false;
    std::string output;
    if (!runDialog(CNewFileSelector::dialogCommand(request, program), output)) return false;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) chosen.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    if (!request.allowMultiple && chosen.size() > 1) chosen.resize(1);
    return !chosen.empty();
}
#endif

}  // namespace

const IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

CFileExtension::CFileExtension(const char* description, const char* extension, const char* mimeType, int32_t macType)
    : description_(description ? description : ""),
      extension_(extension ? extension : ""),
      mimeType_(mimeType ? mimeType : ""),
      macType_(macType) {
    if (!extension_.empty() && extension_[0] == '.') extension_.erase(0, 1);
}

CFileExtension::CFileExtension(const CFileExtension& other)
    : CBaseObject(),
      description_(other.description_),
      extension_(other.extension_),
      mimeType_(other.mimeType_),
      macType_(other.macType_) {}

bool CFileExtension::operator==(const CFileExtension& other) const {
    return strcasecmp(extension_.c_str(), other.extension_.c_str()) == 0 && mimeType_ == other.mimeType_;
}

CNewFileSelector* CNewFileSelector::create(CFrame*, Style style) { return new CNewFileSelector(style); }

void CNewFileSelector::addFileExtension(const CFileExtension& extension) { request_.extensions.push_back(extension); }

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
    for (std::size_t i = 0; i < request_.extensions.size(); ++i) {
        if (request_.extensions[i] == extension) {
            request_.defaultExtension = int32_t(i);
            return;
        }
    }
    request_.extensions.push_back(extension);
    request_.defaultExtension = int32_t(request_.extensions.size() - 1);
}

bool CNewFileSelector::runModal() {
    result_.clear();
    const bool chosen = runner() ? runner()(request_, result_) : desktopDialog(request_, result_);
    if (!chosen) result_.clear();
    return !result_.empty();
}

bool CNewFileSelector::run(CBaseObject* delegate) {
    const bool chosen = runModal();
    if (chosen && delegate) delegate->notify(this, kSelectEndMessage);
    return chosen;
}

const char* CNewFileSelector::getSelectedFile(uint32_t index) const {
    return index < result_.size() ? result_[index].c_str() : nullptr;
}

void CNewFileSelector::setRunner(Runner r) { runner() = std::move(r); }

std::vector<std::string> CNewFileSelector::dialogCommand(const Request& request, const std::string& program) {
    std::vector<std::string> command{program};
    if (program.empty()) return {};
    std::string start = request.initialDirectory;
    if (!start.empty() && start.back() != '/') start += '/';
    if (baseName(program) == "kdialog") {
        if (!request.title.empty()) command.insert(command.end(), {"--title", request.title});
        std::string filter;
        for (const CFileExtension& e : request.extensions) {
            if (!filter.empty()) filter += "\n";
            filter += patterns(e) + "|" + e.getDescription();
        }
        switch (request.style) {
        case kSelectDirectory: command.insert(command.end(), {"--getexistingdirectory", start.empty() ? "." : start}); break;
        case kSelectSaveFile: command.insert(command.end(), {"--getsavefilename", start + request.defaultSaveName}); break;
        default:
            if (request.allowMultiple) command.insert(command.end(), {"--multiple", "--separate-output"});
            command.insert(command.end(), {"--getopenfilename", start.empty() ? "." : start});
            break;
        }
        if (request.style != kSelectDirectory && !filter.empty()) command.push_back(filter);
        return command;
    }
    // zenity
    command.push_back("--file-selection");
    if (!request.title.empty()) command.push_back("--title=" + request.title);
    if (request.style == kSelectDirectory) command.push_back("--directory");
    if (request.style == kSelectSaveFile) command.insert(command.end(), {"--save", "--confirm-overwrite"});
    if (request.style == kSelectFile && request.allowMultiple) command.insert(command.end(), {"--multiple", "--separator=\n"});
    const std::string name = request.style == kSelectSaveFile ? request.defaultSaveName : "";
    if (!start.empty() || !name.empty()) command.push_back("--filename=" + start + name);
    if (request.style != kSelectDirectory) {
        // The default type first, as the dialog opens on its first filter.
        std::vector<std::size_t> order;
        if (request.defaultExtension >= 0 && std::size_t(request.defaultExtension) < request.extensions.size())
            order.push_back(std::size_t(request.defaultExtension));
        for (std::size_t i = 0; i < request.extensions.size(); ++i)
            if (int32_t(i) != request.defaultExtension) order.push_back(i);
        for (std::size_t i : order) {
            const CFileExtension& e = request.extensions[i];
            command.push_back(std::string("--file-filter=") + e.getDescription() + " | " + patterns(e));
        }
    }
    return command;
}

}  // namespace VSTGUI
