// The built-in wavetable set: its layout, names, levels, silent waves, mip pyramids and the
// smoothness of its morphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/oscillators/Wavetables.h"
#include "engine/voice/DspContext.h"

namespace {

bool silent(const float* wave) {
    return std::all_of(wave, wave + kWaveFloats, [](float v) { return v == 0.0f; });
}

// Harmonics 1..n/2 of n samples, as amplitudes (the one at n/2 is a cosine of the samples'
// Nyquist frequency).
std::vector<std::complex<double>> harmonics(const float* samples, int n) {
    // The factors are the same for every wave of a length: made once, not per wave and harmonic.
    static std::map<int, std::vector<std::complex<double>>> factorsOf;
    std::vector<std::complex<double>>& factors = factorsOf[n];
    if (factors.empty()) {
        factors.resize(std::size_t(n / 2 + 1) * std::size_t(n));
        for (int k = 1; k <= n / 2; ++k) {
            const double scale = k == n / 2 ? 1.0 / n : 2.0 / n;
            for (int i = 0; i < n; ++i) factors[std::size_t(k * n + i)] = std::polar(scale, -2.0 * M_PI * k * i / n);
        }
    }
    std::vector<std::complex<double>> h(n / 2 + 1);
    for (int k = 1; k <= n / 2; ++k)
        for (int i = 0; i < n; ++i) h[k] += double(samples[i]) * factors[std::size_t(k * n + i)];
    return h;
}

// A wave's harmonic magnitudes at unit energy: its timbre, whatever its level and phases.
std::vector<double> timbre(const float* s) {
    const auto h = harmonics(s, kWaveCycle);
    std::vector<double> m(h.size());
    double energy = 0.0;
    for (size_t k = 1; k < h.size(); ++k) energy += std::norm(h[k]);
    for (size_t k = 1; k < h.size(); ++k) m[k] = std::abs(h[k]) / std::sqrt(energy);
    return m;
}

// A wave's timbre, computed once for the program: the cases below compare each wave with its
// neighbours and with its table's first.
const std::vector<double>& timbreOf(int table, int wave) {
    static std::vector<std::vector<double>> timbres(std::size_t(kWavetableCount * kWavesPerTable));
    std::vector<double>& m = timbres[std::size_t(table * kWavesPerTable + wave)];
    if (m.empty()) m = timbre(waveSamples(table, wave));
    return m;
}

double timbreDistance(int table, int a, int b) {
    const auto &x = timbreOf(table, a), &y = timbreOf(table, b);
    double d = 0.0;
    for (size_t k = 1; k < x.size(); ++k) d += (x[k] - y[k]) * (x[k] - y[k]);
    return std::sqrt(d);
}

TEST(Wavetables, LayoutAndNames) {
    EXPECT_EQ(kWavetableFloats, 1114112);
    EXPECT_EQ(waveSamples(67, 63) - waveSamples(0, 0), 1114112 - 256);
    EXPECT_EQ(waveSamples(1, 0) - waveSamples(0, 0), 64 * 256);
    EXPECT_STREQ(wavetableName(0), "Alt 1");
    EXPECT_STREQ(wavetableName(2), "Resonant ");
    EXPECT_STREQ(wavetableName(53), "19/twenty");
    EXPECT_STREQ(wavetableName(67), "Upper Waves");
    for (int32_t outside : {68, 1000, -1, INT_MIN}) EXPECT_STREQ(wavetableName(outside), "") << outside;
}

TEST(Wavetables, EveryWaveEndsInTwoZerosAndHoldsOnlyFiniteSamples) {
    for (int t = 0; t < kWavetableCount; ++t)
        for (int w = 0; w < kWavesPerTable; ++w) {
            const float* s = waveSamples(t, w);
            ASSERT_EQ(s[254], 0.0f) << t << "/" << w;
            ASSERT_EQ(s[255], 0.0f) << t << "/" << w;
            for (int i = 0; i < kWaveFloats; ++i) ASSERT_TRUE(std::isfinite(s[i])) << t << "/" << w << "/" << i;
        }
}

TEST(Wavetables, SilentWavesAreWhereTheSetHasThem) {
    for (int t = 0; t < kWavetableCount; ++t) {
        int count = 0;
        for (int w = 0; w < kWavesPerTable; ++w) count += silent(waveSamples(t, w));
        const int expected = t == 0 ? 1 : t == 52 ? 6 : t == 53 ? 7 : 0;
        EXPECT_EQ(count, expected) << wavetableName(t);
    }
    EXPECT_TRUE(silent(waveSamples(0, 0)));
}

TEST(Wavetables, LevelsLookLikeTheSet) {
    std::vector<double> peaks;
    double highest = 0.0;
    for (int t = 0; t < kWavetableCount; ++t)
        for (int w = 0; w < kWavesPerTable; ++w) {
            const float* s = waveSamples(t, w);
            if (silent(s)) continue;
            double peak = 0.0;
            for (int i = 0; i < kWaveCycle; ++i) peak = std::max(peak, double(std::abs(s[i])));
            peaks.push_back(peak);
            for (int i = 0; i < kWaveFloats; ++i) highest = std::max(highest, double(std::abs(s[i])));
        }
    std::sort(peaks.begin(), peaks.end());
    // Level 0 of most waves peaks between 0.5 and 1.0, around 0.83; nothing anywhere beyond
    // 1.7515.
    EXPECT_NEAR(peaks[peaks.size() / 2], 0.83, 0.05);
    const auto inRange = std::count_if(peaks.begin(), peaks.end(), [](double p) { return p >= 0.5 && p <= 1.0; });
    EXPECT_GT(double(inRange) / peaks.size(), 0.9);
    EXPECT_LE(highest, 1.7515);
}

// Each level holds the cycle in half the samples of the one before, with level 0's harmonics
// up to 0.3 of its length unchanged and none from 0.4 (decimation would fold the upper ones
// down; harmonics nearer the level's Nyquist frequency would leave images).
TEST(Wavetables, MipLevelsAreBandLimitedCopiesOfLevelZero) {
    DspContext dsp;
    for (int t = 0; t < kWavetableCount; ++t)
        for (int w = 0; w < kWavesPerTable; w += 7) {
            const float* s = waveSamples(t, w);
            const auto full = harmonics(s, kWaveCycle);
            double size = 0.0;
            for (const auto& c : full) size = std::max(size, std::abs(c));
            for (int level = 0; level < kMipLevelCount; ++level) {
                const MipLevel& m = dsp.mipLevels[level];
                const int n = kWaveCycle >> level;
                ASSERT_EQ(m.mask + 1, n);
                const auto part = harmonics(s + m.offset, n);
                for (int k = 1; k <= n / 2; ++k) {
                    const double x = double(k) / n;
                    if (x <= 0.3)
                        ASSERT_LT(std::abs(part[k] - full[k]), 1e-4 * size + 1e-6)
                            << wavetableName(t) << " wave " << w << " level " << level << " harmonic " << k;
                    else if (x >= 0.4)
                        ASSERT_LT(std::abs(part[k]), 1e-4 * size + 1e-6)
                            << wavetableName(t) << " wave " << w << " level " << level << " harmonic " << k;
                    else
                        ASSERT_LE(std::abs(part[k]), std::abs(full[k]) + 1e-4 * size + 1e-6)
                            << wavetableName(t) << " wave " << w << " level " << level << " harmonic " << k;
                }
            }
        }
}

// Neighbouring waves differ little in timbre (unrelated waves are 1 or more apart).
TEST(Wavetables, NeighbouringWavesMorphSmoothly) {
    for (int t = 0; t < kWavetableCount; ++t) {
        std::vector<double> steps;
        for (int w = 0; w + 1 < kWavesPerTable; ++w) {
            const float* a = waveSamples(t, w);
            const float* b = waveSamples(t, w + 1);
            if (!silent(a) && !silent(b)) steps.push_back(timbreDistance(t, w, w + 1));
        }
        std::sort(steps.begin(), steps.end());
        EXPECT_LT(steps[steps.size() / 2], 0.4) << wavetableName(t);
        EXPECT_LT(steps.back(), 0.8) << wavetableName(t);
    }
}

// And every table goes somewhere: some wave sounds clearly unlike its first.
TEST(Wavetables, EveryTableTravels) {
    for (int t = 0; t < kWavetableCount; ++t) {
        int first = 0;
        while (silent(waveSamples(t, first))) ++first;
        double farthest = 0.0;
        for (int w = first + 1; w < kWavesPerTable; ++w)
            if (!silent(waveSamples(t, w))) farthest = std::max(farthest, timbreDistance(t, first, w));
        EXPECT_GT(farthest, 0.15) << wavetableName(t);
    }
}

}  // namespace
