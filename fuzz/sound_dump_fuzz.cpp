// links: zarvo_plugin
// Sound dumps as a standard MIDI file or raw system-exclusive data: no crash, nothing read
// past the data, and every bank made whole.
#include "plugin/SoundDumpConverter.h"

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// A bank is two buffers of about a megabyte (its records and its block). The sanitizer maps
// each such allocation afresh and unmaps it when freed, and faulting in those pages took most of
// an input's time. Here they come from a few buffers made once and kept: a buffer handed out is
// poisoned past the size asked for, and a returned one wholly until it is handed out again, so
// reads past a bank's end or after it is freed are still reported.
namespace {

constexpr std::size_t kPooledFrom = std::size_t(512) << 10;
constexpr std::size_t kPooledCapacity = std::size_t(1) << 20;
constexpr int kPoolSize = 16;

struct BankBuffers {
    void* made[kPoolSize] = {};
    bool inUse[kPoolSize] = {};
    int count = 0;

    void* take(std::size_t size) {
        int i = 0;
        while (i < count && inUse[i]) ++i;
        if (i == count) {
            if (count == kPoolSize) return nullptr;
            made[count++] = std::malloc(kPooledCapacity);
            if (!made[i]) return nullptr;
        }
        inUse[i] = true;
        ASAN_UNPOISON_MEMORY_REGION(made[i], size);
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(made[i]) + size, kPooledCapacity - size);
        return made[i];
    }
    bool give(void* p) {
        for (int i = 0; i < count; ++i)
            if (made[i] == p) {
                if (!inUse[i]) std::abort();  // freed twice
                inUse[i] = false;
                ASAN_POISON_MEMORY_REGION(p, kPooledCapacity);
                return true;
            }
        return false;
    }
};

BankBuffers& bankBuffers() {
    static BankBuffers buffers;
    return buffers;
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = nullptr;
    if (size >= kPooledFrom && size <= kPooledCapacity) p = bankBuffers().take(size);
    if (!p) p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept {
    if (p && !bankBuffers().give(p)) std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The other forms through the same two, so that every allocation pairs with its release.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    SoundDumpConverter converter(data && size ? data[0] & 0x7F : 0);
    converter.convertData(file.empty() ? nullptr : file.data(), file.size(), "fuzz");
    for (const SoundDumpConverter::Bank& bank : converter.banks()) {
        if (bank.records.size() != SoundDumpConverter::kBankSize) std::abort();
        if (bank.block.size() != SoundDumpConverter::kBankSize * (SoundDumpConverter::kRecordSize + 17)) std::abort();
        if (bank.converted < 1 || bank.converted > SoundDumpConverter::kDumpsPerBank) std::abort();
    }
    return 0;
}
