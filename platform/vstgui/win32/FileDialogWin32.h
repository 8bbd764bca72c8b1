// The Windows side of the kit's file dialogs (kit-internal): what a request asks of the common
// item dialog, kept apart from showing it so that it can be checked without a desktop.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/vstgui/cfileselector.h"

namespace VSTGUI {

struct Win32FileDialogOptions {
    bool save = false;             // IFileSaveDialog, else IFileOpenDialog
    unsigned long flags = 0;       // FOS_ values
    std::wstring title;
    std::wstring folder;           // where it starts, with "\" separators; empty: the system's choice
    std::wstring fileName;         // the name a save dialog offers
    std::wstring defaultExtension; // appended to a typed name without one (save), no dot
    std::vector<std::pair<std::wstring, std::wstring>> filters;  // description, patterns
    unsigned int filterIndex = 1;  // the filter shown first, from 1
};

Win32FileDialogOptions win32FileDialogOptions(const CNewFileSelector::Request& request);

}  // namespace VSTGUI
