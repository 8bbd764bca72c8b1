// Where the benchmarks find the plug-ins they load: Zarvo.so, and Debian's amsynth, the peer its
// costs are set beside.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// $ZARVO_SO, else the Zarvo.so this build made; empty when neither is known.
inline std::string findZarvo() {
    if (const char* path = std::getenv("ZARVO_SO")) return path;
#ifdef ZARVO_SO
    return ZARVO_SO;
#else
    return "";
#endif
}

// $ZARVO_AMSYNTH, else where Debian installs amsynth's VST; empty when it is not installed.
inline std::string findAmsynth() {
    if (const char* path = std::getenv("ZARVO_AMSYNTH")) return path;
    for (const char* path : {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/x86_64-linux-gnu/vst/amsynth_vst.so"})
        if (std::filesystem::exists(path)) return path;
    return "";
}
