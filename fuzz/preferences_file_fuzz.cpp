// links: zarvo_framework
// The preferences-file reader on arbitrary bytes: never crashes, and what it reads (unreadable
// lines included) survives being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "framework/system/PreferencesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    std::vector<PreferenceEntry> first = parsePreferences(content);
    std::vector<PreferenceEntry> second = parsePreferences(serializePreferences(first));
    if (first.size() != second.size()) std::abort();
    for (std::size_t i = 0; i < first.size(); ++i) {
        const PreferenceEntry& a = first[i];
        const PreferenceEntry& b = second[i];
        if (a.kind != b.kind || a.name != b.name || a.bits != b.bits || a.text != b.text) std::abort();
        if (a.kind != PreferenceEntry::kUnreadable && !findPreference(second, a.name)) std::abort();
    }
    return 0;
}
