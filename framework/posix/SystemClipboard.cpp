// The process-wide clipboard: one set of blocks shared by every instance in the host process.
#include <map>
#include <mutex>

#include "framework/ClipboardData.h"
#include "framework/TextUtils.h"

namespace {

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

bool set(std::shared_ptr<const ClipboardData> data) {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    clipboardContent() = std::move(data);
    return true;
}

std::shared_ptr<const ClipboardData> get() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return clipboardContent();
}

void clear() { set(nullptr); }

bool has(const std::string& format) {
    std::shared_ptr<const ClipboardData> content = get();
    return content && content->has(format);
}

bool read(const std::string& format, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::shared_ptr<const ClipboardData> content = get();
    const std::vector<uint8_t>* block = content ? content->find(format) : nullptr;
    if (!block) return false;
    bytes = *block;
    return true;
}

uint32_t formatId(const std::string& format) {
    if (compareNoCase(format, "TEXT") == 0) return 13;
    if (compareNoCase(format, "FILE") == 0) return 15;
    static std::mutex mutex;
    static std::map<std::string, uint32_t> registered;
    std::lock_guard<std::mutex> lock(mutex);
    std::string key = toLowerCase(format);
    auto it = registered.find(key);
    if (it != registered.end()) return it->second;
    uint32_t id = 0xC000u + static_cast<uint32_t>(registered.size());
    registered.emplace(key, id);
    return id;
}

}  // namespace SystemClipboard
