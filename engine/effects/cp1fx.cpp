#include "engine/effects/cp1fx.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/support/PeakOf.h"
#include "parameters/Pages.h"

namespace {

// What an object reads before the engine attaches its slot: the Active byte, then the values.
struct DefaultSlot {
    uint8_t bytes[1 + EffectValue::Count] = {};
    float values[EffectValue::Count] = {};
};
const DefaultSlot kDefaultSlot{};

}  // namespace

// Each object begins with its length, so that any delete can give it back.
constexpr std::size_t kPageHeader = 64;

namespace {

// An instance builds dozens of effects (every slot's spares): they share runs of pages, a slot
// size each, rather than take pages of their own with a page fault or more apiece. The sizes step
// by a quarter of a power of two, so that an object leaves at most a fifth of its slot unused,
// and the runs come in 4 KB pages, so that what no object has taken costs no memory: 2 MB pages
// would bring in a whole run with the first object of a size. Their long lines have pages of their
// own (ZeroedFloats) and stay untouched until they play.
constexpr std::size_t kSmallestSlot = 512;
constexpr int kSlotClasses = 28;  // up to 7 x 2^13 bytes (57344)
constexpr std::size_t kRunBytes = 262144;

constexpr std::size_t slotSize(int c) { return (kSmallestSlot << (c / 4)) / 4 * (4 + c % 4); }
static_assert(slotSize(0) == 512 && slotSize(1) == 640 && slotSize(4) == 1024 && slotSize(kSlotClasses - 1) == 57344);

// Set as the shared slots go at the process's end; objects deleted later are left to the system.
bool slotsGone = false;

struct EffectSlots {
    std::unique_ptr<WholePageSlots> bySize[kSlotClasses];
    EffectSlots() {
        for (int c = 0; c < kSlotClasses; ++c) bySize[c] = std::make_unique<WholePageSlots>(slotSize(c), kRunBytes);
    }
    ~EffectSlots() { slotsGone = true; }
};

EffectSlots& effectSlots() {
    static EffectSlots shared;
    return shared;
}

// The slot size that holds bytes, or -1 for an object too large for any (pages of its own).
int slotClass(std::size_t bytes) {
    for (int c = 0; c < kSlotClasses; ++c)
        if (bytes <= slotSize(c)) return c;
    return -1;
}

}  // namespace

void* cp1fx::operator new(std::size_t size) {
    const int c = slotClass(size + kPageHeader);
    auto* pages = static_cast<unsigned char*>(c >= 0 ? effectSlots().bySize[c]->take()
                                                     : allocateZeroedPages(size + kPageHeader));
    std::memcpy(pages, &size, sizeof size);
    return pages + kPageHeader;
}

void* cp1fx::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void cp1fx::operator delete(void* object) {
    if (!object) return;
    auto* pages = static_cast<unsigned char*>(object) - kPageHeader;
    std::size_t size = 0;
    std::memcpy(&size, pages, sizeof size);
    const int c = slotClass(size + kPageHeader);
    if (c < 0)
        freeZeroedPages(pages, size + kPageHeader);
    else if (!slotsGone)
        effectSlots().bySize[c]->give(pages);
}

void cp1fx::operator delete(void* object, const std::nothrow_t&) noexcept { operator delete(object); }

cp1fx::cp1fx() : bytes_(kDefaultSlot.bytes + 1), values_(kDefaultSlot.values) {}

void cp1fx::clearWork() {
    std::memset(leftWork_, 0, sizeof(float) * std::size_t(workUsed_));
    std::memset(rightWork_, 0, sizeof(float) * std::size_t(workUsed_));
    workUsed_ = 0;
}

void cp1fx::attachParameters(const uint8_t* bytes, const float* values) {
    bytes_ = bytes;
    values_ = values;
    attachedFresh_ = neverAttached_;
    neverAttached_ = false;
    if (!attachedFresh_) clearWork();
}

bool cp1fx::parameterChanged(int32_t) { return isActive(); }

void cp1fx::process(const float*, const float*, int32_t) {}

float cp1fx::wetPeak(int32_t count) const { return peakOf(leftWork_, rightWork_, static_cast<uint32_t>(count), 0.0f); }

void cp1fx::mixWet(float* left, float* right, int32_t count) const {
    workUsed_ = std::max(workUsed_, count);
    const float mix = value(EffectValue::Mix);
    if (mix == 0.0f || !isActive()) return;
    for (int32_t i = 0; i < count; ++i) {
        left[i] += (leftWork_[i] - left[i]) * mix;
        right[i] += (rightWork_[i] - right[i]) * mix;
    }
}

void cp1fx::addWet(float* left, float* right, int32_t count) const {
    workUsed_ = std::max(workUsed_, count);
    for (int32_t i = 0; i < count; ++i) {
        left[i] += leftWork_[i];
        right[i] += rightWork_[i];
    }
}

void cp1fx::processAdd(float* left, float* right, int32_t count) {
    process(leftWork_, rightWork_, count);
    addWet(left, right, count);
}

void cp1fx::splitWet(float* left, float* right, int32_t count, float* wetLeft, float* wetRight) const {
    const float mix = value(EffectValue::Mix);
    if (mix == 0.0f) {
        std::memset(wetLeft, 0, sizeof(float) * count);
        std::memset(wetRight, 0, sizeof(float) * count);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        wetLeft[i] = mix * left[i];
        left[i] *= 1.0f - mix;
        wetRight[i] = mix * right[i];
        right[i] *= 1.0f - mix;
    }
}

void cp1fx::sendWet(float* left, float* right, int32_t count, float* sendLeft, float* sendRight) const {
    const float mix = value(EffectValue::Mix);
    if (mix == 0.0f) return;
    for (int32_t i = 0; i < count; ++i) {
        sendLeft[i] += mix * left[i];
        left[i] *= 1.0f - mix;
        sendRight[i] += mix * right[i];
        right[i] *= 1.0f - mix;
    }
}
