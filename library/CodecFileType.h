// One file type of a file-type codec, as the plug-in's file dialogs and the browser's type
// filter list it.
#pragma once

#include <string>

// A name ("Program"), the extension without the dot ("fxp") and a MIME type (empty here). The
// first type of a list is a dialog's default.
struct CodecFileType {
    std::string name;
    std::string extension;
    std::string mimeType;
};
