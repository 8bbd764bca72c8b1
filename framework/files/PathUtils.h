// Path text helpers. Separators are this system's (framework/files/PathRules.h).
#pragma once

#include <string>

#include "framework/files/PathRules.h"

// The text before the last character of text that belongs to the set; the whole text when
// none does or when that character is the first one.
std::string textBeforeLastOf(const std::string& text, const std::string& characters);

// The text after the last character of text that belongs to the set; the whole text when none does.
std::string textAfterLastOf(const std::string& text, const std::string& characters);

// Returns the stem and puts the extension (without the dot) into extension. The last component
// splits at its last "." unless that dot is its first or last character.
std::string splitExtension(const std::string& path, std::string& extension);

// The last component without its extension, cut at the last "." of the whole path first.
std::string baseNameWithoutExtension(const std::string& path);

// path becomes its stem + "." + extension.
void replaceExtension(std::string& path, const std::string& extension);

// Whether path names something below folder: folder's whole components, then a separator.
bool isPathBelow(const std::string& path, const std::string& folder);

// --- Windows path texts (pure text work, the same on every system) ---

// The Windows long-path form of a full path: "/" becomes "\", a drive path X:\... gets "\\?\"
// in front and a share \\server\share\... becomes "\\?\UNC\server\share\...". The system does
// not tidy prefixed paths, so "." and ".." components and doubled separators are resolved here
// (".." never climbs above the drive or the share). A text that holds "\\?\" already, and one
// that is relative or rooted without a drive, comes back with only its separators rewritten.
std::string addLongPathPrefix(const std::string& path);

// Every "\\?\" removed ("\\?\UNC\server\x" becomes "\\server\x").
std::string removeLongPathPrefix(const std::string& path);

// Every "\\?\" removed, "/" made "\", "C:" put in front of a text that then begins with "\",
// and "\\?\" in front: /Presets/a.fxp becomes \\?\C:\Presets\a.fxp.
void toLongPath(std::string& path);
