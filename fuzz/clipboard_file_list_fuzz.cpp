// links: zarvo_framework
// The clipboard's dropped-file list reader on arbitrary blocks: never reads outside the block,
// and a list it accepts comes back unchanged through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/clipboard/Clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> list;
    if (!Clipboard::parseFileListBlock(data, size, list)) {
        if (!list.empty()) std::abort();
        return 0;
    }
    for (const std::string& path : list)
        if (path.empty() || path.find('\0') != std::string::npos) std::abort();
    std::vector<uint8_t> block = Clipboard::buildFileList(list);
    std::vector<std::string> again;
    if (!Clipboard::parseFileListBlock(block.data(), block.size(), again) || again != list) std::abort();
    return 0;
}
