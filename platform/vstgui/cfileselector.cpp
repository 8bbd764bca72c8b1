#include "platform/vstgui/cfileselector.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

CNewFileSelector::RunHook& runHook() {
    static CNewFileSelector::RunHook hook;
    return hook;
}

// Runs the program with its arguments and returns what it wrote to standard output;
// false when it could not be started or did not end with status 0 (cancelled).
bool runProgram(const std::vector<std::string>& arguments, std::string& output) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (started != 0) {
        ::close(channel[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, std::size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string startPath(const std::string& folder) {
    if (folder.empty()) return std::string();
    return folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

CFileExtension::CFileExtension(const std::string& description, const std::string& extension,
                               const std::string& mimeType, int32_t macType)
    : description_(description), extension_(extension), mimeType_(mimeType), macType_(macType) {}

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) { return new CNewFileSelector(parent, style); }

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
    if (hasDefaultExtension_)
        extensions_.front() = extension;
    else
        extensions_.insert(extensions_.begin(), extension);
    hasDefaultExtension_ = true;
}

bool CNewFileSelector::runModal() {
    result_ = runHook() ? runHook()(*this) : runModalInternal();
    if (!allowMultiple_ && result_.size() > 1) result_.resize(1);
    return !result_.empty();
}

const char* CNewFileSelector::getSelectedFile(uint32_t index) const {
    return index < result_.size() ? result_[index].c_str() : nullptr;
}

void CNewFileSelector::forget() {
    if (--references_ <= 0) delete this;
}

void CNewFileSelector::setRunHook(RunHook hook) { runHook() = std::move(hook); }

std::vector<std::string> CNewFileSelector::runModalInternal() {
    std::string output;
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--separator=\n"};
    if (!title_.empty()) zenity.push_back("--title=" + title_);
    const std::string start = startPath(initialDirectory_) + defaultSaveName_;
    if (!start.empty()) zenity.push_back("--filename=" + start);
    if (style_ == kSelectSaveFile) zenity.push_back("--save");
    if (style_ == kSelectDirectory) zenity.push_back("--directory");
    if (allowMultiple_ && style_ == kSelectFile) zenity.push_back("--multiple");
    if (style_ != kSelectDirectory) {
        for (const CFileExtension& extension : extensions_)
            zenity.push_back("--file-filter=" + extension.getDescription() + " | *." + extension.getExtension());
    }
    if (runProgram(zenity, output)) return splitLines(output);

    output.clear();
    std::vector<std::string> kdialog = {"kdialog"};
    if (!title_.empty()) kdialog.insert(kdialog.end(), {"--title", title_});
    std::string filter;
    for (const CFileExtension& extension : extensions_)
        filter += (filter.empty() ? "" : "\n") + std::string("*.") + extension.getExtension() + "|" +
                  extension.getDescription();
    const std::string folder = initialDirectory_.empty() ? std::string(".") : initialDirectory_;
    if (style_ == kSelectDirectory) {
        kdialog.insert(kdialog.end(), {"--getexistingdirectory", folder});
    } else if (style_ == kSelectSaveFile) {
        kdialog.insert(kdialog.end(), {"--getsavefilename", startPath(folder) + defaultSaveName_, filter});
    } else {
        kdialog.push_back("--getopenfilename");
        if (allowMultiple_) kdialog.insert(kdialog.end(), {"--multiple", "--separate-output"});
        kdialog.insert(kdialog.end(), {folder, filter});
    }
    if (runProgram(kdialog, output)) return splitLines(output);
    return {};
}
