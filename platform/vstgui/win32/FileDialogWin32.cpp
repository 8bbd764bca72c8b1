// File dialogs on Windows: the system's common item dialogs (IFileOpenDialog, IFileSaveDialog)
// through COM. They are modal on the user-interface thread, whose own message loop keeps the
// host painting, so the answer is there when the dialog returns. Paths are UTF-8 in the kit and
// wide at the system, of any length (the shell hands each out in a buffer of its own).
#include "platform/vstgui/win32/FileDialogWin32.h"

#include <windows.h>
#include <shobjidl.h>

#include <cstdio>

#include "framework/win32/WideText.h"
#include "platform/vstgui/platformfiledialog.h"

namespace VSTGUI {

namespace {

std::wstring withBackslashes(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// A dialog that has closed: its answer, waiting to be collected.
class AnsweredDialog : public IPlatformFileDialog {
public:
    AnsweredDialog(std::vector<std::string> chosen, std::string error)
        : chosen_(std::move(chosen)), error_(std::move(error)) {}
    bool poll(std::vector<std::string>& chosen, std::string& error) override {
        chosen = chosen_;
        error = error_;
        return true;
    }

private:
    std::vector<std::string> chosen_;
    std::string error_;
};

// Releases a COM interface when it goes.
template <typename T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    T** out() { return &p; }
};

std::string errorCode(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
    return text;
}

constexpr const char* kNoFile = "The file dialog chose something that is not in the file system.";

bool appendPath(IShellItem* item, std::vector<std::string>& chosen) {
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return false;
    chosen.push_back(narrow(path));
    CoTaskMemFree(path);
    return true;
}

// Shows the dialog: false (with why) when it could not be. Then chosen holds the answer (none
// when cancelled), or why says why the answer is no use.
bool showDialog(const CNewFileSelector::Request& request, std::vector<std::string>& chosen, std::string& why) {
    const Win32FileDialogOptions options = win32FileDialogOptions(request);
    Held<IFileDialog> dialog;
    const HRESULT made = options.save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                                         IID_IFileDialog, reinterpret_cast<void**>(dialog.out()))
                                      : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                                         IID_IFileDialog, reinterpret_cast<void**>(dialog.out()));
    if (FAILED(made) || !dialog.p) {
        why = "The system's file dialog is not available (" + errorCode(made) + ").";
        return false;
    }
    FILEOPENDIALOGOPTIONS current = 0;
    dialog.p->GetOptions(&current);
    dialog.p->SetOptions(current | options.flags);
    if (!options.title.empty()) dialog.p->SetTitle(options.title.c_str());
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& filter : options.filters) specs.push_back({filter.first.c_str(), filter.second.c_str()});
    if (!specs.empty()) {
        dialog.p->SetFileTypes(UINT(specs.size()), specs.data());
        dialog.p->SetFileTypeIndex(options.filterIndex);
    }
    if (!options.defaultExtension.empty()) dialog.p->SetDefaultExtension(options.defaultExtension.c_str());
    if (!options.fileName.empty()) dialog.p->SetFileName(options.fileName.c_str());
    if (!options.folder.empty()) {
        // A start folder the shell cannot find is no reason to show nothing.
        Held<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(options.folder.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(folder.out()))))
            dialog.p->SetFolder(folder.p);
    }
    const HRESULT shown = dialog.p->Show(static_cast<HWND>(request.parentWindow));
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return true;
    if (FAILED(shown)) {
        why = "The system's file dialog could not be shown (" + errorCode(shown) + ").";
        return false;
    }
    Held<IFileOpenDialog> open;
    Held<IShellItemArray> items;
    if (!options.save && (options.flags & FOS_ALLOWMULTISELECT) &&
        SUCCEEDED(dialog.p->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void**>(open.out()))) &&
        SUCCEEDED(open.p->GetResults(items.out()))) {
        DWORD count = 0;
        items.p->GetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            Held<IShellItem> item;
            if (FAILED(items.p->GetItemAt(i, item.out())) || !appendPath(item.p, chosen)) {
                why = kNoFile;
                return true;
            }
        }
        return true;
    }
    Held<IShellItem> item;
    if (FAILED(dialog.p->GetResult(item.out())) || !appendPath(item.p, chosen)) why = kNoFile;
    return true;
}

}  // namespace

Win32FileDialogOptions win32FileDialogOptions(const CNewFileSelector::Request& request) {
    Win32FileDialogOptions options;
    options.save = request.style == CNewFileSelector::kSelectSaveFile;
    options.flags = FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
    switch (request.style) {
    case CNewFileSelector::kSelectDirectory: options.flags |= FOS_PICKFOLDERS; break;
    case CNewFileSelector::kSelectSaveFile: options.flags |= FOS_OVERWRITEPROMPT; break;
    default:
        options.flags |= FOS_FILEMUSTEXIST;
        if (request.allowMultiple) options.flags |= FOS_ALLOWMULTISELECT;
        break;
    }
    options.title = widen(request.title);
    options.folder = withBackslashes(widen(request.initialDirectory));
    if (options.save) options.fileName = widen(request.defaultSaveName);
    if (request.style != CNewFileSelector::kSelectDirectory) {
        for (const CFileExtension& extension : request.extensions) {
            const std::wstring type = widen(extension.getExtension());
            const std::string description = *extension.getDescription() ? extension.getDescription()
                                                                          : extension.getExtension();
            options.filters.emplace_back(widen(description), L"*." + type);
        }
        const int32_t chosen = request.defaultExtension;
        if (chosen >= 0 && std::size_t(chosen) < request.extensions.size()) {
            options.filterIndex = unsigned(chosen) + 1;
            if (options.save) options.defaultExtension = widen(request.extensions[std::size_t(chosen)].getExtension());
        }
    }
    return options;
}

std::unique_ptr<IPlatformFileDialog> startPlatformFileDialog(const CNewFileSelector::Request& request,
                                                             const std::vector<std::string>&, std::string& error) {
    // The dialog needs a single-threaded apartment; a host that chose another keeps it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::vector<std::string> chosen;
    std::string why;
    const bool shown = showDialog(request, chosen, why);
    if (SUCCEEDED(com)) CoUninitialize();
    if (!shown) {
        error = why;
        return nullptr;
    }
    return std::make_unique<AnsweredDialog>(std::move(chosen), std::move(why));
}

}  // namespace VSTGUI
