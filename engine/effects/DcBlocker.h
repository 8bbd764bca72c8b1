// The direct current taken out of each part's voices, as the output capacitor of an analog voice
// card takes it: a saturating filter turns a lopsided wave (a resonant comb's spikes) into an
// offset, the larger the lower its cutoff.
#pragma once

#include <cmath>
#include <cstdint>

#include "parameters/ParameterDefinition.h"

struct DcBlockers {
    static constexpr double kCornerHz = 5.0;  // 0.2 dB down at 22 Hz; a settled offset is gone in 0.1 s
    static constexpr int kChannels = 2 * kNumParts;  // a part's left, then its right

    float lastIn[kChannels] = {};
    float lastOut[kChannels] = {};

    // The high pass's per-sample retention at this rate.
    static float retentionAt(float rate) {
        return static_cast<float>(std::exp(-2.0 * 3.141592653589793 * kCornerHz / double(rate)));
    }

    // One sample through one channel's high pass, whose last input and output are x and y.
    static float step(float in, float& x, float& y, float retention) {
        y = (in - x) + retention * y;
        x = in;
        return y;
    }

    // The part's blockers start afresh.
    void reset(int part) {
        for (int c = 2 * part; c < 2 * part + 2; ++c) lastIn[c] = lastOut[c] = 0.0f;
    }

    // Audio thread: count samples of every channel, in place. A part that blocks (blocks[part])
    // keeps its blocked samples and the others their own; each output then gets offset[i] added
    // (the engine's guard noise), in the same pass. The parts that do not block start afresh.
    void process(float* const* channels, uint32_t count, float retention, const float* offset,
                 const bool (&blocks)[kNumParts]);
};
