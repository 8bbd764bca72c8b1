/*
 * Keeps blocks in a list searched from the front, and guards one process-wide shared pointer with
 * a mutex. set replaces the pointer and get copies it under the lock, so a reader's content
 * outlives a later set.
 */
#include "framework/ClipboardData.h"

#include <mutex>

#include "framework/TextUtils.h"

void ClipboardData::add(const std::string& format, std::vector<uint8_t> bytes) {
    entries_.emplace_back(format, std::move(bytes));
}

const std::vector<uint8_t>* ClipboardData::find(const std::string& format) const {
    for (const auto& entry : entries_)
        if (compareNoCase(entry.first, format) == 0) return &entry.second;
    return nullptr;
}

namespace {

// Built on first use, so calls made during static initialisation find it ready.
std::mutex& clipboardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const ClipboardData>& clipboardContent() {
    static std::shared_ptr<const ClipboardData> content;
    return content;
}

}  // namespace

namespace SystemClipboard {

void set(std::shared_ptr<const ClipboardData> data) {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    clipboardContent() = std::move(data);
}

std::shared_ptr<const ClipboardData> get() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return clipboardContent();
}

void clear() { set(nullptr); }

}  // namespace SystemClipboard
