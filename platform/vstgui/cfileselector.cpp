/*
 * Shows file dialogs and hands their answers to a callback. run() enters the selector in a list
 * shared by all frames and starts the platform dialog; collect(), reached from run() itself and
 * from the frame's idle, polls it until it has an answer. finish() then checks that answer against
 * the request, stores it and calls back. A list entry owns one reference to its selector, and
 * whatever removes the entry must release it: an answer, a failed start, cancel() or closeFrame().
 * Nothing here locks, so all of it relies on staying on the UI thread.
 */
#include "platform/vstgui/cfileselector.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <strings.h>

#include "framework/files/CFile.h"
#include "framework/files/PathRules.h"
#include "framework/system/MessageBox.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/platformfiledialog.h"

namespace VSTGUI {

namespace {

// A dialog shown and not yet answered; the list holds a reference to its selector.
struct OpenDialog {
    CNewFileSelector* selector;
    std::unique_ptr<IPlatformFileDialog> dialog;  // null while a modal dialog is being shown
};

// At most one per frame; the frames' idle completes them.
std::vector<OpenDialog>& openDialogs() {
    static std::vector<OpenDialog> list;
    return list;
}

std::vector<std::string>& dialogProgram() {
    static std::vector<std::string> command;
    return command;
}

std::string baseName(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// Lists the lower and upper case forms for filters that compare case: "wav" gives "*.wav *.WAV".
// The cast to unsigned char is needed because toupper is undefined for negative values.
std::string patterns(const CFileExtension& extension) {
    std::string upper = extension.getExtension();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string("*.") + extension.getExtension() + " *." + upper;
}

// 1 a folder, 0 something else, -1 nothing there.
int kindAt(const std::string& path) {
    CFile entry(storedPathFromText(path));
    if (!entry.existsOnDisk()) return -1;
    return entry.isFolder() ? 1 : 0;
}

// The folder a file is saved in; a drive's root keeps its separator ("C:\\").
std::string folderOf(const std::string& path) {
    std::string folder = CFile(storedPathFromText(path)).getFolderPath();
    // Without the separator, "C:" would mean the drive's current folder and not its root.
    if (folder.size() == 2 && folder[1] == ':') folder += pathSeparator();
    return folder;
}

// The user learns why a dialog showed nothing or its answer was not taken.
void tellUser(CFrame* frame, const std::string& text) {
    showMessageBox(frame ? frame->getSystemWindow() : nullptr, kMessageIconWarning, kMessageButtonsOk, "File Dialog",
                   text);
}

}  // namespace

const IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

CFileExtension::CFileExtension(const char* description, const char* extension, const char* mimeType, int32_t macType)
    : description_(description ? description : ""),
      extension_(extension ? extension : ""),
      mimeType_(mimeType ? mimeType : ""),
      macType_(macType) {
    // Drops one leading dot, so ".wav" and "wav" compare equal and patterns() does not produce
    // "*..wav".
    if (!extension_.empty() && extension_[0] == '.') extension_.erase(0, 1);
}

CFileExtension::CFileExtension(const CFileExtension& other)
    : CBaseObject(),
      description_(other.description_),
      extension_(other.extension_),
      mimeType_(other.mimeType_),
      macType_(other.macType_) {}

// "WAV" equals "wav" here, while the MIME type must match exactly. Description and Mac type play
// no part.
bool CFileExtension::operator==(const CFileExtension& other) const {
    return strcasecmp(extension_.c_str(), other.extension_.c_str()) == 0 && mimeType_ == other.mimeType_;
}

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) { return new CNewFileSelector(parent, style); }

CNewFileSelector::~CNewFileSelector() = default;

void CNewFileSelector::addFileExtension(const CFileExtension& extension) { request_.extensions.push_back(extension); }

// An equal type already listed is reused, so the dialog does not offer it twice. The index stays
// valid because types are only ever appended.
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

// The result is false in every case, so that run() can report and return in one statement.
bool CNewFileSelector::refuse(const std::string& why) {
    error_ = why;
    tellUser(frame_, why);
    return false;
}

bool CNewFileSelector::run(CallbackFunc callback) {
    result_.clear();
    error_.clear();
    // Selectors without a frame count as sharing one, since two null frames compare equal.
    for (const OpenDialog& open : openDialogs())
        if (open.selector == this || open.selector->frame_ == frame_)
            return refuse("A file dialog is open already: finish it first.");
#if !defined(_WIN32)
    // The answer comes back through the frame's idle.
    if (!frame_) return refuse("File dialogs need the editor's window open.");
#endif
    request_.parentWindow = frame_ ? frame_->getSystemWindow() : nullptr;
    // Entered before the dialog starts, because a modal one runs its message loop inside the start
    // call. The entry makes a second run() refuse meanwhile and lets closeFrame() find this
    // selector.
    remember();
    openDialogs().push_back({this, nullptr});
    callback_ = std::move(callback);
    std::string error;
    std::unique_ptr<IPlatformFileDialog> dialog = startPlatformFileDialog(request_, dialogProgram(), error);
    auto& open = openDialogs();
    // Searched anew, as the list may have changed during the start. Only the pointer is compared:
    // closeFrame() may have released the last reference, so no member may be read until the entry
    // is found.
    const auto entry = std::find_if(open.begin(), open.end(), [this](const OpenDialog& o) { return o.selector == this; });
    // A modal dialog's own message loop may have closed the frame meanwhile: nobody is waiting.
    if (entry == open.end()) return false;
    if (!dialog) {
        // Removed before the message is shown, so that a frame closing meanwhile cannot find the
        // entry and release the reference a second time. The release comes last because refuse()
        // still uses this object.
        open.erase(entry);
        callback_ = nullptr;
        const bool shown = refuse(error);
        forget();
        return shown;
    }
    entry->dialog = std::move(dialog);
    // This may release the last reference, so nothing of the object is touched afterwards.
    collect(frame_, this);  // a modal dialog has its answer already
    return true;
}

bool CNewFileSelector::run(CBaseObject* delegate) {
    if (delegate) delegate->remember();
    // The callback can be copied, so its copies share one hold on the delegate. The hold ends with
    // the last copy, also when cancel() or closeFrame() drops the callback unused.
    std::shared_ptr<CBaseObject> kept(delegate, [](CBaseObject* d) {
        if (d) d->forget();
    });
    return run([kept](CNewFileSelector* selector) {
        if (kept && selector->getNumSelectedFiles() > 0) kept->notify(selector, kSelectEndMessage);
    });
}

void CNewFileSelector::collect(CFrame* frame, const CNewFileSelector* only) {
    auto& open = openDialogs();
    for (std::size_t i = 0; i < open.size(); ++i) {
        CNewFileSelector* selector = open[i].selector;
        // An entry without a dialog belongs to a start still in progress, so there is nothing to
        // poll yet.
        if (selector->frame_ != frame || (only && selector != only) || !open[i].dialog) continue;
        std::vector<std::string> chosen;
        std::string error;
        if (!open[i].dialog->poll(chosen, error)) continue;
        // Taken out first, so the callback can run this selector again without being refused over
        // its own old entry. The entry's reference is kept until after finish(), which keeps the
        // selector alive through its callback.
        open.erase(open.begin() + std::ptrdiff_t(i));
        selector->finish(std::move(chosen), error);
        selector->forget();
        return;  // one per frame; the callback may have changed the list
    }
}

// An empty choice without an error is a cancelled dialog: no message is shown. Cancelled and
// failed dialogs both still call back, with no files selected.
void CNewFileSelector::finish(std::vector<std::string> chosen, const std::string& error) {
    std::string why = error;
    if (why.empty() && !chosen.empty() && !checkAnswer(request_, chosen, why))
        why = "The file dialog's answer was not taken: " + why;
    if (!why.empty()) {
        chosen.clear();
        error_ = why;
        tellUser(frame_, why);
    }
    result_ = std::move(chosen);
    // Moved out before the call, because the callback may start run() again and set a new one,
    // which clearing afterwards would lose.
    CallbackFunc callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) callback(this);
}

void CNewFileSelector::idleFrame(CFrame* frame) { collect(frame, nullptr); }

void CNewFileSelector::closeFrame(CFrame* frame) {
    // The entries leave the shared list before any dialog is destroyed or reference released, so
    // nothing triggered by that can meet a half-ended entry.
    std::vector<OpenDialog> ending;
    auto& open = openDialogs();
    for (auto it = open.begin(); it != open.end();) {
        if (it->selector->frame_ == frame) {
            ending.push_back(std::move(*it));
            it = open.erase(it);
        } else {
            ++it;
        }
    }
    for (OpenDialog& dialog : ending) {
        dialog.dialog.reset();
        dialog.selector->callback_ = nullptr;
        // Cleared before the release, as others may keep the selector longer than the frame lives.
        dialog.selector->frame_ = nullptr;
        dialog.selector->forget();
    }
}

void CNewFileSelector::cancel() {
    auto& open = openDialogs();
    const auto entry = std::find_if(open.begin(), open.end(), [this](const OpenDialog& o) { return o.selector == this; });
    if (entry == open.end()) return;
    // Works for a modal dialog still starting too: the pointer is null then, and run() finds its
    // entry gone and returns false.
    std::unique_ptr<IPlatformFileDialog> dialog = std::move(entry->dialog);
    open.erase(entry);
    dialog.reset();
    callback_ = nullptr;
    // Has to be last, since it may destroy this object.
    forget();
}

bool CNewFileSelector::isRunning() const {
    const auto& open = openDialogs();
    return std::any_of(open.begin(), open.end(), [this](const OpenDialog& o) { return o.selector == this; });
}

bool CNewFileSelector::checkAnswer(const Request& request, const std::vector<std::string>& chosen, std::string& why) {
    if (chosen.size() > 1 && !(request.style == kSelectFile && request.allowMultiple)) {
        why = "more than one path came back.";
        return false;
    }
    for (const std::string& path : chosen) {
        // Refuses control characters such as a newline. Bytes of 0x80 and up, as in UTF-8 names,
        // are negative where char is signed, and the first test lets them through.
        const bool plain = std::none_of(path.begin(), path.end(), [](char c) { return c >= 0 && c < ' '; });
        if (!plain || !isAbsolutePath(path)) {
            why = "\"" + (plain ? path : std::string("(unreadable text)")) + "\" is not a full path.";
            return false;
        }
        const int kind = kindAt(path);
        bool fits = false;
        switch (request.style) {
        case kSelectDirectory: fits = kind == 1; break;
        // The file may exist or not: for "/a/b.wav", "/a" must be a folder and "/a/b.wav" must not
        // be one.
        case kSelectSaveFile: fits = kind != 1 && kindAt(folderOf(path)) == 1; break;
        default: fits = kind == 0; break;
        }
        if (!fits) {
            why = "\"" + path + "\" " +
                  (request.style == kSelectDirectory ? "is no folder."
                   : request.style == kSelectSaveFile ? "is not in an existing folder."
                                                      : "is no file.");
            return false;
        }
    }
    return true;
}

// The pointer lasts until the next run() clears the results.
const char* CNewFileSelector::getSelectedFile(uint32_t index) const {
    return index < result_.size() ? result_[index].c_str() : nullptr;
}

void CNewFileSelector::setDialogProgram(std::vector<std::string> command) { dialogProgram() = std::move(command); }

std::vector<std::string> CNewFileSelector::dialogCommand(const Request& request, const std::string& program) {
    std::vector<std::string> command{program};
    if (program.empty()) return {};
    std::string start = request.initialDirectory;
    // The slash lets a name be appended directly: "/home/a" and "x.wav" give "/home/a/x.wav".
    if (!start.empty() && start.back() != '/') start += '/';
    // Window ids in decimal: both programs read that.
    const std::string parent = std::to_string(reinterpret_cast<uintptr_t>(request.parentWindow));
    // Compared without its folder, so "/usr/bin/kdialog" matches. Any other program gets zenity's
    // arguments.
    if (baseName(program) == "kdialog") {
        if (request.parentWindow) command.insert(command.end(), {"--attach", parent});
        if (!request.title.empty()) command.insert(command.end(), {"--title", request.title});
        std::string filter;
        // One line for each type, patterns first: "*.wav *.WAV|Wave files".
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
        // The filter is a positional argument and has to follow the start path.
        if (request.style != kSelectDirectory && !filter.empty()) command.push_back(filter);
        return command;
    }
    // zenity
    command.push_back("--file-selection");
    if (request.parentWindow) command.push_back("--attach=" + parent);
    if (!request.title.empty()) command.push_back("--title=" + request.title);
    if (request.style == kSelectDirectory) command.push_back("--directory");
    if (request.style == kSelectSaveFile) command.insert(command.end(), {"--save", "--confirm-overwrite"});
    // A newline between paths matches what --separate-output gives for kdialog, so both answers
    // have the same form.
    if (request.style == kSelectFile && request.allowMultiple) command.insert(command.end(), {"--multiple", "--separator=\n"});
    const std::string name = request.style == kSelectSaveFile ? request.defaultSaveName : "";
    if (!start.empty() || !name.empty()) command.push_back("--filename=" + start + name);
    if (request.style != kSelectDirectory) {
        // The default type first, as the dialog opens on its first filter.
        std::vector<std::size_t> order;
        // With three types and default 2 the order is 2, 0, 1. With -1 or an index past the end,
        // the types keep their own order.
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
