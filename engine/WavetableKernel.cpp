#include "engine/WavetableKernel.h"

#include <algorithm>
#include <cmath>

#include "engine/KaiserWindow.h"

namespace wavetable_kernel {
namespace {

// A Kaiser-windowed sinc: cut-off 0.42 of the level's sample rate, beta 10. Flat within 0.2 dB
// to 0.3, below -95 dB from 0.65 (where the images of harmonics up to 0.35 fall).
constexpr double kCutoff = 0.42;
constexpr double kBeta = 10.0;

// The normalised taps for a read position `fraction` of a sample after the addressed one.
void tapsAt(double fraction, double* taps) {
    constexpr double kPi = 3.141592653589793;
    constexpr double half = kTaps / 2.0;
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        const double t = double(k - kCentre) - fraction;  // from the read position
        const double x = 2.0 * kPi * kCutoff * t;
        taps[k] = (x == 0.0 ? 1.0 : std::sin(x) / x) * kaiser::window(t / half, kBeta);
        sum += taps[k];
    }
    for (int k = 0; k < kTaps; ++k) taps[k] *= 0.25 / sum;
}

struct Table {
    Row rows[kRows];
    Table() {
        double here[kTaps], next[kTaps];
        tapsAt(0.0, next);
        for (int j = 0; j < kRows; ++j) {
            std::copy(next, next + kTaps, here);
            tapsAt(double(j + 1) / kRows, next);
            for (int k = 0; k < kTaps; ++k) {
                rows[j].taps[k] = static_cast<float>(here[k]);
                rows[j].slopes[k] = static_cast<float>(next[k] - here[k]);
            }
        }
    }
};

}  // namespace

const Row* rows() {
    static const Table table;
    return table.rows;
}

MipBlend mipBlend(const DspContext& dsp, float pitch) {
    const float octaves = (pitch - dsp.mipBasePitch) * 10.666667f;
    if (!(octaves > 0.0f)) return {0, 0.0f};
    if (octaves >= static_cast<float>(kTopLevel)) return {kTopLevel, 0.0f};
    const int level = static_cast<int>(octaves);
    const float into = (octaves - static_cast<float>(level) - (1.0f - kBlendZone)) * (1.0f / kBlendZone);
    return {level, into > 0.0f ? into : 0.0f};
}

}  // namespace wavetable_kernel
