// The text form of one preferences key: one value per line,
//   int <name>=<decimal>    float <name>=<8 hex digits of the bits>    string <name>=<text>
// Names and texts escape "\" as "\\", "=" as "\=" and control bytes as "\xHH". Lines end with a
// line feed alone; lines starting with "#" are comments. A line that cannot be read is kept as it stands and skipped by lookups,
// so one bad line never hides the values after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PreferenceEntry {
    enum Kind { kInt, kFloat, kString, kUnreadable };
    Kind kind = kUnreadable;
    std::string name;   // the value's name (lookups ignore ASCII case)
    uint32_t bits = 0;  // kInt and kFloat: the 32 bits
    std::string text;   // kString: the value; kUnreadable: the line as it stood
};

std::vector<PreferenceEntry> parsePreferences(std::string_view content);
std::string serializePreferences(const std::vector<PreferenceEntry>& entries);

// The last readable entry with that name (ASCII case ignored), or null.
const PreferenceEntry* findPreference(const std::vector<PreferenceEntry>& entries, const std::string& name);
