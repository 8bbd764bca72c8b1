#include "plugin/FileDialog.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

FileDialogHook& hook() {
    static FileDialogHook installed;
    return installed;
}

// Runs the program with its arguments and returns what it wrote to standard output; false
// when it could not be started or did not end with status 0 (cancelled).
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
        if (n > 0)
            output.append(buffer, std::size_t(n));
        else if (!(n < 0 && errno == EINTR))
            break;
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

std::string asFolder(const std::string& folder) {
    if (folder.empty()) return std::string();
    return folder.back() == '/' ? folder : folder + "/";
}

std::vector<std::string> runDesktopDialog(const FileDialogRequest& request) {
    std::string output;
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--separator=\n"};
    if (!request.title.empty()) zenity.push_back("--title=" + request.title);
    if (!request.initialDirectory.empty()) zenity.push_back("--filename=" + asFolder(request.initialDirectory));
    if (request.style == FileDialogRequest::kSelectSaveFile) zenity.push_back("--save");
    if (request.style == FileDialogRequest::kSelectDirectory) zenity.push_back("--directory");
    if (request.allowMultiple && request.style == FileDialogRequest::kSelectFile) zenity.push_back("--multiple");
    if (request.style != FileDialogRequest::kSelectDirectory) {
        for (const CodecFileType& type : request.types)
            zenity.push_back("--file-filter=" + type.name + " | *." + type.extension);
    }
    if (runProgram(zenity, output)) return splitLines(output);

    output.clear();
    std::vector<std::string> kdialog = {"kdialog"};
    if (!request.title.empty()) kdialog.insert(kdialog.end(), {"--title", request.title});
    std::string filter;
    for (const CodecFileType& type : request.types)
        filter += (filter.empty() ? "" : "\n") + std::string("*.") + type.extension + "|" + type.name;
    const std::string folder = request.initialDirectory.empty() ? std::string(".") : request.initialDirectory;
    if (request.style == FileDialogRequest::kSelectDirectory) {
        kdialog.insert(kdialog.end(), {"--getexistingdirectory", folder});
    } else if (request.style == FileDialogRequest::kSelectSaveFile) {
        kdialog.insert(kdialog.end(), {"--getsavefilename", folder, filter});
    } else {
        kdialog.push_back("--getopenfilename");
        if (request.allowMultiple) kdialog.insert(kdialog.end(), {"--multiple", "--separate-output"});
        kdialog.insert(kdialog.end(), {folder, filter});
    }
    if (runProgram(kdialog, output)) return splitLines(output);
    return {};
}

}  // namespace

std::vector<std::string> runFileDialog(const FileDialogRequest& request) {
    std::vector<std::string> chosen = hook() ? hook()(request) : runDesktopDialog(request);
    if (!request.allowMultiple && chosen.size() > 1) chosen.resize(1);
    return chosen;
}

void setFileDialogHook(FileDialogHook hook_) { hook() = std::move(hook_); }
