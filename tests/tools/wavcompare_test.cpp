// The render comparison that holds the Windows build's audio to the Linux build's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/wavcompare/WavCompare.h"

namespace {

// Fills each channel with the same samples, 0.5 * sin(0.01 * i), so the peak is 0.5 and a period
// lasts about 628 frames. The expected figures in the tests below rest on that amplitude.
WavData sine(int channels, std::size_t frames, double rate = 48000.0) {
    WavData wav;
    wav.channels = channels;
    wav.sampleRate = rate;
    wav.samples.assign(std::size_t(channels), std::vector<float>(frames));
    for (auto& channel : wav.samples)
        for (std::size_t i = 0; i < frames; ++i) channel[i] = float(0.5 * std::sin(0.01 * double(i)));
    return wav;
}

TEST(WavCompare, SampleDifferencesAgainstTheTolerance) {
    struct Case {
        const char* what;
        std::size_t frame;
        float change;
        bool same;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"identical", 0, 0.0f, true},
        {"rounding far below the tolerance", 100, 1e-6f, true},
        {"one sample just above it", 999, 2e-4f, false},
        {"the last sample far off", 1999, 0.5f, false},
        {"a NaN", 10, nan, false},
    };
    for (const Case& c : cases) {
        // The change goes into channel 1 alone, so channel 0 must come out with a largest
        // difference of exactly 0. A case's frame has to stay below 2000.
        const WavData a = sine(2, 2000);
        WavData b = a;
        b.samples[1][c.frame] = std::isnan(c.change) ? nan : b.samples[1][c.frame] + c.change;
        const WavComparison comparison = compareWavs(a, b);
        ASSERT_TRUE(comparison.comparable) << c.what;
        EXPECT_EQ(withinTolerance(comparison, 1e-4), c.same) << c.what;
        EXPECT_EQ(comparison.channels[0].largest, 0.0) << c.what << ": the untouched channel";
    }
}

TEST(WavCompare, ANaNOnBothSidesIsNoMatch) {
    WavData a = sine(1, 100);
    // NaN minus NaN is NaN again, so even a signal compared with itself must fail, and a tolerance
    // of 1.0, twice the sine's peak, does not let it through.
    a.samples[0][5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(withinTolerance(compareWavs(a, a), 1.0));
}

TEST(WavCompare, TheDifferenceIsMeasuredAgainstTheSignal) {
    // 48000 frames span about 76 periods, which brings the RMS close to 0.5 / sqrt 2 = 0.3536. The
    // offset is 0.0005, and 20 * log10(0.0005 / 0.3536) is about -57.0.
    const WavData a = sine(1, 48000);
    WavData b = a;
    for (float& s : b.samples[0]) s += 0.5f * 1e-3f;  // a thousandth of the sine's amplitude
    const WavComparison comparison = compareWavs(a, b);
    // The sine's RMS is its amplitude / sqrt 2, so the offset lies 57 dB below it.
    EXPECT_NEAR(comparison.channels[0].relativeDb, -57.0, 0.1);
    // The sums are rounded to float, hence a margin instead of equality.
    EXPECT_NEAR(comparison.largest(), 5e-4, 1e-6);
}

TEST(WavCompare, DifferentShapesAreNotCompared) {
    struct Case {
        WavData other;
        const char* why;
    };
    // The reference has 2 channels, 1000 frames and a rate of 48000. Each case departs from it in
    // one property, so the reason must name that one.
    const Case cases[] = {
        {sine(1, 1000), "channels 2 and 1"},
        {sine(2, 999), "lengths 1000 and 999 frames"},
        {sine(2, 1000, 44100.0), "rates"},
    };
    for (const Case& c : cases) {
        const WavComparison comparison = compareWavs(sine(2, 1000), c.other);
        EXPECT_FALSE(comparison.comparable) << c.why;
        EXPECT_NE(comparison.why.find(c.why), std::string::npos) << comparison.why;
        // Shapes that cannot be compared fail whatever the tolerance.
        EXPECT_FALSE(withinTolerance(comparison, 1.0)) << c.why;
    }
}

}  // namespace
