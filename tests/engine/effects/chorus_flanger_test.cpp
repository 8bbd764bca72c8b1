// Chorus and flanger: their delays, voices, feedback and the chorus's limits on its read positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "EffectRig.h"
#include "engine/effects/cp1chorus.h"
#include "engine/effects/cp1flanger.h"

namespace {

// Chorus values: 2 Speed, 3 Depth, 4 Spread, 5 Delay, 6 Feedback, 10 Polarity, 11 Stages.
void chorus(EffectRig& rig, int speed, int depth, int spread, int delay, int feedback, int stages) {
    rig.defaults(kEffectChorus);
    rig.set(2, speed);
    rig.set(3, depth);
    rig.set(4, spread);
    rig.set(5, delay);
    rig.set(6, feedback);
    rig.set(11, stages);
}

TEST(Chorus, NoDelayAndNoDepthDelaysBy16Samples) {
    EffectRig rig(44100.0f);
    chorus(rig, 64, 0, 0, 0, 0, 0);
    auto fx = std::make_unique<cp1chorus>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, impulse(256));
    EXPECT_EQ(peakIndex(out.left), 16u);
    EXPECT_EQ(peakIndex(out.right), 16u);
    EXPECT_FLOAT_EQ(out.left[16], 1.0f);
}

TEST(Chorus, StagesByteChoosesOneTwoOrThreeVoices) {
    const int voices[] = {1, 2, 3, 1, 1};
    const int stages[] = {0, 1, 2, 3, 127};
    for (int i = 0; i < 5; ++i) {
        EffectRig rig(44100.0f);
        chorus(rig, 64, 20, 64, 40, 0, stages[i]);
        auto fx = std::make_unique<cp1chorus>();
        rig.install(*fx);
        // A constant input: once every voice reads written samples, each adds it once.
        Stereo dc{std::vector<float>(4096, 0.5f), std::vector<float>(4096, 0.5f)};
        const Stereo out = runEffect(*fx, dc);
        EXPECT_NEAR(out.left.back(), 0.5f * voices[i], 1e-5f) << "stages byte " << stages[i];
        EXPECT_NEAR(out.right.back(), 0.5f * voices[i], 1e-5f) << "stages byte " << stages[i];
    }
}

TEST(Chorus, NoSpreadGivesEqualChannelsForEqualInputs) {
    for (int stages : {0, 1, 2}) {
        EffectRig rig(44100.0f);
        chorus(rig, 100, 90, 0, 30, 50, stages);
        auto fx = std::make_unique<cp1chorus>();
        rig.install(*fx);
        const Stereo out = runEffect(*fx, noise(20000, 0.5f, 4, true));
        EXPECT_EQ(out.left, out.right) << stages;
    }
}

TEST(Chorus, WithNoSpreadTheVoicesNeverMoveInStep) {
    // Two voices that ran in step would add up to twice one voice's tap.
    EffectRig one(44100.0f), two(44100.0f);
    chorus(one, 127, 127, 0, 60, 0, 0);
    chorus(two, 127, 127, 0, 60, 0, 1);
    auto a = std::make_unique<cp1chorus>(), b = std::make_unique<cp1chorus>();
    one.install(*a);
    two.install(*b);
    const Stereo input = noise(20000, 0.5f, 8);
    const Stereo single = runEffect(*a, input), pair = runEffect(*b, input);
    double differs = 0;
    for (size_t i = 4000; i < input.left.size(); ++i) differs += std::fabs(pair.left[i] - 2.0f * single.left[i]);
    EXPECT_GT(differs / 16000, 0.05);
}

struct ReachCase {
    float rate;
    int depth, spread, delay, stages;
};

class ChorusReach : public ::testing::TestWithParam<ReachCase> {};

// A ramp input makes each voice's delay readable: the wet sum is voices x t minus the sum of
// the delays, which moves smoothly with the LFO unless a voice reads past the write position
// (its delay then jumps by the line's length).
TEST_P(ChorusReach, VoicesNeverReadPastTheWritePosition) {
    const ReachCase& p = GetParam();
    EffectRig rig(p.rate);
    chorus(rig, 127, p.depth, p.spread, p.delay, 0, p.stages);
    auto fx = std::make_unique<cp1chorus>();
    rig.install(*fx);
    const int voices = p.stages == 1 ? 2 : p.stages == 2 ? 3 : 1;
    // One LFO period at full speed is about 8300 samples at 44.1 kHz, scaled with the rate.
    const size_t count = static_cast<size_t>(20000 * p.rate / 44100.0f);
    Stereo ramp{std::vector<float>(count), std::vector<float>(count)};
    for (size_t i = 0; i < count; ++i) ramp.left[i] = ramp.right[i] = static_cast<float>(i) * 0.01f;
    const Stereo out = runEffect(*fx, ramp);
    // Delays are set in samples at 44.1 kHz and grow with the rate.
    const double scale = std::min(p.rate / 44100.0, double(cp1chorus::kLongestRateScale));
    const auto first = static_cast<size_t>(2100 * std::max(scale, 1.0));
    double previous[2] = {0, 0};
    for (size_t i = first; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double delays = (voices * ramp.left[i] - (c == 0 ? out.left[i] : out.right[i])) / 0.01;
            ASSERT_GE(delays, -0.5) << "channel " << c << " at " << i;
            ASSERT_LE(delays, voices * 2040.5 * std::max(scale, 1.0)) << "channel " << c << " at " << i;
            if (i > first) {
                ASSERT_LT(std::fabs(delays - previous[c]), 8.0) << "channel " << c << " at " << i;
            }
            previous[c] = delays;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShortDelaysWideSpreads, ChorusReach,
    ::testing::Values(ReachCase{44100.0f, 32, 127, 0, 2}, ReachCase{44100.0f, 32, 127, 0, 1},
                      ReachCase{44100.0f, 0, 127, 0, 2}, ReachCase{44100.0f, 127, 127, 0, 2},
                      ReachCase{44100.0f, 64, 64, 10, 2}, ReachCase{96000.0f, 40, 127, 0, 2},
                      ReachCase{384000.0f, 80, 127, 0, 2}, ReachCase{384000.0f, 127, 127, 127, 1},
                      ReachCase{8000.0f, 127, 127, 0, 2}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Chorus, StereoSpreadDecorrelatesTheChannels) {
    EffectRig rig(48000.0f);
    rig.defaults(kEffectChorus);
    rig.set(11, 2);
    auto fx = std::make_unique<cp1chorus>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, noise(96000, 0.5f, 5, true));
    EXPECT_LT(std::fabs(correlation(out.left, out.right, 48000)), 0.5);
}

TEST(Flanger, NoDepthIsAFixedDelayOf128WithSignedFeedback) {
    EffectRig rig(44100.0f);
    rig.defaults(kEffectFlanger);
    rig.set(3, 0);
    rig.set(6, 127);
    rig.set(10, 1);  // Polarity
    auto fx = std::make_unique<cp1flanger>();
    rig.install(*fx);
    EXPECT_FLOAT_EQ(fx->feedback(), -0.9921875f);
    const Stereo out = runEffect(*fx, impulse(512, 1.0f, 0.5f));
    EXPECT_EQ(peakIndex(out.left), 128u);
    EXPECT_FLOAT_EQ(out.left[128], 1.0f);
    EXPECT_FLOAT_EQ(out.right[128], 0.5f);
    EXPECT_FLOAT_EQ(out.left[256], -0.9921875f);
    EXPECT_FLOAT_EQ(out.left[384], 0.9921875f * 0.9921875f);
}

TEST(Flanger, FullDepthSweepsBetween103And153Samples) {
    EffectRig rig(44100.0f);
    rig.defaults(kEffectFlanger);
    rig.set(2, 127);
    rig.set(3, 127);
    rig.set(6, 0);
    auto fx = std::make_unique<cp1flanger>();
    rig.install(*fx);
    // A ramp reads back as t - delay.
    const size_t count = 40000;
    Stereo ramp{std::vector<float>(count), std::vector<float>(count)};
    for (size_t i = 0; i < count; ++i) ramp.left[i] = ramp.right[i] = static_cast<float>(i) * 0.01f;
    const Stereo out = runEffect(*fx, ramp);
    double shortest = 1e9, longest = 0;
    for (size_t i = 300; i < count; ++i) {
        const double delay = (ramp.left[i] - out.left[i]) / 0.01;
        shortest = std::min(shortest, delay);
        longest = std::max(longest, delay);
        EXPECT_EQ(out.left[i], out.right[i]);
    }
    EXPECT_NEAR(shortest, 128 - 100 * (127.0 / 128) * (127.0 / 128) * 0.25, 0.5);
    EXPECT_NEAR(longest, 128 + 100 * (127.0 / 128) * (127.0 / 128) * 0.25, 0.5);
}

// The flanger's tone over a whole sweep: as bright at every rate as at 44.1 kHz, whose read
// between two samples damps the upper octave, with and without feedback (reading the finer grid
// of 88.2 kHz and above left 16 kHz 2.8 to 4.3 dB louder).
TEST(Flanger, ASweepSoundsAsAt44100AtAnyRate) {
    const auto levelDb = [](float rate, double frequency, int feedback) {
        EffectRig rig(rate);
        rig.defaults(kEffectFlanger);
        rig.set(2, 127);  // a sweep in 0.19 s
        rig.set(3, 127);
        rig.set(6, feedback);
        auto fx = std::make_unique<cp1flanger>();
        rig.install(*fx);
        const auto n = static_cast<size_t>(0.5 * rate);
        const Stereo out = runEffect(*fx, stereoSine(n, frequency, rate, 0.25));
        double sum = 0.0;
        const auto from = static_cast<size_t>(0.1 * rate);
        for (size_t i = from; i < n; ++i) sum += double(out.left[i]) * out.left[i];
        return 10.0 * std::log10(sum / double(n - from));
    };
    // At 48 kHz the grid is hardly finer than at 44.1 kHz: its own reads between two samples
    // damp about as much, and no read between them keeps 16 kHz whole there.
    const std::pair<float, double> rates[] = {{48000.0f, 1.0}, {88200.0f, 0.3}, {96000.0f, 0.3}, {192000.0f, 0.3}};
    for (int feedback : {0, 64}) {
        for (double frequency : {1000.0, 8000.0, 16000.0}) {
            const double reference = levelDb(44100.0f, frequency, feedback);
            for (const auto& [rate, tolerance] : rates)
                EXPECT_NEAR(levelDb(rate, frequency, feedback), reference, tolerance)
                    << frequency << " Hz at " << rate << " Hz, feedback " << feedback;
        }
    }
}

}  // namespace
