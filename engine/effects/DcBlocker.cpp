#include "engine/effects/DcBlocker.h"

#if defined(__SSE__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// One sample of one channel: y = (x - x1) + retention y1, kept where the channel blocks.
inline float blockSample(float in, float& x, float& y, float retention, bool on, float offset) {
    const float blocked = DcBlockers::step(in, x, y, retention);
    return (on ? blocked : in) + offset;
}

}  // namespace

// Each channel's recursion waits on its last sample, so the channels run side by side: four
// samples of four channels are turned so that one vector holds a sample of all four, and the two
// vectors of four channels step through their samples together. Every lane computes what
// blockSample does.
void DcBlockers::process(float* const* channels, uint32_t count, float retention, const float* offset,
                         const bool (&blocks)[kNumParts]) {
    bool on[kChannels];
    for (int c = 0; c < kChannels; ++c) on[c] = blocks[c / 2];
    uint32_t i = 0;
#if defined(__SSE__) || defined(_M_X64)
    static_assert(kChannels == 8, "two vectors of four channels");
    __m128 x[2], y[2], keep[2];
    for (int g = 0; g < 2; ++g) {
        x[g] = _mm_loadu_ps(lastIn + 4 * g);
        y[g] = _mm_loadu_ps(lastOut + 4 * g);
        const bool* o = on + 4 * g;
        keep[g] = _mm_castsi128_ps(_mm_setr_epi32(-int(o[0]), -int(o[1]), -int(o[2]), -int(o[3])));
    }
    const __m128 r = _mm_set1_ps(retention);
    for (; i + 4 <= count; i += 4) {
        __m128 s[2][4];  // unrolled throughout, so that they stay in registers
#pragma GCC unroll 2
        for (int g = 0; g < 2; ++g) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) s[g][k] = _mm_loadu_ps(channels[4 * g + k] + i);
            _MM_TRANSPOSE4_PS(s[g][0], s[g][1], s[g][2], s[g][3]);  // s[g][k]: sample i + k
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128 noise = _mm_set1_ps(offset[i + k]);
#pragma GCC unroll 2
            for (int g = 0; g < 2; ++g) {
                const __m128 in = s[g][k];
                y[g] = _mm_add_ps(_mm_sub_ps(in, x[g]), _mm_mul_ps(r, y[g]));
                x[g] = in;
                const __m128 kept = _mm_or_ps(_mm_and_ps(keep[g], y[g]), _mm_andnot_ps(keep[g], in));
                s[g][k] = _mm_add_ps(kept, noise);
            }
        }
#pragma GCC unroll 2
        for (int g = 0; g < 2; ++g) {
            _MM_TRANSPOSE4_PS(s[g][0], s[g][1], s[g][2], s[g][3]);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) _mm_storeu_ps(channels[4 * g + k] + i, s[g][k]);
        }
    }
    for (int g = 0; g < 2; ++g) {
        _mm_storeu_ps(lastIn + 4 * g, x[g]);
        _mm_storeu_ps(lastOut + 4 * g, y[g]);
    }
#endif
    for (int c = 0; c < kChannels; ++c) {
        float* out = channels[c];
        for (uint32_t j = i; j < count; ++j) out[j] = blockSample(out[j], lastIn[c], lastOut[c], retention, on[c], offset[j]);
        if (!on[c]) lastIn[c] = lastOut[c] = 0.0f;
    }
}
