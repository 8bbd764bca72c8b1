// The module's own Windows resources (windres puts them in from the build's resource list).
// FindResourceW compares names and types without regard to case, as the tables do.
#include <windows.h>

#include "framework/system/Resources.h"
#include "framework/win32/OwnModule.h"
#include "framework/win32/WideText.h"

namespace {

ResourceData lookUp(LPCWSTR name, const std::string& type) {
    HMODULE module = ownModule();
    if (!module || type.empty()) return {};
    const std::wstring wideType = widen(type);
    HRSRC found = ::FindResourceW(module, name, wideType.c_str());
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    // Resource bytes stay mapped as long as the module: nothing to unlock or free.
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const unsigned char*>(bytes), ::SizeofResource(module, found)};
}

}  // namespace

ResourceData findModuleResource(const std::string& name, const std::string& type) {
    // "#<digits>" never reaches here (findResource takes it as a number); an empty name would.
    if (name.empty() || name[0] == '#') return {};
    return lookUp(widen(name).c_str(), type);
}

ResourceData findModuleResource(uint32_t id, const std::string& type) {
    if (id == 0 || id > 0xFFFF) return {};  // Windows numbers resources from 1 to 65535
    return lookUp(MAKEINTRESOURCEW(id), type);
}
