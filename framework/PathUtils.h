// Path text helpers. Paths are UTF-8 with "/" as the only separator.
#pragma once

#include <string>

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

bool isAbsolutePath(const std::string& path);
