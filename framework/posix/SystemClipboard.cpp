// The X11 CLIPBOARD selection where DISPLAY names a reachable server, so that copy and paste
// work between processes; otherwise (and for tests that keep it in the process) one set of
// blocks shared by every instance in the host process. While this process owns the
// selection its own copy answers; another owner is asked through framework/posix/X11Selection.h
// and its data checked (framework/posix/ClipboardTargets.h) before anyone reads it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "framework/clipboard/ClipboardData.h"
#include "framework/core/TextUtils.h"
#include "framework/posix/ClipboardTargets.h"
#include "framework/posix/ProcessClipboard.h"
#include "framework/posix/X11Selection.h"

namespace {

using Clock = std::chrono::steady_clock;

// The questions of one paste reach the owner within this time; they share its answers.
constexpr auto kOfferLifetime = std::chrono::milliseconds(1000);

std::atomic<bool> gKeepInProcess{false};

std::mutex& clipboardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const ClipboardData>& clipboardContent() {
    static std::shared_ptr<const ClipboardData> content;
    return content;
}

std::shared_ptr<const ClipboardData> ownContent() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return clipboardContent();
}

bool mayUseX11() {
    const char* display = std::getenv("DISPLAY");
    return !gKeepInProcess.load() && display && *display;
}

// What another program's selection offers, as far as asked: its targets, and each format's
// block once fetched (or its refusal). An owner that does not answer is asked once per lifetime.
struct ForeignOffer {
    unsigned long owner = 0;
    Clock::time_point asked;
    bool answered = false;
    std::vector<std::string> targets;
    std::map<std::string, std::optional<std::vector<uint8_t>>> blocks;  // by lower-case format
};

std::mutex& foreignMutex() {
    static std::mutex mutex;
    return mutex;
}

ForeignOffer& foreignOffer() {
    static ForeignOffer offer;
    return offer;
}

void forgetForeignOffer() {
    std::lock_guard<std::mutex> lock(foreignMutex());
    foreignOffer() = ForeignOffer{};
}

// Caller holds foreignMutex(). The owner's offer, asked anew unless it was asked a moment ago.
ForeignOffer& offerOf(x11selection::Reader& reader) {
    ForeignOffer& offer = foreignOffer();
    if (offer.owner == reader.owner() && Clock::now() - offer.asked < kOfferLifetime) return offer;
    offer = ForeignOffer{};
    offer.owner = reader.owner();
    offer.answered = reader.targets(offer.targets);
    offer.asked = Clock::now();
    return offer;
}

// Caller holds foreignMutex(). The block of the format from the owner's best target for it.
const std::vector<uint8_t>* foreignBlock(x11selection::Reader& reader, ForeignOffer& offer, const std::string& format) {
    const std::string key = toLowerCase(format);
    auto known = offer.blocks.find(key);
    if (known == offer.blocks.end()) {
        std::optional<std::vector<uint8_t>> block;
        for (const std::string& target : cliptargets::targetsFor(format, true)) {
            if (!offer.answered || std::find(offer.targets.begin(), offer.targets.end(), target) == offer.targets.end())
                continue;
            std::vector<uint8_t> data, decoded;
            if (reader.fetch(target, data) && cliptargets::decode(format, target, data.data(), data.size(), decoded))
                block = std::move(decoded);
            break;
        }
        known = offer.blocks.emplace(key, std::move(block)).first;
    }
    return known->second ? &*known->second : nullptr;
}

// Targets that are the selection protocol's own or the standard forms of "TEXT" and "FILE";
// any other target name is a format of that name.
bool isProtocolTarget(const std::string& target) {
    static const char* const names[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR",
                                        "TEXT",    "STRING",   "UTF8_STRING", "COMPOUND_TEXT"};
    for (const char* name : names)
        if (target == name) return true;
    return target.find('/') != std::string::npos;  // MIME types: text/uri-list, text/plain, ...
}

// The content another program offers, in the formats this system knows; null when nothing.
std::shared_ptr<const ClipboardData> foreignContent(x11selection::Reader& reader) {
    std::lock_guard<std::mutex> lock(foreignMutex());
    ForeignOffer& offer = offerOf(reader);
    std::vector<std::string> formats = {"TEXT", "FILE"};
    for (const std::string& target : offer.targets)
        if (!isProtocolTarget(target) && compareNoCase(target, "FILE") != 0) formats.push_back(target);
    auto content = std::make_shared<ClipboardData>();
    for (const std::string& format : formats)
        if (const std::vector<uint8_t>* block = foreignBlock(reader, offer, format)) content->add(format, *block);
    return content->count() ? content : nullptr;
}

}  // namespace

namespace SystemClipboard {

void keepInProcess(bool inProcess) { gKeepInProcess = inProcess; }

bool set(std::shared_ptr<const ClipboardData> data) {
    {
        std::lock_guard<std::mutex> lock(clipboardMutex());
        clipboardContent() = data;
    }
    if (!mayUseX11()) return true;
    forgetForeignOffer();
    // Without a server the process's own copy is the clipboard.
    return x11selection::publish(std::move(data)) != x11selection::Published::refused;
}

std::shared_ptr<const ClipboardData> get() {
    if (!mayUseX11()) return ownContent();
    x11selection::Reader reader;
    if (!reader.connected() || reader.ownedHere()) return ownContent();
    if (reader.owner() == 0) return nullptr;
    return foreignContent(reader);
}

void clear() { set(nullptr); }

bool has(const std::string& format) {
    std::vector<uint8_t> bytes;
    return read(format, bytes);
}

bool read(const std::string& format, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::shared_ptr<const ClipboardData> content;
    if (!mayUseX11()) {
        content = ownContent();
    } else {
        x11selection::Reader reader;
        if (!reader.connected() || reader.ownedHere()) {
            content = ownContent();
        } else if (reader.owner() != 0) {
            std::lock_guard<std::mutex> lock(foreignMutex());
            const std::vector<uint8_t>* block = foreignBlock(reader, offerOf(reader), format);
            if (!block) return false;
            bytes = *block;
            return true;
        }
    }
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
