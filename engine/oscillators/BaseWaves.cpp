#include "engine/oscillators/BaseWaves.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using base_waves::kCycle;
using base_waves::kLevelCount;
using base_waves::kLevelEntries;

struct BaseWaveTables {
    float saw[kLevelCount][kCycle + 1];
    float triangle[kLevelCount][kCycle + 1];
    float sine[kCycle + 1];
    const float* levels[3][kLevelEntries];  // shapes 2, 3, 4
    float fractionRamp[base_waves::kFractionSteps];

    BaseWaveTables() {
        for (int i = 0; i < kCycle; ++i) {
            saw[0][i] = (-1.0f + static_cast<float>(i) / 1024.0f) * 0.1f;
            // Rises from -1 to +1 at the half cycle and falls back.
            const float t = i <= 1024 ? -1.0f + static_cast<float>(i) / 512.0f
                                      : 1.0f - static_cast<float>(i - 1024) / 512.0f;
            triangle[0][i] = 0.315f * t;
            sine[i] = static_cast<float>(0.25 * std::sin(2.0 * 3.141592653589793 * i / kCycle));
        }

        // Both level-0 waves in one complex transform: the saw as the real part, the triangle as
        // the imaginary part. Their spectra stay apart as long as every change is symmetric.
        float re[kCycle];
        float im[kCycle];
        for (int i = 0; i < kCycle; ++i) {
            re[i] = saw[0][i] / kCycle;
            im[i] = triangle[0][i] / kCycle;
        }
        fft(re, im, kCycle, +1);

        // Each level keeps about half an octave fewer harmonics. The constant added to every
        // real bin but DC is an impulse at the saw's jump after the inverse transform; it grows
        // from level to level, so the darker saws keep some edge. The triangle gets none.
        float boost = 5.2690506e-05f;
        float cut = 725.0f;
        for (int level = 1; level < kLevelCount; ++level) {
            for (int k = 1; k < kCycle; ++k) re[k] += boost;
            float* sawOut = saw[level];
            float* triOut = triangle[level];
            std::copy(re, re + kCycle, sawOut);
            std::copy(im, im + kCycle, triOut);
            const int highest = static_cast<int>(cut);
            if (highest < kCycle / 2) {
                for (int k = highest + 1; k <= kCycle - 1 - highest; ++k) sawOut[k] = triOut[k] = 0.0f;
            }
            fft(sawOut, triOut, kCycle, -1);
            boost *= 1.265625f;
            cut *= 0.70710677f;
        }

        for (int level = 0; level < kLevelCount; ++level) {
            saw[level][kCycle] = saw[level][0];
            triangle[level][kCycle] = triangle[level][0];
        }
        sine[kCycle] = sine[0];
        for (int k = 0; k < kLevelEntries; ++k) {
            const int level = std::min(std::max((k - 62) / 3, 0), kLevelCount - 1);
            levels[0][k] = saw[level];
            levels[1][k] = triangle[level];
            levels[2][k] = sine;
        }
        for (int i = 0; i < base_waves::kFractionSteps; ++i)
            fractionRamp[i] = static_cast<float>(i) / base_waves::kFractionSteps;
    }
};

const BaseWaveTables& tables() {
    static const BaseWaveTables instance;
    return instance;
}

}  // namespace

namespace base_waves {

const float* const* levelTable(int shape) {
    const int row = shape == 2 ? 0 : shape == 3 ? 1 : 2;
    return tables().levels[row];
}

const float* sawLevel(int level) { return tables().saw[level]; }
const float* triangleLevel(int level) { return tables().triangle[level]; }
const float* sine() { return tables().sine; }
const float* fractionRamp() { return tables().fractionRamp; }

}  // namespace base_waves

void buildBaseWaves() { tables(); }

void fft(float* re, float* im, int n, int direction) {
    for (int i = 0, j = 0; i < n; ++i) {
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int bit = n >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (int span = 1; span < n; span <<= 1) {
        const float theta = 3.14159265f / static_cast<float>(span * direction);
        const double halfSine = std::sin(0.5 * static_cast<double>(theta));
        const double wpr = -2.0 * halfSine * halfSine;
        const double wpi = std::sin(static_cast<double>(theta));
        double wr = 1.0;
        double wi = 0.0;
        for (int k = 0; k < span; ++k) {
            for (int i = k; i < n; i += 2 * span) {
                const int j = i + span;
                const float tr = static_cast<float>(wr * re[j] - wi * im[j]);
                const float ti = static_cast<float>(wr * im[j] + wi * re[j]);
                re[j] = re[i] - tr;
                im[j] = im[i] - ti;
                re[i] += tr;
                im[i] += ti;
            }
            const double next = wr;
            wr += wr * wpr - wi * wpi;
            wi += wi * wpr + next * wpi;
        }
    }
}
