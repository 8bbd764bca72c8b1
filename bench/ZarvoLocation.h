// Where the benchmarks find Zarvo.so: $ZARVO_SO, else the one this build made.
#pragma once

#include <cstdlib>
#include <string>

inline std::string findZarvo() {
    if (const char* path = std::getenv("ZARVO_SO")) return path;
#ifdef ZARVO_SO
    return ZARVO_SO;
#else
    return "";
#endif
}
