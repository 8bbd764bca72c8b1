// The ring modulator: the product of oscillators 1 and 2, formed at twice the rate, where the sums
// of their partials (up to twice the highest of either) have room; played at the rate they fold
// back far below hearing.
#pragma once

#include "engine/support/HalfBand.h"
#include "engine/voice/DspContext.h"

struct RingModulator {
    half_band::LaneChains inputs;   // a's chains in lanes 0 and 1, b's in 2 and 3
    half_band::LaneChains product;  // both halves play the product
    bool running = false;

    // The first use of the filters, so no render ever designs them.
    RingModulator() { half_band::audioBandLanes(); }

    // Audio thread: 4 a b for one block; a modulator that was not running starts afresh.
    void render(const float* a, const float* b, float* out) {
        constexpr int kPairs = half_band::kAudioBandCount / 2;
        const half_band::LaneDesign& d = half_band::audioBandLanes();
        if (!running) {
            inputs.clear();
            product.clear();
            running = true;
        }
        half_band::LaneRun<kPairs> up(d, inputs), down(d, product);
        __m128 v[kControlBlock];
        for (int i = 0; i < kControlBlock; ++i) v[i] = _mm_setr_ps(a[i], a[i], b[i], b[i]);
        // (a0, a1, b0, b1) to (4 a1 b1, 4 a0 b0) twice: the later sample in the even lane.
        const __m128 four = _mm_set1_ps(4.0f);
        half_band::block(up, [four](__m128 s) {
            const __m128 p = _mm_mul_ps(_mm_mul_ps(four, s), _mm_movehl_ps(s, s));
            return _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 1, 0, 1));
        }, down, v);
        for (int i = 0; i < kControlBlock; ++i) out[i] = _mm_cvtss_f32(half_band::pairSum(v[i]));
        up.store(inputs);
        down.store(product);
    }
    // Audio thread: a block without the ring.
    void rest() { running = false; }
};
