// The system's side of loading a plug-in library at run time and of naming the module that
// holds this code (posix/ on Linux: dlopen and dladdr; win32/ on Windows: LoadLibrary and GetModuleFileName).
#pragma once

#include <string>

namespace SharedLibrary {

// Main thread: the library at path, resolved now and kept private to its users; null on
// failure with the system's reason in error.
void* load(const char* path, std::string& error);
// Main thread: an exported function or object of a loaded library, null when absent.
void* findSymbol(void* module, const char* name);
// Main thread: releases a library that load returned.
void unload(void* module);
// Any thread: the absolute path of the module (library or program) that holds this code;
// empty when the system cannot name it.
std::string ownModulePath();

}  // namespace SharedLibrary
