// The plug-in's file dialogs: open one or several files, save a file, or choose a folder.
// They run the kit's file selector (on Linux the desktop's own dialog program beside the host,
// on Windows the system's modal dialog), so the answer may come later than the request. Tests
// replace what a dialog returns through setFileDialogHook.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "library/CodecFileType.h"

struct FileDialogRequest {
    enum Style { kSelectFile, kSelectSaveFile, kSelectDirectory };
    Style style = kSelectFile;
    std::string title;
    std::string initialDirectory;
    std::string fileName;  // proposed by a save dialog
    bool allowMultiple = false;
    std::vector<CodecFileType> types;  // the first is the default type
    void* frame = nullptr;             // the editor's frame, null while its window is closed
};

// UI thread, once the dialog has closed: the chosen paths in order, none when it was cancelled
// or its answer refused.
using FileDialogDone = std::function<void(const std::vector<std::string>& chosen)>;

// UI thread: shows the dialog; done runs when it closes (at once on Windows and with a test
// hook, from the editor's idle on Linux). False when no dialog could be shown: the user has been
// told why, and done never runs.
bool runFileDialog(const FileDialogRequest& request, FileDialogDone done);

// Tests: dialogs ask the hook instead, which answers at once; an empty hook restores the real
// dialogs.
using FileDialogHook = std::function<std::vector<std::string>(const FileDialogRequest&)>;
void setFileDialogHook(FileDialogHook hook);
