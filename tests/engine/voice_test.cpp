// A voice through its whole life, measured at its output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VoiceFixture.h"
#include "engine/Modulation.h"

namespace {

using namespace PartRow;

// The voice as a meter: a constant host input replaces the noise on both mixer buses, both
// filters are off (they pass their input), volume 0.5 and no velocity scaling, so the output
// is the input x its mixer share x the pan level x the amplifier gain (volume x 2 x envelope).
void useInputProbe(PartValues& p) {
    p.set(Osc1Active, 0);
    p.set(InputLeft, 1);
    p.set(InputChannels, 3);  // left input to filter 1, right input to filter 2
    p.set(NoiseLevel, 127);
    p.set(NoiseLevel + 1, 64);  // centred: both buses
    p.set(F1Active, 0);
    p.set(F1Active + FilterStride, 0);
    p.set(PartVolume, 64);
    p.set(AmpVelocity, 64);
    p.set(AmpModSource + 1, 64);
}

// The default "AE Sustain" byte 127.
constexpr float kSustain = 127.0f / 128.0f;

// The probe's gain from input to output of one filter path at full amplifier gain 1.
float probeGain() {
    const float level = (127.0f / 128.0f) * (127.0f / 128.0f);
    return level * 0.25f * 0.76f * (127.0f / 128.0f);
}

TEST(Voice, StartsReleasesAndEnds) {
    VoiceRig rig;
    rig.noteOn(69);
    EXPECT_EQ(rig.voice->active, EnvelopeStage::Start);
    EXPECT_EQ(rig.voice->keyChannel, 69 * 256);
    EXPECT_EQ(rig.voice->part, 0);
    rig.renderLeft(4410);
    EXPECT_EQ(rig.voice->active, EnvelopeStage::Decay);
    rig.noteOff(69);
    rig.renderLeft(44100);
    EXPECT_EQ(rig.voice->active, EnvelopeStage::Off);
    EXPECT_EQ(rig.voice->keyChannel, -1);
    EXPECT_EQ(rig.voice->part, 255);
}

// Seconds from the start of the output until it first reaches the fraction of its final level.
double secondsTo(const std::vector<float>& out, float fraction, float finalLevel, double rate, size_t from = 0) {
    for (size_t i = from; i < out.size(); ++i)
        if (fraction < 1.0f ? (finalLevel > 0 ? out[i] >= fraction * finalLevel : false) : out[i] >= finalLevel)
            return (i - from) / rate;
    return -1.0;
}

TEST(Voice, AmplifierEnvelopeTimesInSecondsDoNotDependOnTheRate) {
    for (int attackByte : {30, 50}) {
        const float a = attackByte / 128.0f;
        const double attackSeconds = 16.0 / (std::pow(7.585775620100321e-6, a) * 0.72562402 * 44100.0);
        for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
            VoiceRig rig(rate);
            useInputProbe(*rig.part);
            rig.part->set(FeAttack + EnvelopeStride, attackByte);
            rig.part->set(FeRelease + EnvelopeStride, 60);
            const size_t held = static_cast<size_t>(rate * (attackSeconds + 1.5));
            rig.setConstantInput(1.0f, 0.0f, held + static_cast<size_t>(rate * 2));
            rig.noteOn(60);
            std::vector<float> left, right;
            rig.render(left, right, held, 100);
            const float sustain = left.back();
            EXPECT_NEAR(sustain, probeGain() * kSustain, 2e-5f);
            // Linear attack to the peak: half way at half the time.
            const double tolerance = 2.0 * 16.0 / rate;
            EXPECT_NEAR(secondsTo(left, 0.5f, probeGain(), rate), attackSeconds / 2.0, tolerance) << rate;
            EXPECT_NEAR(secondsTo(left, 0.999f, probeGain(), rate), attackSeconds, tolerance) << rate;

            // Release: falls to 1/e in the time constant of its time index.
            rig.noteOff(60);
            const size_t releaseStart = left.size();
            rig.render(left, right, static_cast<size_t>(rate * 2), 100);
            const double tau = 0.0005 * std::pow(1.096478196143185, std::trunc(60 / 128.0f * 127.9f));
            size_t i = releaseStart;
            while (i < left.size() && left[i] > sustain * std::exp(-1.0f)) ++i;
            EXPECT_NEAR((i - releaseStart) / static_cast<double>(rate), tau, 0.02 * tau + tolerance) << rate;
        }
    }
}

TEST(Voice, FirstBlockWithoutAttackStartsAtFullGainAndAnAttackRampsFromZero) {
    VoiceRig rig;
    useInputProbe(*rig.part);
    rig.setConstantInput(1.0f, 0.0f, 64);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 16);
    for (float x : left) EXPECT_FLOAT_EQ(x, probeGain());

    VoiceRig slow;
    useInputProbe(*slow.part);
    slow.part->set(FeAttack + EnvelopeStride, 64);
    slow.setConstantInput(1.0f, 0.0f, 64);
    slow.noteOn(60);
    left.clear();
    right.clear();
    slow.render(left, right, 16);
    const float step = left[0];
    EXPECT_GT(step, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(left[i], step * (i + 1), 1e-9f);
}

TEST(Voice, ParallelRoutingPansEachFilter) {
    VoiceRig rig;
    useInputProbe(*rig.part);
    rig.part->set(F1Pan, 0);  // filter 1 hard left
    rig.part->set(F1Pan + FilterStride, 127);  // filter 2 hard right
    rig.setConstantInput(1.0f, 0.5f, 88200);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 88200);
    // Pan levels (1 -+ pan) x level, limited to 1: left carries filter 1, right filter 2.
    const float level = (127.0f / 128.0f) * (127.0f / 128.0f) * 0.25f * 0.76f;
    EXPECT_NEAR(left.back(), level * kSustain, 2e-5f);
    EXPECT_NEAR(right.back(), 0.5f * level * kSustain, 2e-5f);
}

TEST(Voice, SerialRoutingIgnoresTheFirstPan) {
    std::vector<float> outputs[2][2];
    for (int pan : {0, 127}) {
        VoiceRig rig;
        useInputProbe(*rig.part);
        rig.part->set(FilterRouting, 1);
        rig.part->set(F1Pan, pan);
        rig.setConstantInput(1.0f, 0.5f, 88200);
        rig.noteOn(60);
        rig.render(outputs[pan != 0][0], outputs[pan != 0][1], 88200);
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
    // Filter 2 hears its own input plus "F1 Level" x filter 1's output, centred.
    const float share = (127.0f / 128.0f) * (127.0f / 128.0f) * 0.25f * 0.76f;
    const float f2 = 0.5f * share + (127.0f / 128.0f) * share;
    EXPECT_NEAR(outputs[0][0].back(), f2 * (127.0f / 128.0f) * kSustain, 2e-5f);
    EXPECT_EQ(outputs[0][0].back(), outputs[0][1].back());
}

TEST(Voice, WithEveryLevelAtZeroTheFiltersHearTheGuardNoise) {
    VoiceRig rig;
    for (int row : {Osc1Level, Osc1Level + 2, Osc1Level + 4, NoiseLevel, RingModulation}) rig.part->set(row, 0);
    rig.part->set(F1Active, 0);
    rig.part->set(FeRelease + EnvelopeStride, 0);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 1024);
    for (float x : left) {
        EXPECT_NE(x, 0.0f);
        EXPECT_LT(std::fabs(x), 1e-11f);
    }
    rig.noteOff(60);
    rig.render(left, right, 1024);
    EXPECT_EQ(rig.voice->active, 0);
}

TEST(Voice, OutputDoesNotDependOnHostRangeLengths) {
    auto play = [](size_t range) {
        VoiceRig rig;
        PartValues& p = *rig.part;
        p.set(NoiseLevel, 100);
        p.set(NoiseLevel + 1, 40);
        p.set(InputLeft, 1);
        p.set(InputChannels, 2);
        p.set(Lfo1Speed, 90);
        p.set(F1PanModSource, ModSource::Lfo1);
        p.set(F1PanModSource + 1, 127);
        p.set(Lfo1Shape + 2 * LfoStride + Lfo::kClock, 1);  // LFO 3 follows the song position
        p.set(AmpModSource + 1, 100);
        p.set(FeAttack + EnvelopeStride, 20);
        p.set(FeRelease + EnvelopeStride, 40);
        rig.inputLeft.resize(30000);
        rig.inputRight.resize(30000);
        for (size_t i = 0; i < rig.inputRight.size(); ++i) rig.inputRight[i] = std::sin(0.01f * static_cast<float>(i));
        rig.noteOn(60);
        std::vector<float> left, right;
        rig.render(left, right, 20000, range);
        rig.noteOff(60);
        rig.render(left, right, 10000, range);
        return std::make_pair(left, right);
    };
    const auto reference = play(256);
    for (size_t range : {1u, 3u, 16u, 17u, 100u, 4096u}) {
        const auto other = play(range);
        EXPECT_EQ(other.first, reference.first) << range;
        EXPECT_EQ(other.second, reference.second) << range;
    }
}

TEST(Voice, SteppedGlideMovesInSemitonesAndLandsOnTheTarget) {
    VoiceRig rig;
    rig.part->set(GlideSteps, 1);
    rig.part->set(GlideTime, 0);
    rig.noteOnGliding(72, 60 / 128.0f);
    std::vector<float> left, right;
    float last = rig.voice->pitch;
    int moves = 0;
    for (int block = 0; block < 400; ++block) {
        rig.render(left, right, 16, 16);
        const float p = rig.voice->pitch;
        EXPECT_EQ(p * 128.0f, std::trunc(p * 128.0f));
        EXPECT_GE(p, last);
        moves += p != last;
        last = p;
    }
    EXPECT_EQ(moves, 12);
    EXPECT_EQ(rig.voice->pitch, 72 / 128.0f);
    // Downwards as well.
    VoiceRig down;
    down.part->set(GlideSteps, 1);
    down.noteOnGliding(48, 60 / 128.0f);
    for (int block = 0; block < 20000; ++block) down.render(left, right, 16, 16);
    EXPECT_EQ(down.voice->pitch, 48 / 128.0f);
}

TEST(Voice, SmoothGlideApproachesTheTarget) {
    VoiceRig rig;
    rig.part->set(GlideTime, 64);
    rig.noteOnGliding(72, 60 / 128.0f);
    std::vector<float> left, right;
    rig.render(left, right, 16, 16);
    // (t/2)^2 of the distance per block, t = 1 - 0.5.
    EXPECT_FLOAT_EQ(rig.voice->pitch, 60 / 128.0f + 0.0625f * (12 / 128.0f));
    rig.render(left, right, 44100);
    EXPECT_NEAR(rig.voice->pitch, 72 / 128.0f, 1e-6f);
    // Starting from its own key, a voice does not glide.
    VoiceRig still;
    still.noteOn(60);
    still.render(left, right, 64);
    EXPECT_EQ(still.voice->pitch, 60 / 128.0f);
}

}  // namespace
