/*
 * Puts one file request to the user, or to an installed hook, and hands the chosen paths to a
 * callback. runFileDialog looks at the hook on each call: with one installed the answer is ready
 * before it returns, without one the request is copied into the kit's selector and the callback
 * travels along with it. The hook is a single value for the whole process, so replacing it affects
 * later requests from any instance.
 */
#include "plugin/FileDialog.h"

#include "platform/vstgui/cfileselector.h"
#include "platform/vstgui/cframe.h"

namespace {

// A static inside the function is built on first use, and the returned reference lets
// setFileDialogHook assign to that same object.
FileDialogHook& hook() {
    static FileDialogHook installed;
    return installed;
}

// The kit's file selector on the editor's frame.
bool runKitSelector(const FileDialogRequest& request, FileDialogDone done) {
    using VSTGUI::CNewFileSelector;
    // Opening one file and opening several share this style; allowMultiple alone tells them apart
    // below.
    CNewFileSelector::Style style = CNewFileSelector::kSelectFile;
    if (request.style == FileDialogRequest::kSelectSaveFile) style = CNewFileSelector::kSelectSaveFile;
    if (request.style == FileDialogRequest::kSelectDirectory) style = CNewFileSelector::kSelectDirectory;
    CNewFileSelector* selector = CNewFileSelector::create(static_cast<VSTGUI::CFrame*>(request.frame), style);
    selector->setTitle(request.title.c_str());
    selector->setInitialDirectory(request.initialDirectory.c_str());
    selector->setDefaultSaveName(request.fileName.c_str());
    selector->setAllowMultiFileSelection(request.allowMultiple);
    auto extension = [](const CodecFileType& type) {
        return VSTGUI::CFileExtension(type.name.c_str(), type.extension.c_str(), type.mimeType.c_str());
    };
    for (const CodecFileType& type : request.types) selector->addFileExtension(extension(type));
    // front() needs at least one entry, so a request without types sets no default extension.
    if (!request.types.empty()) selector->setDefaultExtension(extension(request.types.front()));
    // The closure owns done because the answer may arrive after this function has returned.
    const bool shown = selector->run([done = std::move(done)](CNewFileSelector* answered) {
        std::vector<std::string> chosen;
        for (int32_t i = 0; i < answered->getNumSelectedFiles(); ++i)
            chosen.emplace_back(answered->getSelectedFile(uint32_t(i)));
        done(chosen);
    });
    selector->forget();  // an open dialog keeps its own reference
    return shown;
}

}  // namespace

bool runFileDialog(const FileDialogRequest& request, FileDialogDone done) {
    // The kit takes no more paths than were asked for.
    if (!hook()) return runKitSelector(request, std::move(done));
    std::vector<std::string> chosen = hook()(request);
    if (!request.allowMultiple && chosen.size() > 1) chosen.resize(1);
    done(chosen);
    return true;
}

void setFileDialogHook(FileDialogHook hook_) { hook() = std::move(hook_); }
