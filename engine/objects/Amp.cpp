/*
 * Multiplies each channel's samples by one gain, which a normalised value reaches through a
 * decibel curve and a plain value sets directly.
 */
#include "engine/objects/Amp.h"

#include <cmath>
#include <cstdio>

namespace {
// Linear in decibels: 0 gives 0.001 (-60 dB), 0.5 about 0.0316 (-30 dB) and 1 gives 1.
float decibelScale(float x) { return std::pow(1000.0f, x) * 0.001f; }
}  // namespace

void Amp::setValue(int32_t, float plain) { gain_ = plain; }

float Amp::normalisedToPlain(int32_t index, float normalised) const {
    return index == 0 ? decibelScale(normalised) : normalised;
}

void Amp::setNormalised(int32_t index, float normalised) { setValue(index, normalisedToPlain(index, normalised)); }

void Amp::getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) return;
    std::snprintf(buffer, capacity, "%2.2f", index == 0 ? 20.0f * std::log10(decibelScale(value)) : value);
}

void Amp::processChannel(const float* input, float* output, int64_t count) {
    // Unity gain can be skipped only in place; separate buffers still need the copy.
    if (gain_ == 1.0f && input == output) return;
    for (int64_t i = 0; i < count; ++i) output[i] = input[i] * gain_;
}
