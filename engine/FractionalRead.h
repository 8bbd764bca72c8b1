// Reads between the samples of a power-of-two delay line for the blocks that stand in, above
// 44.1 kHz, for taps taken at 44.1 kHz: their loops pass a tone through the read hundreds of times
// a second, so it has to leave the audible band nearly untouched.
#pragma once

#include <cstdint>

// The line's value whole + frac samples before the one about to be written at `write`
// (3 <= whole, whole + 3 within the line), by six-point Lagrange interpolation: 0.05 dB lost at
// 8 kHz and 48 kHz between two samples, where a cubic read loses 0.23 dB.
inline float readSixPoint(const float* line, int32_t mask, int32_t write, int32_t whole, float frac) {
    const float a = frac + 2.0f, b = frac + 1.0f, c = frac, d = frac - 1.0f, e = frac - 2.0f, f = frac - 3.0f;
    const float ab = a * b, de = d * e, ef = e * f, cd = c * d;
    const float ym2 = line[(write - whole + 2) & mask];
    const float ym1 = line[(write - whole + 1) & mask];
    const float y0 = line[(write - whole) & mask];
    const float y1 = line[(write - whole - 1) & mask];
    const float y2 = line[(write - whole - 2) & mask];
    const float y3 = line[(write - whole - 3) & mask];
    return ym2 * (b * cd * ef * (-1.0f / 120.0f)) + ym1 * (a * cd * ef * (1.0f / 24.0f)) +
           y0 * (ab * de * f * (-1.0f / 12.0f)) + y1 * (ab * c * ef * (1.0f / 12.0f)) +
           y2 * (ab * cd * f * (-1.0f / 24.0f)) + y3 * (ab * cd * e * (1.0f / 120.0f));
}
