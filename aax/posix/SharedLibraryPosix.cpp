#include "aax/SharedLibrary.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>

namespace SharedLibrary {

void* load(const char* path, std::string& error) {
    // RTLD_LOCAL: two plug-ins built from the same framework must not bind to each other.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = why ? why : "unknown error";
    }
    return module;
}

void* findSymbol(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void unload(void* module) {
    if (module) dlclose(module);
}

namespace {

// The absolute name of the file mapped at address, as the kernel lists it; empty when none is.
std::string mappedFileAt(uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        int pathStart = 0;
        // start-end perms offset device inode path
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end, &pathStart) < 2) continue;
        if (address < start || address >= end || pathStart <= 0) continue;
        std::string path = line.substr(size_t(pathStart));
        return !path.empty() && path[0] == '/' ? path : std::string();
    }
    return std::string();
}

}  // namespace

std::string ownModulePath() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&ownModulePath), &info) || !info.dli_fname) return std::string();
    if (info.dli_fname[0] == '/') return info.dli_fname;
    // The loader names the main program as it was started (a relative or bare name) and a
    // library as its loader named it; the kernel's list of mappings has the absolute name.
    return mappedFileAt(reinterpret_cast<uintptr_t>(&ownModulePath));
}

}  // namespace SharedLibrary
