// The known folders (asked for without creating them) and the system's temporary path.
#include "framework/files/SpecialFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "framework/win32/WideText.h"

namespace {

// Empty when the shell cannot name the folder. The path may be one that does not exist, as it is
// not verified. The shell allocates the text and the caller must free it, also after a failure;
// freeing null does nothing.
std::string knownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::string result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) result = narrow(path);
    ::CoTaskMemFree(path);
    return result;
}

}  // namespace

std::string allUsersDataFolder() { return knownFolder(FOLDERID_ProgramData); }

std::string allUsersDocumentsFolder() { return knownFolder(FOLDERID_PublicDocuments); }

std::string userDataFolder() { return knownFolder(FOLDERID_RoamingAppData); }

std::string userDocumentsFolder() { return knownFolder(FOLDERID_Documents); }

std::string temporaryFolder() {
    // First the size, then the path with its closing "\".
    const DWORD needed = ::GetTempPathW(0, nullptr);
    if (needed == 0) return std::string();
    // The size asked for already counts the closing zero; one more character is spare.
    std::vector<wchar_t> buffer(needed + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // On success the length leaves out the zero. A length that reaches the buffer's size means the
    // path grew between the calls and was not written.
    if (length == 0 || length >= buffer.size()) return std::string();
    std::string path = narrow(std::wstring(buffer.data(), length));
    if (path.back() != '\\') path += '\\';
    return path;
}
