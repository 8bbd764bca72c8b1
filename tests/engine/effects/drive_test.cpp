// The drive curves' transfer functions and the crossfade below amount 0.4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/voice/VoiceDrive.h"

namespace {

float drive(float x, float t, int curve) {
    float block[16];
    for (float& v : block) v = x;
    float follower = 0.5f;  // a settled "Fuzz" follower
    applyDrive(block, t, curve, follower);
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
    std::vector<float> block(16, 0.0f);
    block[0] = 1e-9f;
    float follower = 0.0f;
    applyDrive(block.data(), 0.5f, DriveCurve::Fuzz, follower);
    EXPECT_EQ(block[0], 1e-9f);  // the follower is still below 1e-6
    std::vector<float> loud(16, 0.5f);
    applyDrive(loud.data(), 0.5f, DriveCurve::Fuzz, follower);
    EXPECT_NEAR(loud[15], 0.125f * 0.5f + 0.0625f, 1e-6f);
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
            applyDrive(wide, amount, curve, followerWide, true);
            applyDrive(narrow, amount, curve, followerNarrow, false);
            for (int i = 0; i < 16; ++i) {
                uint32_t a, b;
                std::memcpy(&a, &wide[i], sizeof a);
                std::memcpy(&b, &narrow[i], sizeof b);
                EXPECT_EQ(a, b) << "curve " << curve << " amount " << amount << " input " << inputs[i];
            }
        }
    }
}

}  // namespace

