// File dialogs: open one or several files, save a file, or choose a folder. On Linux the
// dialog is the desktop's own, run as a separate program (zenity, else kdialog) with its
// arguments as an argument vector, never through a shell; it blocks the user-interface thread
// like a modal dialog. Tests install a runner of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vstgui/cbase.h"

namespace VSTGUI {

class CFrame;

class CFileExtension : public CBaseObject {
public:
    CFileExtension(const char* description, const char* extension, const char* mimeType = nullptr, int32_t macType = 0);
    CFileExtension(const CFileExtension& other);

    const char* getDescription() const { return description_.c_str(); }
    const char* getExtension() const { return extension_.c_str(); }
    const char* getMimeType() const { return mimeType_.c_str(); }
    int32_t getMacType() const { return macType_; }
    bool operator==(const CFileExtension& other) const;

private:
    std::string description_;
    std::string extension_;  // without the dot
    std::string mimeType_;
    int32_t macType_;
};

class CNewFileSelector : public CBaseObject {
public:
    enum Style : int32_t { kSelectFile = 0, kSelectSaveFile, kSelectDirectory };

    // What a dialog is asked for.
    struct Request {
        Style style = kSelectFile;
        std::string title;
        std::string initialDirectory;
        std::string defaultSaveName;
        bool allowMultiple = false;
        std::vector<CFileExtension> extensions;
        int32_t defaultExtension = -1;  // index into extensions, -1 for none
    };
    // Fills the chosen paths; false when the user cancelled or no dialog could run.
    using Runner = std::function<bool(const Request& request, std::vector<std::string>& chosen)>;

    // UI thread. The frame is not needed on Linux.
    static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);

    void setTitle(const char* title) { request_.title = title ? title : ""; }
    void setInitialDirectory(const char* path) { request_.initialDirectory = path ? path : ""; }
    void setDefaultSaveName(const char* name) { request_.defaultSaveName = name ? name : ""; }
    void setAllowMultiFileSelection(bool state) { request_.allowMultiple = state; }
    void addFileExtension(const CFileExtension& extension);
    void setDefaultExtension(const CFileExtension& extension);

    // Runs the dialog until the user closes it; true when something was chosen.
    bool runModal();
    // The same, then tells the delegate (kSelectEndMessage) when something was chosen.
    bool run(CBaseObject* delegate);
    int32_t getNumSelectedFiles() const { return static_cast<int32_t>(result_.size()); }
    const char* getSelectedFile(uint32_t index) const;
    const Request& getRequest() const { return request_; }

    static const IdStringPtr kSelectEndMessage;

    // Null restores the desktop's dialogs.
    static void setRunner(Runner runner);
    // The desktop's dialog program's arguments for a request (empty when none is installed).
    static std::vector<std::string> dialogCommand(const Request& request, const std::string& program);

private:
    explicit CNewFileSelector(Style style) { request_.style = style; }

    Request request_;
    std::vector<std::string> result_;
};

}  // namespace VSTGUI
