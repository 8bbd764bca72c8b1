// Reads between the samples of a power-of-two delay line for the blocks that stand in, above
// 44.1 kHz, for taps taken at 44.1 kHz: their loops pass a tone through the read hundreds of times
// a second, so it has to leave the audible band nearly untouched.
#pragma once

#include <cstdint>

// The six-point Lagrange weights at frac of the samples whole - 2 .. whole + 3 samples back:
// 0.05 dB lost at 8 kHz and 48 kHz between two samples, where a cubic read loses 0.23 dB.
inline void sixPointWeights(float frac, float* weights) {
    const float a = frac + 2.0f, b = frac + 1.0f, c = frac, d = frac - 1.0f, e = frac - 2.0f, f = frac - 3.0f;
    const float ab = a * b, de = d * e, ef = e * f, cd = c * d;
    weights[0] = b * cd * ef * (-1.0f / 120.0f);
    weights[1] = a * cd * ef * (1.0f / 24.0f);
    weights[2] = ab * de * f * (-1.0f / 12.0f);
    weights[3] = ab * c * ef * (1.0f / 12.0f);
    weights[4] = ab * cd * f * (-1.0f / 24.0f);
    weights[5] = ab * cd * e * (1.0f / 120.0f);
}

// The line's value whole + frac samples before the one about to be written at `write`
// (3 <= whole, whole + 3 within the line), by those weights.
inline float readSixPoint(const float* line, int32_t mask, int32_t write, int32_t whole, float frac) {
    float w[6];
    sixPointWeights(frac, w);
    float sum = 0.0f;
    for (int k = 0; k < 6; ++k) sum += w[k] * line[(write - whole + 2 - k) & mask];
    return sum;
}
