/*
 * Base of the slot effects: it holds the pointers to a slot's parameters and moves audio between
 * the caller's buffers and the work buffers. A derived process fills the work buffers, then mixWet
 * or addWet brings them into the output. The base process leaves them as they are.
 */
#include "engine/cp1fx.h"

#include <algorithm>
#include <cstring>

namespace {

// What an object reads before the engine attaches its slot: the Active byte, then the values.
struct DefaultSlot {
    uint8_t bytes[1 + EffectValue::Count] = {};
    float values[EffectValue::Count] = {};
};
const DefaultSlot kDefaultSlot{};

}  // namespace

// The pointer skips the Active byte, which therefore sits just before the values.
cp1fx::cp1fx() : bytes_(kDefaultSlot.bytes + 1), values_(kDefaultSlot.values) { clearWork(); }

void cp1fx::clearWork() {
    // Clears only as far as the longest block mixed or added since the last clear.
    std::memset(leftWork_, 0, sizeof(float) * std::size_t(workUsed_));
    std::memset(rightWork_, 0, sizeof(float) * std::size_t(workUsed_));
    workUsed_ = 0;
}

void cp1fx::attachParameters(const uint8_t* bytes, const float* values) {
    bytes_ = bytes;
    values_ = values;
    clearWork();
}

bool cp1fx::parameterChanged(int32_t) { return isActive(); }

void cp1fx::process(const float*, const float*, int32_t) {}

void cp1fx::mixWet(float* left, float* right, int32_t count) const {
    // Noted before the early return, because process may have filled the buffers even when nothing
    // is mixed.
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
    // Works in place: the input must already be in the work buffers, and is overwritten by the
    // result.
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
    // The wet share is taken before the dry is scaled: 0.8 at mix 0.25 splits into 0.2 and 0.6.
    for (int32_t i = 0; i < count; ++i) {
        wetLeft[i] = mix * left[i];
        left[i] *= 1.0f - mix;
        wetRight[i] = mix * right[i];
        right[i] *= 1.0f - mix;
    }
}

void cp1fx::sendWet(float* left, float* right, int32_t count, float* sendLeft, float* sendRight) const {
    const float mix = value(EffectValue::Mix);
    // The sends accumulate, so unlike in splitWet a zero mix leaves them untouched.
    if (mix == 0.0f) return;
    for (int32_t i = 0; i < count; ++i) {
        sendLeft[i] += mix * left[i];
        left[i] *= 1.0f - mix;
        sendRight[i] += mix * right[i];
        right[i] *= 1.0f - mix;
    }
}
