// POSIX paths: "/" alone separates components ("\" is an ordinary character of a name), and a
// path is stored and handed out exactly as given.
#include "framework/files/PathRules.h"

bool isPathSeparator(char c) { return c == '/'; }

char pathSeparator() { return '/'; }

const char* pathSeparators() { return "/"; }

std::string withNativeSeparators(const std::string& text) { return text; }

std::string storedPathFromText(const std::string& text) { return text; }

std::string displayPathFromStored(const std::string& stored) { return stored; }

std::string displayPathFromText(const std::string& text) { return text; }

std::string settingsPathFromDisplay(const std::string& path) { return path; }

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }
