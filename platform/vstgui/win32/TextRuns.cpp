#include "platform/vstgui/textruns.h"

namespace VSTGUI {

// GDI+ drawing falls back per character by itself (CairoDrawing.cpp).
std::vector<TextRun> textRuns(const char* family, bool, bool, const std::string& utf8) {
    std::vector<TextRun> runs;
    if (!utf8.empty()) runs.push_back({family ? family : "", utf8});
    return runs;
}

}  // namespace VSTGUI
