/*
 * Keeps one process-wide pair of function pointers and forwards the library's calls to them. Until
 * setPlugInLink has stored them, the linked calls answer null or false.
 */
#include "library/PlugInLink.h"

#include <atomic>

namespace {

// Atomic, so that an instance created on another thread may install them while a load runs.
struct InstalledLink {
    std::atomic<ZarvoProgram* (*)(PlugIn*)> currentProgram{nullptr};
    std::atomic<bool (*)(PlugIn*, const uint8_t*, std::size_t)> applyPresetFile{nullptr};
};

InstalledLink& installed() {
    static InstalledLink link;
    return link;
}

}  // namespace

void setPlugInLink(const PlugInLink& link) {
    installed().currentProgram.store(link.currentProgram);
    installed().applyPresetFile.store(link.applyPresetFile);
}

ZarvoProgram* linkedCurrentProgram(PlugIn* plugIn) {
    // Loaded once into a local, so the pointer that is tested is the one called, even if another
    // is installed in between.
    auto function = installed().currentProgram.load();
    return plugIn && function ? function(plugIn) : nullptr;
}

bool linkedApplyPresetFile(PlugIn* plugIn, const uint8_t* data, std::size_t size) {
    auto function = installed().applyPresetFile.load();
    return plugIn && data && size > 0 && function && function(plugIn, data, size);
}
