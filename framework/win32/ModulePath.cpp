// The DLL's own path: the module that holds this function's address.
#include "framework/ModulePath.h"

#include <windows.h>

#include <vector>

#include "framework/PathUtils.h"
#include "framework/win32/WideText.h"

std::string getModulePath() {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&getModulePath), &module))
        return std::string();
    // The buffer grows until the whole path fits (long paths included).
    for (DWORD capacity = MAX_PATH; capacity <= 32768 * 2; capacity *= 2) {
        std::vector<wchar_t> buffer(capacity);
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), capacity);
        if (length == 0) return std::string();
        if (length < capacity) return removeLongPathPrefix(narrow(std::wstring(buffer.data(), length)));
    }
    return std::string();
}
