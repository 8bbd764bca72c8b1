// The DLL's own path and handle: the module that holds this code's address.
#include "framework/system/ModulePath.h"

#include <windows.h>

#include <vector>

#include "framework/files/PathUtils.h"
#include "framework/win32/OwnModule.h"
#include "framework/win32/WideText.h"

HMODULE ownModule() {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&ownModule), &module))
        return nullptr;
    return module;
}

std::string getModulePath() {
    HMODULE module = ownModule();
    if (!module) return std::string();
    // The buffer grows until the whole path fits (long paths included).
    for (DWORD capacity = MAX_PATH; capacity <= 32768 * 2; capacity *= 2) {
        std::vector<wchar_t> buffer(capacity);
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), capacity);
        if (length == 0) return std::string();
        if (length < capacity) return removeLongPathPrefix(narrow(std::wstring(buffer.data(), length)));
    }
    return std::string();
}
