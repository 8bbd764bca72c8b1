// The band-limited base waves of the saw, triangle and sine shapes, and the transform that
// makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "engine/oscillators/BaseWaves.h"
#include "tests/engine/SignalMeasure.h"

namespace {

using base_waves::kCycle;

TEST(Fft, ForwardThenBackwardGivesTheInputTimesN) {
    constexpr int n = 256;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> re(n), im(n);
    for (int i = 0; i < n; ++i) re[i] = value(random), im[i] = value(random);
    // The transform works in place, so the input has to be copied first.
    const std::vector<float> re0 = re, im0 = im;
    fft(re.data(), im.data(), n, +1);
    fft(re.data(), im.data(), n, -1);
    for (int i = 0; i < n; ++i) {
        // Neither direction scales its result, so the round trip multiplies by n = 256 and the
        // caller has to divide.
        ASSERT_NEAR(re[i] / n, re0[i], 1e-5f);
        ASSERT_NEAR(im[i] / n, im0[i], 1e-5f);
    }
}

// The round trip above passes with either sign as long as the two directions are opposite, so the
// sign is fixed here. Bin 2 should be exp(i pi / 2), with an imaginary part of +1; the other
// convention would give -1.
TEST(Fft, DirectionPlusOneTurnsByExpPlusI) {
    constexpr int n = 8;
    float re[n] = {0, 1, 0, 0, 0, 0, 0, 0}, im[n] = {};
    fft(re, im, n, +1);  // an impulse at 1: bin k = exp(+i 2 pi k / n)
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(re[k], std::cos(2 * M_PI * k / n), 1e-6);
        EXPECT_NEAR(im[k], std::sin(2 * M_PI * k / n), 1e-6);
    }
}

TEST(BaseWaves, LevelZeroIsTheExactSawTriangleAndSine) {
    const float* saw = base_waves::sawLevel(0);
    const float* tri = base_waves::triangleLevel(0);
    const float* sine = base_waves::sine();
    EXPECT_FLOAT_EQ(saw[0], -0.1f);
    EXPECT_FLOAT_EQ(saw[1024], 0.0f);
    EXPECT_FLOAT_EQ(tri[0], -0.315f);
    EXPECT_FLOAT_EQ(tri[1024], 0.315f);
    EXPECT_FLOAT_EQ(tri[512], 0.0f);
    EXPECT_FLOAT_EQ(tri[1536], 0.0f);
    EXPECT_FLOAT_EQ(sine[512], 0.25f);
    for (int level = 0; level < base_waves::kLevelCount; ++level) {
        // Sample kCycle repeats sample 0, so code that reads a sample and its right neighbour
        // needs no wrap at the end of the cycle.
        EXPECT_EQ(base_waves::sawLevel(level)[kCycle], base_waves::sawLevel(level)[0]);
        EXPECT_EQ(base_waves::triangleLevel(level)[kCycle], base_waves::triangleLevel(level)[0]);
    }
    EXPECT_EQ(sine[kCycle], sine[0]);
    for (int i = 0; i < base_waves::kFractionSteps; ++i) EXPECT_EQ(base_waves::fractionRamp()[i], i / 256.0f);
}

// Each level keeps the harmonics up to its cut (725 at level 1, then 1/sqrt(2) less per level)
// and nothing above; the saw's grow an impulse at the jump, the triangle's do not. Rebuilt
// here independently, in double precision.
TEST(BaseWaves, EachLevelDropsTheHarmonicsAboveItsCut) {
    using Spectrum = std::vector<std::complex<double>>;
    auto forward = [](const float* wave) {
        Spectrum x(wave, wave + kCycle);
        signal_measure::fft(x);
        // Dividing here makes the bins amplitudes, so the way back needs no scaling.
        for (auto& v : x) v /= kCycle;
        return x;
    };
    auto inverse = [](Spectrum x) {
        // Conjugating the bins turns the forward transform into the inverse, up to a conjugate of
        // the result, which does not matter as the real part alone is kept.
        for (auto& v : x) v = std::conj(v);
        signal_measure::fft(x);
        std::vector<double> out(kCycle);
        for (int i = 0; i < kCycle; ++i) out[i] = x[i].real();
        return out;
    };
    const Spectrum saw0 = forward(base_waves::sawLevel(0));
    const Spectrum tri0 = forward(base_waves::triangleLevel(0));
    double boost = 0.0;
    float step = 5.2690506e-05f;
    float cut = 725.0f;
    for (int level = 1; level < base_waves::kLevelCount; ++level) {
        // The boost adds up over the levels: 0.0000527 at level 1, then 0.0000527 + 0.0000667 =
        // 0.0001194 at level 2.
        boost += step;
        // The cut is truncated, not rounded: level 2 has 512.65 and keeps 512 harmonics.
        const int highest = static_cast<int>(cut);
        Spectrum saw = saw0, tri = tri0;
        // The same real amount in all bins but 0 is an impulse at sample 0 without its mean. It
        // has to be added before the cut, or the removed bins would get it back.
        for (int k = 1; k < kCycle; ++k) saw[k] += boost;
        // Bin kCycle - k is the mirror of bin k, and both must stay or go together for the wave to
        // remain real. The range therefore ends at kCycle - 1 - highest, and bin 0, the mean, is
        // kept.
        for (int k = highest + 1; k <= kCycle - 1 - highest; ++k) saw[k] = tri[k] = 0.0;
        const std::vector<double> sawExpected = inverse(saw), triExpected = inverse(tri);
        for (int i = 0; i < kCycle; ++i) {
            ASSERT_NEAR(base_waves::sawLevel(level)[i], sawExpected[i], 1e-4) << "level " << level << " sample " << i;
            ASSERT_NEAR(base_waves::triangleLevel(level)[i], triExpected[i], 1e-4) << "level " << level << " sample " << i;
        }
        step *= 1.265625f;
        cut *= 0.70710677f;
    }
    // The saw's jump carries a growing impulse; the darkest level is little more than its
    // fundamental.
    EXPECT_GT(base_waves::sawLevel(8)[0], base_waves::sawLevel(1)[0] + 0.05f);
    const auto darkest = forward(base_waves::sawLevel(18));
    EXPECT_GT(std::abs(darkest[1]), 0.02);
    // The cut at level 18 is 725 / 2^8.5, just above 2, so harmonics 1 and 2 remain and the check
    // starts at 3.
    for (int k = 3; k <= kCycle / 2; ++k) ASSERT_LT(std::abs(darkest[k]), 1e-6) << k;
}

TEST(BaseWaves, LevelTablesStepHalfAnOctaveEveryThreeEntries) {
    const float* const* saw = base_waves::levelTable(2);
    const float* const* tri = base_waves::levelTable(3);
    const float* const* sine = base_waves::levelTable(4);
    for (int k = 0; k < base_waves::kLevelEntries; ++k) {
        // Integer division groups the entries by three: 65 to 67 give level 1, 68 to 70 level 2,
        // and 116 reaches (116 - 62) / 3 = 18, where min holds the rest.
        const int level = k <= 64 ? 0 : std::min((k - 62) / 3, 18);
        EXPECT_EQ(saw[k], base_waves::sawLevel(level)) << k;
        EXPECT_EQ(tri[k], base_waves::triangleLevel(level)) << k;
        // A sine has no overtones to remove, so its entries all point to the one wave.
        EXPECT_EQ(sine[k], base_waves::sine()) << k;
    }
    EXPECT_EQ(saw[65], base_waves::sawLevel(1));
    EXPECT_EQ(saw[116], base_waves::sawLevel(18));
    EXPECT_EQ(saw[127], base_waves::sawLevel(18));
}

}  // namespace
