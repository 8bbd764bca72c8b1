// File dialogs: open one or several files, save a file, or choose a folder. On Linux the
// dialog is the desktop's own, run as a separate program (zenity, else kdialog) with its
// arguments as an argument vector, never through a shell, while the host's user interface goes
// on; the frame's idle collects the answer. On Windows it is the system's common item dialog.
// Tests put a stand-in program in place of the desktop's.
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
        void* parentWindow = nullptr;   // the host's window the dialog belongs to, if any
    };
    // UI thread, once the dialog closed: getNumSelectedFiles() is 0 when nothing was chosen.
    using CallbackFunc = std::function<void(CNewFileSelector* selector)>;

    // UI thread. The dialog belongs to the frame's window; null opens it without a parent.
    static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);
    ~CNewFileSelector() override;

    void setTitle(const char* title) { request_.title = title ? title : ""; }
    void setInitialDirectory(const char* path) { request_.initialDirectory = path ? path : ""; }
    void setDefaultSaveName(const char* name) { request_.defaultSaveName = name ? name : ""; }
    void setAllowMultiFileSelection(bool state) { request_.allowMultiple = state; }
    void addFileExtension(const CFileExtension& extension);
    void setDefaultExtension(const CFileExtension& extension);

    // UI thread: shows the dialog without holding up the host. On Linux it is a program of its
    // own; the frame's idle collects its answer and calls back. On Windows it is the system's
    // modal dialog and the callback runs before run returns. False when no dialog could be
    // shown (one is open over the frame already, no dialog program, no frame to wait on): the
    // user has been told why (getError()) and the callback never runs.
    bool run(CallbackFunc callback);
    // The same, telling the delegate (kSelectEndMessage) only when something was chosen.
    bool run(CBaseObject* delegate);
    // UI thread: ends an open dialog without an answer; the callback never runs.
    void cancel();
    bool isRunning() const;
    int32_t getNumSelectedFiles() const { return static_cast<int32_t>(result_.size()); }
    const char* getSelectedFile(uint32_t index) const;
    const Request& getRequest() const { return request_; }
    // Why the last run showed nothing or its answer was refused; empty when it went well.
    const std::string& getError() const { return error_; }

    static const IdStringPtr kSelectEndMessage;

    // --- the frame's side (UI thread) ------------------------------------------------------------
    // Completes the frame's dialog once it has closed.
    static void idleFrame(CFrame* frame);
    // The frame goes: its dialog ends with no callback.
    static void closeFrame(CFrame* frame);

    // Tests: the program (and leading arguments) run in place of the desktop's dialog program,
    // given the arguments zenity takes; empty restores the search for zenity, else kdialog.
    static void setDialogProgram(std::vector<std::string> command);
    // The desktop's dialog program's arguments for a request (empty when none is installed).
    static std::vector<std::string> dialogCommand(const Request& request, const std::string& program);
    // Whether an answer fits the request: absolute paths that exist where they must (the folder
    // of a file to save), at most one unless several were allowed. Why not, when not.
    static bool checkAnswer(const Request& request, const std::vector<std::string>& chosen, std::string& why);

private:
    CNewFileSelector(CFrame* frame, Style style) : frame_(frame) { request_.style = style; }
    // Completes the frame's dialog (only this selector's, when given) once it has closed.
    static void collect(CFrame* frame, const CNewFileSelector* only);
    void finish(std::vector<std::string> chosen, const std::string& error);
    bool refuse(const std::string& why);

    CFrame* frame_;
    Request request_;
    std::vector<std::string> result_;
    std::string error_;
    CallbackFunc callback_;
};

}  // namespace VSTGUI
