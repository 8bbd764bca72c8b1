// The ring modulator: the product of two oscillators at the level of a plain product, without the
// sums of their partials folding back.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/voice/RingModulator.h"
#include "tests/engine/SignalMeasure.h"

namespace {

constexpr double kRate = 44100.0;

// Two partials whose sum, 33 kHz, lies past half the rate: played at the rate it would sound at
// 11.1 kHz. Their difference, 3 kHz, is the ring's.
struct Product {
    std::vector<float> plain, ring;
};

Product play(double a, double b, size_t n) {
    Product p{std::vector<float>(n), std::vector<float>(n)};
    RingModulator ring;
    float x[kControlBlock], y[kControlBlock];
    for (size_t i = 0; i < n; i += kControlBlock) {
        for (int k = 0; k < kControlBlock; ++k) {
            const double t = double(i + k) / kRate;
            x[k] = static_cast<float>(0.25 * std::sin(2.0 * signal_measure::kPi * a * t));
            y[k] = static_cast<float>(0.25 * std::sin(2.0 * signal_measure::kPi * b * t));
            p.plain[i + k] = 4.0f * x[k] * y[k];
        }
        ring.render(x, y, &p.ring[i]);
    }
    return p;
}

double levelAt(const std::vector<float>& x, double hertz) {
    const size_t n = 32768;
    const std::vector<double> power = signal_measure::powerSpectrum(x, x.size() - n, n);
    const long centre = std::lround(hertz / (kRate / n));
    double sum = 0.0;
    for (long k = centre - 6; k <= centre + 6; ++k) sum += power[k];
    return 10.0 * std::log10(sum + 1e-300);
}

TEST(RingModulator, TheSumPastHalfTheRateDoesNotFoldBack) {
    const Product p = play(15000.0, 18000.0, 40000);
    const double folded = kRate - 33000.0;
    EXPECT_GT(levelAt(p.plain, folded) - levelAt(p.plain, 3000.0), -1.0);  // a plain product folds it at full level
    EXPECT_LT(levelAt(p.ring, folded) - levelAt(p.ring, 3000.0), -90.0);
    // The difference keeps the plain product's level.
    EXPECT_NEAR(levelAt(p.ring, 3000.0), levelAt(p.plain, 3000.0), 0.01);
}

TEST(RingModulator, TheLanesGiveTheScalarChainsToTheBit) {
    // The modulator one sample at a time in plain scalar code, with the same operations in the
    // same order, against the one that runs its chains in lanes and sections side by side.
    const half_band::Design& d = half_band::audioBand();
    half_band::Chains first, second, product;
    RingModulator ring;
    uint32_t seed = 7;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (int block = 0; block < 200; ++block) {
        float a[kControlBlock], b[kControlBlock], out[kControlBlock];
        for (int i = 0; i < kControlBlock; ++i) a[i] = noise(), b[i] = block < 100 ? noise() : 0.0f;
        ring.render(a, b, out);
        for (int i = 0; i < kControlBlock; ++i) {
            float a0, a1, b0, b1;
            half_band::upsample(d, first, a[i], a0, a1);
            half_band::upsample(d, second, b[i], b0, b1);
            const float y = half_band::downsample(d, product, 4.0f * a0 * b0, 4.0f * a1 * b1);
            ASSERT_EQ(std::memcmp(&y, &out[i], sizeof y), 0) << "block " << block << " sample " << i;
        }
    }
}

TEST(RingModulator, StartsAfreshAfterARest) {
    RingModulator ring;
    float loud[kControlBlock], silent[kControlBlock] = {}, out[kControlBlock];
    for (float& v : loud) v = 0.5f;
    for (int i = 0; i < 8; ++i) ring.render(loud, loud, out);
    ring.rest();
    ring.render(silent, silent, out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
