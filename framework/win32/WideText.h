// The framework's UTF-8 texts and the UTF-16 texts of the Win32 calls, converted through the
// UTF-8 code page (65001); a byte sequence that is not UTF-8 becomes U+FFFD.
#pragma once

#include <string>

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
std::string narrow(const wchar_t* text);

// A path as the system calls take it: the long-path form (framework/files/PathUtils.h), in UTF-16.
std::wstring systemPath(const std::string& path);
