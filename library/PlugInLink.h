// What the library needs of the plug-in it loads files into, as two plain functions that the
// plug-in installs when it creates its library. The library itself (and its tests) never link
// the plug-in's code: a PlugIn pointer only passes through to these functions.
#pragma once

#include <cstddef>
#include <cstdint>

class PlugIn;
class ZarvoProgram;

struct PlugInLink {
    // The program that a loaded program file replaces (the current program of the selected part).
    ZarvoProgram* (*currentProgram)(PlugIn* plugIn) = nullptr;
    // Applies a whole bank or program file image; false when refused (not such a file, or
    // another plug-in's fxID), and then nothing has changed.
    bool (*applyPresetFile)(PlugIn* plugIn, const uint8_t* data, std::size_t size) = nullptr;
};

// UI thread, before the first load (the plug-in's constructor); the same functions serve every
// instance in the process. A missing function makes the loads that need it fail.
void setPlugInLink(const PlugInLink& link);

// UI thread: through the installed functions; null or false without a plug-in or a link.
ZarvoProgram* linkedCurrentProgram(PlugIn* plugIn);
bool linkedApplyPresetFile(PlugIn* plugIn, const uint8_t* data, std::size_t size);
