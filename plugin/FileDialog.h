// The plug-in's file dialogs: open one or several files, save a file, or choose a folder.
// They run the kit's file selector (the desktop's own dialog program, zenity else kdialog, with
// its arguments as an argument vector, never through a shell). Tests replace what a dialog
// returns through setFileDialogHook.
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
    bool allowMultiple = false;
    std::vector<CodecFileType> types;  // the first is the default type
    void* frame = nullptr;             // the editor's frame, null while its window is closed
};

// UI thread: the chosen paths in order; empty when cancelled or when no dialog can run.
std::vector<std::string> runFileDialog(const FileDialogRequest& request);

// Tests: dialogs ask the hook instead; an empty hook restores the real dialogs.
using FileDialogHook = std::function<std::vector<std::string>(const FileDialogRequest&)>;
void setFileDialogHook(FileDialogHook hook);
