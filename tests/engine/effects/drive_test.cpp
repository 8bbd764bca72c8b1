// The drive curves' transfer functions, the crossfade below amount 0.4, the curves at the rate in
// four and eight lanes, and for Shaper and Pickup 1 the triangle means over each pair of steps
// and the stage around them at twice the rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/voice/VoiceDrive.h"

namespace {

// The stage's settled output for a held input.
float drive(float x, float t, int curve) {
    float follower = 0.5f;  // a settled "Fuzz" follower
    DriveState stage;
    float block[16];
    for (int b = 0; b < 8; ++b) {
        std::fill_n(block, 16, x);
        applyDrive(block, t, curve, follower, stage);
    }
    return block[15];
}

struct Point {
    int curve;
    float amount;
    float x;
    float y;
};

TEST(Drive, CurvesShapeAsTabled) {
    // p = 20t^2 + 1; at t = 0.5, p = 6.
    const Point points[] = {
        {DriveCurve::Light, 0.5f, 0.05f, (1 - 0.3f) * 0.3f * 0.25f},
        {DriveCurve::Light, 0.5f, 1.0f, 0.5f * 0.5f * 0.25f},    // clipped at 0.5
        {DriveCurve::Light, 0.5f, -1.0f, -0.5f * 0.5f * 0.25f},
        {DriveCurve::Tube, 0.5f, 1.0f, 0.0f},                    // clipped at 1.0: (1 - 1) x 1
        {DriveCurve::Tube, 0.5f, 0.125f, (1 - 0.75f) * 0.75f * 0.25f},
        {DriveCurve::Tube, 0.5f, -1.0f, -0.5f * 0.5f * 0.25f},
        {DriveCurve::Medium, 0.5f, 0.05f, (1 - 0.42f) * 0.42f * 0.25f},  // w = 2 x 0.7 x 0.3
        {DriveCurve::Hard, 0.1f, 0.001f, 0.001f * 3.56f * 0.2f},  // G = 3.56, m = 0.2
        {DriveCurve::Hard, 0.1f, 1.0f, 0.2f},
        {DriveCurve::Hard, 0.1f, -1.0f, -0.2f},
        {DriveCurve::Hard, 2.0f, 1.0f, 0.0625f},                 // level never below 1/16
        {DriveCurve::Shaper, 0.5f, 0.01f, std::sin(26.0f * 0.01f) * 0.0625f},
        {DriveCurve::Fuzz, 0.5f, 0.3f, 0.125f * 0.3f + 0.0625f},
        {DriveCurve::Fuzz, 0.5f, -0.3f, -0.125f * 0.3f - 0.0625f},
        {DriveCurve::Pickup1, 0.5f, 0.0f, std::cos(1.5707964f) * 0.25f},
        {DriveCurve::Pickup1, 0.5f, 0.05f, -0.25f},              // z = 51 x 0.05 + pi/2 beyond pi
        {DriveCurve::Pickup1, 0.5f, 0.01f, std::cos(0.51f + 1.5707964f) * 0.25f},
        {DriveCurve::Pickup2, 0.5f, 0.0f, (1 - std::fabs(0.707f * 0.707f - 0.5f)) * (0.707f * 0.707f - 0.5f)},
        {DriveCurve::Pickup2, 0.5f, 1.0f, 0.25f},
        {9, 0.1f, 1.0f, 0.2f},                                   // above 7 acts as "Hard"
    };
    for (const Point& p : points)
        EXPECT_NEAR(drive(p.x, p.amount, p.curve), p.y, 1e-5f) << "curve " << p.curve << " x " << p.x;
}

TEST(Drive, BelowPointFourTheShapedSignalIsCrossfaded) {
    // At t = 0.39 "Light" clips 0.2 to u = 0.5, shaped 0.0625; 97.5 % of it is mixed in.
    EXPECT_NEAR(drive(0.2f, 0.39f, DriveCurve::Light), 0.2f + (0.0625f - 0.2f) * 0.975f, 1e-6f);
    // At t = 0.1 (p = 1.2) 10 % is x + (y - x) / 4.
    const float u = 1.2f * 0.2f;
    EXPECT_NEAR(drive(0.2f, 0.1f, DriveCurve::Light), 0.2f + ((1 - u) * u * 0.25f - 0.2f) * 0.25f, 1e-6f);
    // From 0.4 on the shaped signal is used whole.
    EXPECT_NEAR(drive(0.2f, 0.4f, DriveCurve::Light), 0.0625f, 1e-6f);
    // "Hard" is never crossfaded: t = 0.05 gives G = 1.64, level 0.6.
    EXPECT_NEAR(drive(1.0f, 0.05f, DriveCurve::Hard), 0.6f, 1e-6f);
    EXPECT_NEAR(drive(0.1f, 0.05f, DriveCurve::Hard), 0.1f * 1.64f * 0.6f, 1e-6f);
}

TEST(Drive, FuzzPassesUntilTheFollowerMoves) {
    DriveState stage;
    float follower = 0.0f;
    float block[16];
    for (int b = 0; b < 8; ++b) {
        std::fill_n(block, 16, 1e-9f);
        applyDrive(block, 0.5f, DriveCurve::Fuzz, follower, stage);
    }
    EXPECT_NEAR(block[15], 1e-9f, 1e-14f);  // the follower is still below 1e-6: passed
    for (int b = 0; b < 8; ++b) {
        std::fill_n(block, 16, 0.5f);
        applyDrive(block, 0.5f, DriveCurve::Fuzz, follower, stage);
    }
    EXPECT_NEAR(block[15], 0.125f * 0.5f + 0.0625f, 1e-6f);
    EXPECT_GT(follower, 0.0f);
}

TEST(Drive, WideClampedCurvesGiveTheNarrowSamples) {
    // Inputs across the clamps, signed zeros, a denormal, infinities and a NaN.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[16] = {0.0f, -0.0f, 1e-40f, 0.01f, -0.013f, 0.09f, -0.2f, 0.3f,
                              0.49f, -0.77f, 1.0f, -1.5f, 3.0f, inf, -inf, nan};
    const int curves[] = {DriveCurve::Light, DriveCurve::Tube, DriveCurve::Medium, DriveCurve::Hard, 9};
    const float amounts[] = {0.01f, 0.2f, 0.3999f, 0.4f, 0.75f, 1.0f, 2.5f};
    for (int curve : curves) {
        for (float amount : amounts) {
            float wide[16], narrow[16];
            std::memcpy(wide, inputs, sizeof inputs);
            std::memcpy(narrow, inputs, sizeof inputs);
            float followerWide = 0.0f, followerNarrow = 0.0f;
            DriveState a, b;
            applyDrive(wide, amount, curve, followerWide, a, true);
            applyDrive(narrow, amount, curve, followerNarrow, b, false);
            for (int i = 0; i < 16; ++i) {
                uint32_t x, y;
                std::memcpy(&x, &wide[i], sizeof x);
                std::memcpy(&y, &narrow[i], sizeof y);
                EXPECT_EQ(x, y) << "curve " << curve << " amount " << amount << " input " << inputs[i];
            }
        }
    }
}

// Shaper or Pickup 1 at a point, in doubles, as the table above gives them.
double curveAt(int curve, double t, double x) {
    if (curve == DriveCurve::Shaper) return std::sin((100.0 * t * t + 1.0) * x) * 0.0625;
    const double z = (200.0 * t * t + 1.0) * x + 1.5707963267948966;
    return z >= 3.141592653589793 || z <= -3.141592653589793 ? -0.25 : std::cos(z) * 0.25;
}

// The curve's mean over the steps x0 -> x1 -> x2, weighted by a triangle peaking at x1, by the
// midpoint rule.
double triangleMeanOf(int curve, double t, double x0, double x1, double x2) {
    constexpr int kParts = 20000;
    double sum = 0.0;
    for (int k = 0; k < kParts; ++k) {
        const double s = (k + 0.5) / kParts;  // along each step, from its end at x1's far side
        sum += s * (curveAt(curve, t, x0 + (x1 - x0) * s) + curveAt(curve, t, x2 + (x1 - x2) * s));
    }
    return sum / kParts;
}

TEST(Drive, EachSampleIsTheCurvesTriangleMeanOverItsTwoSteps) {
    // Steps across the clamps, the curves' corners, zero and within one piece, long and short, turns
    // and near-repeats, every curve at amounts on both sides of the crossfade.
    const float inputs[18] = {-0.1f, 0.0f,   0.3f,   -0.25f, -0.26f, 0.02f, -0.013f, 0.09f,  0.0905f,
                              0.1f,  -0.77f, 0.77f,  0.05f,  0.051f, 0.05f, -0.004f, 0.004f, 0.004f};
    const float amounts[] = {0.2f, 0.5f, 1.0f};
    for (int curve : {DriveCurve::Shaper, DriveCurve::Pickup1}) {
        for (float amount : amounts) {
            float out[16];
            driveTriangleMeans(inputs, out, 16, amount, curve);
            for (int i = 0; i < 16; ++i) {
                double expected = triangleMeanOf(curve, amount, inputs[i], inputs[i + 1], inputs[i + 2]);
                const double middle = inputs[i + 1];
                if (amount < 0.4f) expected = middle + (expected - middle) * 2.5 * amount;
                EXPECT_NEAR(out[i], expected, 2e-4) << "curve " << curve << " amount " << amount << " sample " << i;
            }
        }
    }
}

TEST(Drive, TheTriangleMeanMovesSmoothlyThroughNarrowSteps) {
    // Where steps are too narrow for the differences of integrals, the integrals at their ends and
    // the curve's values take over: a slow ramp, and a slow sine turning within each curve's range,
    // change by small amounts at every sample.
    for (int curve : {DriveCurve::Shaper, DriveCurve::Pickup1}) {
        for (bool ramp : {true, false}) {
            std::vector<float> x(9602);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = ramp ? -0.3f + 0.6f * float(i) / 9600.0f : 0.05f * std::sin(6.2831853f * float(i) / 2400.0f);
            std::vector<float> y(9600);
            for (int at = 0; at < 9600; at += 64) driveTriangleMeans(x.data() + at, y.data() + at, 64, 1.0f, curve);
            for (size_t i = 0; i < y.size(); ++i) {
                ASSERT_TRUE(std::isfinite(y[i])) << "curve " << curve;
                if (i > 0) {
                    EXPECT_LT(std::fabs(y[i] - y[i - 1]), 0.02f) << "curve " << curve << (ramp ? " ramp " : " sine ") << i;
                }
            }
        }
    }
}

TEST(Drive, TheTriangleMeanOfAHeldInputIsItsCurve) {
    for (int curve : {DriveCurve::Shaper, DriveCurve::Pickup1}) {
        for (float held : {-0.6f, -0.01f, 0.0f, 0.02f, 0.3f}) {
            float x[18], out[16];
            std::fill_n(x, 18, held);
            driveTriangleMeans(x, out, 16, 1.0f, curve);
            for (float y : out) EXPECT_NEAR(y, curveAt(curve, 1.0, held), 1e-6) << "curve " << curve << " held " << held;
        }
    }
}

// A sine at hertz and level, 48 kHz, from sample `from` on, n samples.
std::vector<float> sineInput(double hertz, double level, int n, double from = 0.0) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(level * std::sin(2.0 * 3.141592653589793 * hertz * (i - from) / 48000.0));
    return x;
}

// The stage over whole blocks of x in place, at one amount per block; what each block was.
template <class Amount>
std::vector<DriveBlock> runBlocks(std::vector<float>& x, int curve, DriveState& stage, Amount amountOf) {
    float follower = 0.5f;
    std::vector<DriveBlock> kinds;
    for (size_t b = 0; b * 16 < x.size(); ++b)
        kinds.push_back(applyDrive(x.data() + 16 * b, amountOf(int(b)), curve, follower, stage));
    return kinds;
}

TEST(DriveStage, PassesTheBandLateByItsLatencyWithTheTriangleMeansDroop) {
    // "Pickup 1" at 0.05 is -sin(1.5 x) / 4 crossfaded in by 1/8: a quiet sine comes out late by the
    // stage's latency, its dry 7/8 whole and its shaped 1/8 (-3/8 x) drooped as the triangle mean
    // of a straight line at twice the rate, (4 + 2 cos w) / 6: 0.4 dB down at 8 kHz, 2 dB at
    // 18 kHz. Nothing else: the filters are flat across the band.
    for (double hertz : {100.0, 1000.0, 5000.0, 8000.0, 12000.0, 18000.0}) {
        std::vector<float> x = sineInput(hertz, 0.1, 4096);
        DriveState stage;
        runBlocks(x, DriveCurve::Pickup1, stage, [](int) { return 0.05f; });
        const double droop = (4.0 + 2.0 * std::cos(2.0 * 3.141592653589793 * hertz / 96000.0)) / 6.0;
        const double gain = 0.875 - 0.125 * 0.375 * droop;
        const std::vector<float> expected = sineInput(hertz, 0.1 * gain, 4096, kDriveLatency);
        double error = 0.0;
        for (int i = 1024; i < 4096; ++i) error = std::max(error, std::fabs(double(x[i]) - expected[i]));
        EXPECT_LT(error, 0.083 * (hertz > 10000.0 ? 0.02 : 0.003)) << hertz << " Hz";
    }
}

TEST(DriveStage, TurnedOnOrOffMidNoteItJoinsWithoutAJumpAndOffLeavesTheInput) {
    // A 200 Hz sine; the stage barely on (near dry, late) in blocks 20 to 39 and again, after one
    // block off, in blocks 42 to 55.
    const auto amount = [](int b) { return (b >= 20 && b < 40) || (b >= 42 && b < 56) ? 0.01f : 0.0f; };
    const std::vector<float> input = sineInput(200.0, 0.5, 64 * 16);
    std::vector<float> x = input;
    DriveState stage;
    const std::vector<DriveBlock> kinds = runBlocks(x, DriveCurve::Pickup1, stage, amount);
    const float naturalStep = float(0.5 * 2.0 * 3.141592653589793 * 200.0 / 48000.0);
    float largest = 0.0f;
    for (size_t i = 1; i < x.size(); ++i) largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    EXPECT_LT(largest, 4.0f * naturalStep);  // a cut to the late signal would step by 0.5
    // Off, and while its filters fill, the input passes untouched: before, in the first blocks on,
    // in the block between and after the last block that fades out.
    constexpr int fill = DriveState::kFillBlocks;
    for (int b : {0, 19, 20, 20 + fill - 1, 41, 42, 42 + fill - 1, 57, 63})
        for (int i = 16 * b; i < 16 * b + 16; ++i) ASSERT_EQ(x[i], input[i]) << "block " << b;
    // What each block was, which the paths matched to the stage follow: unheard while filling,
    // then one block fading in, heard, and one block fading out.
    for (int b = 0; b < 64; ++b) {
        const int on = b >= 41 ? 42 : 20, off = b >= 41 ? 56 : 40;
        const DriveBlock expected = b < on || b > off ? DriveBlock::OnTime
                                    : b < on + fill   ? DriveBlock::Unheard
                                    : b == on + fill  ? DriveBlock::FadingIn
                                    : b < off         ? DriveBlock::Heard
                                                      : DriveBlock::FadingOut;
        EXPECT_EQ(int(kinds[b]), int(expected)) << "block " << b;
    }
    // Once heard, after the block that fades in, the stage gives what a stage on all along gives:
    // its filters hold nothing from before it turned on.
    std::vector<float> always = input;
    DriveState steady;  // on from a note's start: heard from its first block
    for (DriveBlock kind : runBlocks(always, DriveCurve::Pickup1, steady, [](int) { return 0.01f; }))
        ASSERT_EQ(int(kind), int(DriveBlock::Heard));
    for (int b = 20 + fill + 1; b < 56; ++b) {
        if (b >= 40 && b < 42 + fill + 1) continue;
        for (int i = 16 * b; i < 16 * b + 16; ++i) ASSERT_EQ(x[i], always[i]) << "block " << b;
    }
}

// On mid-note for only a few blocks (a drive amount that an envelope or LFO lifts above zero
// briefly): a stage that was never heard has nothing to fade out of, so the input passes
// untouched throughout and the matched paths are told nothing was late.
TEST(DriveStage, OnForOnlyAFewBlocksItIsNeverHeardUntilItFadesIn) {
    const std::vector<float> input = sineInput(200.0, 0.5, 32 * 16);
    constexpr int fill = DriveState::kFillBlocks;
    for (int blocksOn = 1; blocksOn <= fill + 2; ++blocksOn) {
        std::vector<float> x = input;
        DriveState stage;
        const auto amount = [blocksOn](int b) { return b >= 10 && b < 10 + blocksOn ? 0.5f : 0.0f; };
        const std::vector<DriveBlock> kinds = runBlocks(x, DriveCurve::Shaper, stage, amount);
        bool heard = false;
        for (int b = 0; b < 32; ++b) {
            heard = heard || kinds[b] == DriveBlock::FadingIn || kinds[b] == DriveBlock::Heard;
            if (!heard) {
                EXPECT_TRUE(kinds[b] == DriveBlock::OnTime || kinds[b] == DriveBlock::Unheard)
                    << blocksOn << " blocks on: block " << b << " was " << int(kinds[b]);
                for (int i = 16 * b; i < 16 * b + 16; ++i) ASSERT_EQ(x[i], input[i]) << blocksOn << " blocks on: block " << b;
            }
        }
        EXPECT_EQ(heard, blocksOn > fill) << blocksOn << " blocks on";
    }
}

TEST(DriveStage, ACurveAtTheRateTakesOverAtOnceAndTheStageStartsAfreshWhenItsCurveComesBack) {
    // Pickup 1 for ten blocks, Hard for two, Pickup 1 again: Hard gives what it gives on its own
    // from its first sample; the stage then fills unheard (the input passes) as if just turned on.
    const std::vector<float> input = sineInput(300.0, 0.3, 20 * 16);
    std::vector<float> x = input;
    DriveState stage;
    float follower = 0.0f;
    for (int b = 0; b < 20; ++b) {
        const int curve = b == 10 || b == 11 ? DriveCurve::Hard : DriveCurve::Pickup1;
        applyDrive(x.data() + 16 * b, 0.7f, curve, follower, stage);
    }
    for (int b : {10, 11}) {
        float plain[16];
        std::copy_n(input.data() + 16 * b, 16, plain);
        DriveState fresh;
        float own = 0.0f;
        applyDrive(plain, 0.7f, DriveCurve::Hard, own, fresh);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(x[16 * b + i], plain[i]) << "block " << b;
    }
    for (int b = 12; b < 12 + DriveState::kFillBlocks; ++b)
        for (int i = 16 * b; i < 16 * b + 16; ++i) ASSERT_EQ(x[i], input[i]) << "block " << b;
}

TEST(DriveStage, EightLanesGiveTheFourLanesSamples) {
    // Every curve at amounts on both sides of the crossfade, over noise, loud enough to clip.
    uint32_t seed = 1;
    std::vector<float> noise(64 * 16);
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed)) * (0.7f / 2147483648.0f);
    }
    for (int curve = 0; curve < 9; ++curve) {
        for (float amount : {0.2f, 0.7f, 1.0f}) {
            std::vector<float> wide = noise, narrow = noise;
            DriveState a, b;
            float followerA = 0.0f, followerB = 0.0f;
            for (size_t k = 0; k < noise.size() / 16; ++k) {
                applyDrive(wide.data() + 16 * k, amount, curve, followerA, a, true);
                applyDrive(narrow.data() + 16 * k, amount, curve, followerB, b, false);
            }
            for (size_t i = 0; i < noise.size(); ++i) {
                ASSERT_TRUE(std::isfinite(narrow[i]));
                ASSERT_EQ(std::memcmp(&wide[i], &narrow[i], sizeof(float)), 0) << "curve " << curve << " sample " << i;
            }
        }
    }
}

}  // namespace
