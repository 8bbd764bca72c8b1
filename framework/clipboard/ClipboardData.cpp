/*
 * Keeps the blocks in the order they were added and searches them from the front.
 */
#include "framework/clipboard/ClipboardData.h"

#include "framework/core/TextUtils.h"

void ClipboardData::add(const std::string& format, std::vector<uint8_t> bytes) {
    entries_.emplace_back(format, std::move(bytes));
}

// The pointer leads into entries_, so a later add may leave it dangling.
const std::vector<uint8_t>* ClipboardData::find(const std::string& format) const {
    for (const auto& entry : entries_)
        if (compareNoCase(entry.first, format) == 0) return &entry.second;
    return nullptr;
}
