/*
 * Runs each channel through a delay line whose length sweeps slowly, feeding the delayed signal
 * back in. parameterChanged turns the slot's values into the rate, depth and feedback that process
 * loads once per block. Only the delayed signal reaches the work buffers; the base class blends it
 * with the dry one.
 */
#include "engine/cp1flanger.h"

#include <cmath>
#include <cstring>

#include "engine/DenormalGuard.h"
#include "engine/SlotValue.h"

namespace {

// The flanger's meaning of the slot values ("Delay", value 5, has no effect).
constexpr int kSpeed = 2;
constexpr int kDepth = 3;
constexpr int kFeedback = 6;
constexpr int kPolarity = 10;  // byte

}  // namespace

void cp1flanger::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    std::memset(leftLine_, 0, sizeof leftLine_);
    std::memset(rightLine_, 0, sizeof rightLine_);
    writeIndex_ = 0;
    phase_ = 0.0f;
    feedback_ = 0.0f;
    rate_ = 0.1f;
    depth_ = 0.0f;
    parameterChanged(-1);
}

bool cp1flanger::parameterChanged(int32_t) {
    // A step per sample: the sweep runs faster in hertz at higher rates.
    const double speed = unitValue(value(kSpeed));
    // One sweep spans 2 units of phase, so speed 1 takes about 8140 samples; the 0.0062 keeps
    // speed 0 moving.
    rate_ = static_cast<float>((speed * speed + 0.0062) * (1.0 / 4096.0));
    const float depth = unitValue(value(kDepth));
    depth_ = 100.0f * depth * depth;
    const float feedback = unitValue(value(kFeedback));
    feedback_ = byteValue(kPolarity) != 0 ? -feedback : feedback;
    return !(isActive() && byteValue(EffectValue::Type) == kEffectFlanger);
}

void cp1flanger::process(const float* left, const float* right, int32_t count) {
    const ScopedFlushDenormals flush;
    const float rate = rate_, depth = depth_, feedback = feedback_;
    float phase = phase_;
    uint8_t w = writeIndex_;
    for (int32_t i = 0; i < count; ++i) {
        phase += rate;
        if (phase >= 1.0f) phase -= 2.0f;
        // A parabola in place of a sine, peaking at a quarter of depth: depth 100 swings the delay
        // between 103 and 153 samples.
        const float b = depth * phase * (1.0f - std::fabs(phase));
        // Floor keeps f in 0 to 1 for negative b: -2.25 gives e = -3, f = 0.75.
        const float e = std::floor(b);
        const float f = b - e;
        // The delay is 128 - b samples.
        const uint8_t at = static_cast<uint8_t>(w + 128 + static_cast<int32_t>(e));
        const uint8_t next = static_cast<uint8_t>(at + 1);
        const float tapLeft = leftLine_[at] + (leftLine_[next] - leftLine_[at]) * f;
        const float tapRight = rightLine_[at] + (rightLine_[next] - rightLine_[at]) * f;
        // Read before the work buffers are written, since processAdd passes those same buffers as
        // input.
        const float inLeft = left[i], inRight = right[i];
        leftWork_[i] = tapLeft;
        rightWork_[i] = tapRight;
        leftLine_[w] = tapLeft * feedback + inLeft;
        rightLine_[w] = tapRight * feedback + inRight;
        ++w;
    }
    phase_ = phase;
    writeIndex_ = w;
}
