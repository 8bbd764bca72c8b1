// The ring modulator: the product of oscillators 1 and 2, formed at twice the rate, where the sums
// of their partials (up to twice the highest of either) have room; played at the rate they fold
// back far below hearing.
#pragma once

#include "engine/support/HalfBand.h"
#include "engine/voice/DspContext.h"

struct RingModulator {
    half_band::Chains first, second, product;
    bool running = false;

    // Audio thread: 4 a b for one block; a modulator that was not running starts afresh.
    void render(const float* a, const float* b, float* out) {
        const half_band::Design& d = half_band::audioBand();
        if (!running) {
            first.clear();
            second.clear();
            product.clear();
            running = true;
        }
        for (int i = 0; i < kControlBlock; ++i) {
            float a0, a1, b0, b1;
            half_band::upsample(d, first, a[i], a0, a1);
            half_band::upsample(d, second, b[i], b0, b1);
            out[i] = half_band::downsample(d, product, 4.0f * a0 * b0, 4.0f * a1 * b1);
        }
    }
    // Audio thread: a block without the ring.
    void rest() { running = false; }
};
