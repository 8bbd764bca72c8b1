// How this system writes paths. POSIX: "/" separates components and a path is stored exactly
// as given. Win32: "\" separates components ("/" is accepted on the way in), and a file object
// stores its path with the long-path prefix "\\?\", which it drops from the texts it hands out.
#pragma once

#include <string>

// True for a character that separates path components.
bool isPathSeparator(char c);
// The separator this system writes between components.
char pathSeparator();
// Every separator character, as a set for find_last_of and textAfterLastOf.
const char* pathSeparators();
// The separators of text rewritten to this system's own (a relative text joined under a folder).
std::string withNativeSeparators(const std::string& text);
// A full path text in the form a file object stores it.
std::string storedPathFromText(const std::string& text);
// A stored path in the form handed out to callers and users.
std::string displayPathFromStored(const std::string& stored);
// A full path text in the form handed out: displayPathFromStored(storedPathFromText(text)).
std::string displayPathFromText(const std::string& text);
// A full path in the form saved settings keep it, which every version reads back: Win32 without
// the long-path prefix and with "/" between components; POSIX as given.
std::string settingsPathFromDisplay(const std::string& path);
// Whether the text names a path from a root (not relative to the current folder).
bool isAbsolutePath(const std::string& path);
