/*
 * Converts preferences between text and a list of entries in file order. parsePreferences cuts the
 * text at line feeds and gives each line to parseLine, which decodes name and value through
 * unescape; serializePreferences goes the other way through escape, so the two escape functions
 * must change together. A line that parseLine refuses travels as raw text and is written back.
 * Blank lines and comments make no entry, so they do not come back out.
 */
#include "framework/system/PreferencesFile.h"

#include <cerrno>
#include <cstdlib>

#include "framework/core/TextUtils.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only a name needs its "=" escaped, because the first bare "=" ends the name, while a value runs
// to the end of the line: the name a=b is written a\=b. The unsigned loop variable keeps UTF-8
// bytes from 0x80 up out of the control range, and they pass unchanged. A line feed becomes \x0a,
// so a value cannot break its line.
std::string escape(const std::string& text, bool isName) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '=' && isName) {
            out += "\\=";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads escaped text from `at` up to an unescaped stop character (or the end); false on a
// broken escape. `at` ends on the stop character.
bool unescape(std::string_view line, std::size_t& at, char stop, std::string& out) {
    out.clear();
    while (at < line.size() && line[at] != stop) {
        char c = line[at++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= line.size()) return false;
        char e = line[at++];
        if (e == '\\' || e == '=') {
            out += e;
        } else if (e == 'x') {
            // Both hex digits must be there before they are read; \x1f then gives 1 * 16 + 15 =
            // 31.
            if (at + 2 > line.size()) return false;
            int high = hexDigit(line[at]), low = hexDigit(line[at + 1]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            at += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool parseLine(std::string_view line, PreferenceEntry& entry) {
    // The type ends at the first space, so names may hold spaces: "int My Gain=5" gives type int,
    // name "My Gain" and value 5.
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    std::string_view type = line.substr(0, space);
    std::size_t at = space + 1;
    std::string name;
    // Reaching the end of the line here means that no bare "=" was found.
    if (!unescape(line, at, '=', name) || at >= line.size() || name.empty()) return false;
    ++at;  // the "="
    std::string value;
    // escape writes a zero byte as \x00, so in text it wrote this stop character does not occur
    // and the value takes the rest of the line.
    if (!unescape(line, at, '\0', value)) return false;
    entry.name = name;
    if (type == "string") {
        entry.kind = PreferenceEntry::kString;
        entry.text = value;
        return true;
    }
    // The longest int, -2147483648, has 11 characters. Empty text must go here, since strtol would
    // turn it into 0 without an error.
    if (value.empty() || value.size() > 11) return false;
    char* end = nullptr;
    errno = 0;
    if (type == "int") {
        long number = std::strtol(value.c_str(), &end, 10);
        // Where long has 64 bits, 99999999999 sets no errno and only the range test refuses it;
        // where long has 32 bits, errno does.
        if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
        entry.kind = PreferenceEntry::kInt;
        entry.bits = static_cast<uint32_t>(static_cast<int32_t>(number));
        return true;
    }
    if (type == "float") {
        // Exactly eight digits, the bit pattern and not a decimal number: 3f800000 is 1.0.
        if (value.size() != 8) return false;
        uint32_t bits = 0;
        for (char c : value) {
            int digit = hexDigit(c);
            if (digit < 0) return false;
            bits = bits * 16 + static_cast<uint32_t>(digit);
        }
        entry.kind = PreferenceEntry::kFloat;
        entry.bits = bits;
        return true;
    }
    return false;
}

}  // namespace

std::vector<PreferenceEntry> parsePreferences(std::string_view content) {
    std::vector<PreferenceEntry> entries;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // The last line may lack its line feed; start then moves past the end and the loop stops.
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        PreferenceEntry entry;
        if (!parseLine(line, entry)) {
            // parseLine may already have set the name before it failed, so the entry starts
            // afresh.
            entry = PreferenceEntry();
            entry.kind = PreferenceEntry::kUnreadable;
            entry.text = std::string(line);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string serializePreferences(const std::vector<PreferenceEntry>& entries) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (const PreferenceEntry& entry : entries) {
        switch (entry.kind) {
            case PreferenceEntry::kInt:
                // The signed cast restores negative numbers: bits 0xFFFFFFFF are written as -1.
                out += "int " + escape(entry.name, true) + "=" + std::to_string(static_cast<int32_t>(entry.bits));
                break;
            case PreferenceEntry::kFloat: {
                std::string hex(8, '0');
                // Fills from the right, the lowest four bits first: for 0x3f800000, index 7 gets 0
                // and index 0, after a shift of 28, gets 3.
                for (int i = 7, bits = 0; i >= 0; --i, bits += 4) hex[static_cast<std::size_t>(i)] = kHex[(entry.bits >> bits) & 15];
                out += "float " + escape(entry.name, true) + "=" + hex;
                break;
            }
            case PreferenceEntry::kString:
                out += "string " + escape(entry.name, true) + "=" + escape(entry.text, false);
                break;
            case PreferenceEntry::kUnreadable:
                // Kept byte for byte (a line feed would split it, so it has none).
                for (char c : entry.text) out += c == '\n' ? ' ' : c;
                break;
        }
        out += '\n';
    }
    return out;
}

const PreferenceEntry* findPreference(const std::vector<PreferenceEntry>& entries, const std::string& name) {
    // Searching backwards makes the last duplicate win. The result points into entries, so it
    // holds only until that vector changes.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->kind != PreferenceEntry::kUnreadable && compareNoCase(it->name, name) == 0) return &*it;
    return nullptr;
}
