// The greatest magnitude of a stretch of samples, as the engine's quiet tests measure it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

// The greatest magnitude of n samples of both channels and of peak (a NaN sample counts in
// neither: a lane's max takes the sample first, and keeps the lane where it is NaN). A greatest
// value is the same whichever way it is sought, so four lanes a channel run side by side.
inline float peakOf(const float* left, const float* right, uint32_t n, float peak) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 l = _mm_set1_ps(peak), r = l;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        l = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(left + i), magnitude), l);
        r = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(right + i), magnitude), r);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(l, r));
    for (; i < n; ++i) {
        peak = std::max(peak, std::abs(left[i]));
        peak = std::max(peak, std::abs(right[i]));
    }
    return std::max(std::max(peak, std::max(lanes[0], lanes[1])), std::max(lanes[2], lanes[3]));
}

