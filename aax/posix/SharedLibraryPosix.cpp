#include "aax/SharedLibrary.h"

#include <dlfcn.h>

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

std::string ownModulePath() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&ownModulePath), &info) || !info.dli_fname) return std::string();
    return info.dli_fname;
}

}  // namespace SharedLibrary
