// One file type of a file-type codec, as the plug-in's file dialogs and the browser's type
// filter list it.
#pragma once

#include <cstdint>
#include <string>

// A name ("Program"), the extension without the dot ("fxp") and a MIME type (empty here). The
// first type of a list is a dialog's default.
struct CodecFileType {
    std::string name;
    std::string extension;
    std::string mimeType;
};

// Which codecs' file types a list takes (CodecManager::getFileTypes): select program codecs,
// bank codecs or all of them, and take those that load or those that save.
namespace CodecFlags {
inline constexpr int32_t kProgram = 0x1;
inline constexpr int32_t kBank = 0x2;
inline constexpr int32_t kAll = 0x4;
inline constexpr int32_t kCanLoad = 0x100;
inline constexpr int32_t kCanSave = 0x200;
}  // namespace CodecFlags
