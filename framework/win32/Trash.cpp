// The recycle bin through the shell's delete operation with undo allowed.
#include "framework/files/Trash.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "framework/files/PathUtils.h"
#include "framework/win32/WideText.h"

bool moveToTrash(const std::string& givenPath, std::string* trashedPath) {
    if (trashedPath) trashedPath->clear();
    // The shell takes neither the long-path prefix nor a closing separator, and wants full paths.
    std::wstring path = widen(removeLongPathPrefix(givenPath));
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    if (path.empty()) return false;
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    // The list of names ends with a second zero.
    std::vector<wchar_t> from(needed + 2, L'\0');
    if (::GetFullPathNameW(path.c_str(), needed, from.data(), nullptr) == 0) return false;
    if (::GetFileAttributesW(from.data()) == INVALID_FILE_ATTRIBUTES) return false;

    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    // Undo (the recycle bin), no questions, renamed on collision. An item the recycle bin cannot
    // take would be deleted for good: the shell asks first (FOF_WANTNUKEWARNING) and the user may
    // keep it. Failures come back as results, never as error dialogs.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_RENAMEONCOLLISION | FOF_WANTNUKEWARNING | FOF_NOERRORUI;
    const int result = ::SHFileOperationW(&operation);
    return result == 0 && !operation.fAnyOperationsAborted && ::GetFileAttributesW(from.data()) == INVALID_FILE_ATTRIBUTES;
}
