// Effect type 1: a flanger, one short modulated delay with feedback per channel, one LFO.
#pragma once

#include <cstdint>

#include "engine/effects/cp1fx.h"

class cp1flanger : public cp1fx {
public:
    // The delay sweeps around 128 samples at 44.1 kHz (2.9 ms) and as many milliseconds at
    // any rate up to 352.8 kHz.
    static constexpr int32_t kLineLength = 2048;
    static constexpr float kLongestRateScale = 8.0f;

    cp1flanger() = default;

    void attachParameters(const uint8_t* bytes, const float* values) override;
    bool parameterChanged(int32_t index) override;
    void process(const float* left, const float* right, int32_t count) override;
    void skip(int32_t count) override;

    float feedback() const { return feedback_; }

private:
    // One tap read between two neighbouring samples (the sound at 44.1 kHz).
    void run(const float* left, const float* right, int32_t count, float rateScale);
    // From 1.5 times 44.1 kHz: the two 44.1 kHz taps at their times, weighted as there.
    void runOnAFinerGrid(const float* left, const float* right, int32_t count, float rateScale);

    float leftLine_[kLineLength] = {};
    float rightLine_[kLineLength] = {};
    int32_t writeIndex_ = 0;
    float phase_ = 0.0f;
    float rate_ = 0.1f;
    float depth_ = 0.0f;
    float feedback_ = 0.0f;
};
