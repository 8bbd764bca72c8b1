// The direct current taken out of a part's voices, as the output capacitor of an analog voice
// card takes it: a saturating filter turns a lopsided wave (a resonant comb's spikes) into an
// offset, the larger the lower its cutoff.
#pragma once

#include <cmath>
#include <cstdint>

struct DcBlocker {
    static constexpr double kCornerHz = 5.0;  // 0.2 dB down at 22 Hz; a settled offset is gone in 0.1 s

    float lastIn = 0.0f;
    float lastOut = 0.0f;

    // The high pass's per-sample retention at this rate.
    static float retentionAt(float rate) {
        return static_cast<float>(std::exp(-2.0 * 3.141592653589793 * kCornerHz / double(rate)));
    }

    void process(float* samples, uint32_t count, float retention) {
        float x1 = lastIn, y1 = lastOut;
        for (uint32_t i = 0; i < count; ++i) {
            const float x = samples[i];
            y1 = (x - x1) + retention * y1;
            x1 = x;
            samples[i] = y1;
        }
        lastIn = x1;
        lastOut = y1;
    }
};
