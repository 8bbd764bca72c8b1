/*
 * Asks the loader which file holds this function's own code, so a shared library gets its own path
 * and not the host program's, with links resolved where possible.
 */
#include "framework/system/ModulePath.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

std::string getModulePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&getModulePath), &info) == 0) return std::string();
    if (!info.dli_fname || !info.dli_fname[0]) {
        // The main program has no name in the loader's list.
        char buffer[PATH_MAX];
        // readlink writes no terminating zero, so the text is built from the returned length.
        ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
    }
    char* resolved = ::realpath(info.dli_fname, nullptr);
    if (!resolved) return info.dli_fname;
    std::string path = resolved;
    std::free(resolved);
    return path;
}
