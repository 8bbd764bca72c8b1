// Blocks of data by format name ("TEXT", "FILE" or any other name; names ignore ASCII case),
// and the process-wide clipboard that holds one such set: the plug-in instances in one host
// exchange programs through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ClipboardData {
public:
    // Appends a block; an earlier block of the same format keeps answering.
    void add(const std::string& format, std::vector<uint8_t> bytes);
    // The first block of that format, or null.
    const std::vector<uint8_t>* find(const std::string& format) const;
    bool has(const std::string& format) const { return find(format) != nullptr; }
    std::size_t count() const { return entries_.size(); }
    const std::string& formatAt(std::size_t index) const { return entries_[index].first; }

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries_;
};

namespace SystemClipboard {

// Any thread (the clipboard is guarded). Replaces the whole content.
void set(std::shared_ptr<const ClipboardData> data);
// The current content (shared, never changed in place), or null when empty.
std::shared_ptr<const ClipboardData> get();
void clear();

}  // namespace SystemClipboard
