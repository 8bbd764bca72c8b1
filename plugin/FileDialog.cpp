#include "plugin/FileDialog.h"

#include "platform/vstgui/cfileselector.h"
#include "platform/vstgui/cframe.h"

namespace {

FileDialogHook& hook() {
    static FileDialogHook installed;
    return installed;
}

// The kit's file selector: the desktop's own dialog (zenity, else kdialog), run as a program.
std::vector<std::string> runKitSelector(const FileDialogRequest& request) {
    using VSTGUI::CNewFileSelector;
    CNewFileSelector::Style style = CNewFileSelector::kSelectFile;
    if (request.style == FileDialogRequest::kSelectSaveFile) style = CNewFileSelector::kSelectSaveFile;
    if (request.style == FileDialogRequest::kSelectDirectory) style = CNewFileSelector::kSelectDirectory;
    CNewFileSelector* selector = CNewFileSelector::create(static_cast<VSTGUI::CFrame*>(request.frame), style);
    selector->setTitle(request.title.c_str());
    selector->setInitialDirectory(request.initialDirectory.c_str());
    selector->setAllowMultiFileSelection(request.allowMultiple);
    auto extension = [](const CodecFileType& type) {
        return VSTGUI::CFileExtension(type.name.c_str(), type.extension.c_str(), type.mimeType.c_str());
    };
    for (const CodecFileType& type : request.types) selector->addFileExtension(extension(type));
    if (!request.types.empty()) selector->setDefaultExtension(extension(request.types.front()));
    std::vector<std::string> chosen;
    if (selector->runModal()) {
        for (int32_t i = 0; i < selector->getNumSelectedFiles(); ++i)
            chosen.emplace_back(selector->getSelectedFile(uint32_t(i)));
    }
    selector->forget();
    return chosen;
}

}  // namespace

std::vector<std::string> runFileDialog(const FileDialogRequest& request) {
    std::vector<std::string> chosen = hook() ? hook()(request) : runKitSelector(request);
    if (!request.allowMultiple && chosen.size() > 1) chosen.resize(1);
    return chosen;
}

void setFileDialogHook(FileDialogHook hook_) { hook() = std::move(hook_); }
