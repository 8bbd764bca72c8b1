// Twice the rate and back: what the half-band filters pass, what they remove, and that a signal
// through both comes back as it went in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/support/HalfBand.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The downsampler's gain in dB for a sine at `f`, a fraction of the doubled rate.
double downsampledDb(const half_band::Design& design, double f) {
    half_band::Chains chains;
    double power = 0.0;
    const int n = 40000, settle = 20000;
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(std::sin(2.0 * kPi * f * (2 * i)));
        const float b = static_cast<float>(std::sin(2.0 * kPi * f * (2 * i + 1)));
        const float y = half_band::downsample(design, chains, a, b);
        if (i >= settle) power += double(y) * y;
    }
    return 10.0 * std::log10(power / (n - settle) / 0.5);
}

TEST(HalfBand, TheAudioBandPassesTwentyKilohertzAndRemovesWhatWouldFoldBelowIt) {
    // At 44.1 kHz: 20 kHz is 0.2268 of the doubled rate, and what would fold onto it 0.2732.
    const half_band::Design& d = half_band::audioBand();
    for (double f : {0.01, 0.1, 0.2, 0.2268}) EXPECT_NEAR(downsampledDb(d, f), 0.0, 0.01) << f;
    for (double f : {0.2732, 0.3, 0.4, 0.49}) EXPECT_LT(downsampledDb(d, f), -90.0) << f;
}

TEST(HalfBand, TheWideBandPassesTheAudioBandOfTheDoubledRate) {
    // The second doubling: its input holds nothing above 20 kHz of 88.2 kHz (0.113 of 176.4 kHz),
    // and what folds onto 24.1 kHz at 88.2 kHz stands at 0.363.
    const half_band::Design& d = half_band::wideBand();
    for (double f : {0.01, 0.06, 0.113}) EXPECT_NEAR(downsampledDb(d, f), 0.0, 0.01) << f;
    for (double f : {0.363, 0.4, 0.49}) EXPECT_LT(downsampledDb(d, f), -60.0) << f;
}

TEST(HalfBand, UpAndDownAgainGivesTheSignalBack) {
    // A tone well inside the band comes back at its level (the chains' phase delays it a little).
    const half_band::Design& d = half_band::audioBand();
    half_band::Chains up, down;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const float x = static_cast<float>(0.5 * std::sin(2.0 * kPi * 0.05 * i));
        float a, b;
        half_band::upsample(d, up, x, a, b);
        const float y = half_band::downsample(d, down, a, b);
        if (i >= 10000) {
            in += double(x) * x;
            out += double(y) * y;
        }
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.01);
}

}  // namespace
