#pragma once

#include <string>

// Any thread. The absolute path of the module (shared library or DLL, or program) that holds
// this code: POSIX dladdr, Win32 GetModuleHandleExW and GetModuleFileNameW.
std::string getModulePath();
