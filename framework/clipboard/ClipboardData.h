// Blocks of data by format name ("TEXT", "FILE" or any other name; names ignore ASCII case),
// and the clipboard that holds one such set. POSIX: the X11 CLIPBOARD selection, "TEXT" as
// UTF8_STRING, "FILE" as text/uri-list and every other name as the target of that name; without
// an X server a process-wide clipboard (framework/posix/ProcessClipboard.h). Win32: the system
// clipboard, "TEXT" as Unicode text, "FILE" as the shell's dropped-file list and every other
// name as the format the system registers for it. The blocks are the same on both: "TEXT" is
// UTF-8 text with its NUL, "FILE" a dropped-file list block of UTF-8 names
// (framework/clipboard/Clipboard.h).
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

// UI thread (POSIX: any thread but the audio thread, the clipboard is guarded). Replaces the
// whole content; false when the system clipboard could not be opened or refused a block.
bool set(std::shared_ptr<const ClipboardData> data);
// A snapshot of the current content in the formats this system knows (shared, never changed in
// place), or null when empty.
std::shared_ptr<const ClipboardData> get();
void clear();
// Whether the clipboard offers the format.
bool has(const std::string& format);
// A copy of the clipboard's block of the format; false (bytes emptied) when it offers none.
bool read(const std::string& format, std::vector<uint8_t>& bytes);
// 13 for "TEXT", 15 for "FILE", else the number the system registers for the name (from 0xC000).
uint32_t formatId(const std::string& format);

}  // namespace SystemClipboard
