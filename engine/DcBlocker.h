// The direct current taken out of a part's voices, as the output capacitor of an analog voice
// card takes it: a saturating filter turns a lopsided wave (a resonant comb's spikes) into an
// offset, the larger the lower its cutoff.
#pragma once

#include <cmath>
#include <cstdint>

struct DcBlocker {
    static constexpr double kCornerHz = 5.0;  // 0.2 dB down at 22 Hz; a settled offset is gone in 0.1 s

    float lastIn[2] = {};
    float lastOut[2] = {};

    // The high pass's per-sample retention at this rate.
    static float retentionAt(float rate) {
        return static_cast<float>(std::exp(-2.0 * 3.141592653589793 * kCornerHz / double(rate)));
    }

    // Both sides in one loop, so that their two recursions run side by side; each output then
    // gets offset[i] added (the engine's guard noise), in the same pass.
    void process(float* left, float* right, uint32_t count, float retention, const float* offset) {
        float xl = lastIn[0], yl = lastOut[0], xr = lastIn[1], yr = lastOut[1];
        for (uint32_t i = 0; i < count; ++i) {
            const float l = left[i], r = right[i];
            yl = (l - xl) + retention * yl;
            yr = (r - xr) + retention * yr;
            xl = l;
            xr = r;
            left[i] = yl + offset[i];
            right[i] = yr + offset[i];
        }
        lastIn[0] = xl;
        lastIn[1] = xr;
        lastOut[0] = yl;
        lastOut[1] = yr;
    }
};
