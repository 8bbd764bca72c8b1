// The render loop: guard noise, the MIDI clock, events, the part chain, the stereo sum, and
// hosts that send odd blocks, rates and tempos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "EngineRig.h"
#include "SignalMeasure.h"

namespace {

// The guard-noise generator: +1e-12 while the state is positive, the state doubles, and
// otherwise it doubles and takes XOR 175.
std::vector<float> guardNoise(std::size_t count) {
    std::vector<float> noise;
    uint32_t state = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool positive = static_cast<int32_t>(state) > 0;
        noise.push_back(positive ? 1e-12f : -1e-12f);
        state = positive ? state * 2u : (state * 2u) ^ 175u;
    }
    return noise;
}

TEST(EngineFrame, SilenceIsTheGuardNoiseOnEveryOutput) {
    EngineRig rig;
    const auto out = rig.renderSplit(3000, 700);
    const std::vector<float> noise = guardNoise(3000);
    EXPECT_EQ(out[0][0], -1e-12f);
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) EXPECT_EQ(out[c], noise) << "output " << c + 1;
}

TEST(EngineFrame, StereoOnlySumsThePartsIntoOutputsOneAndTwo) {
    EngineRig rig;
    for (int part = 0; part < 4; ++part) rig.activate(part);
    rig.setPartLevel(PartLevelRow::StereoOnly, 1.0f);
    rig.render(256);
    EXPECT_TRUE(rig.engine->stereoOnly());
    const std::vector<float> noise = guardNoise(256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(rig.out[0][i], 4.0f * noise[i]);
        ASSERT_EQ(rig.out[1][i], 4.0f * noise[i]);
        for (int c = 2; c < SynthEngine::kOutputCount; ++c) ASSERT_EQ(rig.out[c][i], 0.0f);
    }
}

TEST(EngineFrame, BassBoostSettlesAConstantInputAtItsGain) {
    EngineRig rig;
    rig.activate(0);
    rig.set(0, 139, 1);  // the input mix switch
    rig.set(0, 5, 10);   // input gain 10 x 0.1
    rig.set(0, 130, 1);  // "Bass Boost"
    std::vector<float> ones(4096, 1.0f);
    const float* inputs[2] = {ones.data(), ones.data()};
    for (int i = 0; i < 4; ++i) rig.render(4096, inputs);
    EXPECT_NEAR(rig.out[0].back(), 3.078125f, 1e-5f);
    EXPECT_NEAR(rig.out[1].back(), 3.078125f, 1e-5f);
    EXPECT_NEAR(rig.out[2].back(), 0.0f, 1e-9f) << "part 2 has no input mix";
}

// The boost's curve is the same at every rate: a tone through it comes out as loud at 96 and
// 192 kHz as at 44.1 kHz.
TEST(EngineFrame, BassBoostHasTheSameCurveAtEveryRate) {
    const auto boosted = [](float rate, double hz) {
        EngineRig rig(rate);
        rig.activate(0);
        rig.set(0, 139, 1);  // the input mix switch
        rig.set(0, 5, 10);   // input gain 10 x 0.1
        rig.set(0, 130, 1);  // "Bass Boost"
        const auto n = static_cast<std::size_t>(rate / 2.0f);
        std::vector<float> tone(n);
        for (std::size_t i = 0; i < n; ++i)
            tone[i] = float(0.1 * std::sin(signal_measure::kTwoPi * hz * double(i) / rate));
        const float* inputs[2] = {tone.data(), tone.data()};
        rig.render(static_cast<uint32_t>(n), inputs);
        double sum = 0.0;
        for (std::size_t i = n / 2; i < n; ++i) sum += double(rig.out[0][i]) * rig.out[0][i];
        return 10.0 * std::log10(sum / double(n - n / 2));
    };
    for (double hz : {60.0, 250.0, 1000.0}) {
        const double reference = boosted(44100.0f, hz);
        for (float rate : {96000.0f, 192000.0f})
            EXPECT_NEAR(boosted(rate, hz), reference, 0.2) << hz << " Hz at " << rate << " Hz";
    }
}

// The clock: at 120 beats per minute and 48 kHz a tick lasts 1000 samples and reaches every
// arpeggiator as two clock bytes.
class EngineClock : public ::testing::Test {
protected:
    void SetUp() override {
        rig.activate(0);
        rig.set(0, PartRow::ArpActive, 1);
        rig.time.tempo = 120.0;
        rig.time.playing = true;
    }
    void at(double ppq) {
        rig.time.ppqPosition = ppq;
        rig.time.samplePosition = ppq * 24000.0;
    }
    uint32_t ticks() const { return rig.engine->arpeggiator(0).tick(); }
    EngineRig rig{48000.0f};
};

// A tick at sample n of a block reaches the arpeggiators after n samples; one at the block's
// length comes after its last sample, in the same block.
TEST_F(EngineClock, ATickOnTheFirstSampleComesBeforeTheBlock) {
    at(1.25);  // q = 30 exactly
    rig.render(1);
    EXPECT_EQ(ticks(), 2u);
    rig.render(998);
    EXPECT_EQ(ticks(), 2u);
    rig.render(1);
    EXPECT_EQ(ticks(), 4u) << "the next tick 1000 samples after the first";
}

TEST_F(EngineClock, ATickInsideTheBlockLandsOnItsSample) {
    at(1.26);  // the first tick falls at sample 760
    rig.render(759);
    EXPECT_EQ(ticks(), 0u);
    EngineRig again{48000.0f};
    again.activate(0);
    again.set(0, PartRow::ArpActive, 1);
    again.time = {120.0, 1.26, 1.26 * 24000.0, true};
    again.render(760);
    EXPECT_EQ(again.engine->arpeggiator(0).tick(), 2u);
}

TEST_F(EngineClock, TicksFollowTheHostAcrossBlocksOfAnySize) {
    at(3.0);
    for (uint32_t block : {1u, 17u, 256u, 333u, 4096u}) {
        const uint32_t before = ticks();
        const double start = rig.time.samplePosition;
        rig.render(block * 10);
        const double end = rig.time.samplePosition;
        const auto expected = static_cast<uint32_t>(std::floor((end - 1) / 1000.0) - std::floor((start - 1) / 1000.0));
        EXPECT_EQ(ticks() - before, 2 * expected) << "block " << block;
    }
}

TEST_F(EngineClock, ATickTooCloseToThePreviousOneSendsNothing) {
    at(1.25);
    rig.render(10);
    ASSERT_EQ(ticks(), 2u);
    // The host jumps: its next tick now falls 20 samples after the one just sent.
    rig.time.samplePosition = 30010.0;
    rig.time.ppqPosition = 30.99 / 24.0;
    rig.render(20);
    EXPECT_EQ(ticks(), 2u);
    rig.render(1000);
    EXPECT_EQ(ticks(), 4u) << "the tick after it is far enough";
}

TEST_F(EngineClock, TheClockRunsOnWhileTheTransportStops) {
    at(1.25);
    rig.render(1);
    rig.time.playing = false;
    rig.render(998);
    EXPECT_EQ(ticks(), 2u);
    rig.render(1);
    EXPECT_EQ(ticks(), 4u);
    rig.render(3000);
    EXPECT_EQ(ticks(), 10u);
}

// Tempos that make a tick 0 samples long (or not a number) never stall the block loop.
TEST(EngineFrame, OddTemposNeitherStallNorBreakTheClock) {
    for (double tempo : {1e12, 1e-9, 1e-300, 1e300, -5.0, 0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EngineRig rig;
        rig.activate(0);
        rig.set(0, PartRow::ArpActive, 1);
        rig.time.tempo = tempo;
        rig.time.playing = true;
        rig.time.ppqPosition = std::nan("");
        rig.noteOn(0, 60);
        rig.render(2048);
        for (float v : rig.out[0]) ASSERT_TRUE(std::isfinite(v)) << tempo;
    }
}

// Positions far past what a song reaches (a host's garbage, or a counter that wrapped) still
// play: the note sounds and the clock ticks (its first tick comes at once).
TEST(EngineFrame, AnyTransportPositionPlaysOn) {
    const double huge = std::numeric_limits<double>::max();
    const struct {
        double ppq, sample;
    } positions[] = {{1e38, 0.0}, {-1e38, 0.0}, {huge, huge}, {-huge, -huge}, {0.5, 1e19},
                     {0.5, -1e19}, {2e37, 9.3e18}, {-0.0, -9.3e18}};
    for (const auto& position : positions) {
        EngineRig rig{48000.0f};
        rig.activate(0);
        rig.set(0, PartRow::ArpActive, 1);
        rig.time.tempo = 120.0;
        rig.time.playing = true;
        rig.time.ppqPosition = position.ppq;
        rig.time.samplePosition = position.sample;
        rig.noteOn(0, 60);
        float loudest = 0.0f;
        for (int block = 0; block < 4; ++block) {
            rig.render(1024);
            for (float v : rig.out[0]) {
                ASSERT_TRUE(std::isfinite(v)) << position.ppq << " " << position.sample;
                loudest = std::max(loudest, std::abs(v));
            }
        }
        EXPECT_GT(loudest, 1e-3f) << position.ppq << " " << position.sample;
        EXPECT_GE(rig.engine->arpeggiator(0).tick(), 2u) << position.ppq << " " << position.sample;
    }
}

TEST(EngineFrame, BlocksOfAnyLengthRenderWhole) {
    for (uint32_t count : {0u, 1u, 15u, 16u, 16384u, 16385u, 100000u}) {
        EngineRig rig;
        rig.activate(0);
        rig.set(0, PartRow::FX1Active, 1);
        rig.set(0, PartRow::FX1Type, 4);
        rig.noteOn(0, 60, 100, static_cast<int32_t>(count / 2));
        rig.render(count);
        const std::vector<float> noise = guardNoise(count);
        for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(std::isfinite(rig.out[0][i])) << count;
        if (count > 0) {
            EXPECT_EQ(rig.out[3][count - 1], noise[count - 1]) << "idle outputs keep the guard noise to the end";
        }
    }
}

TEST(EngineFrame, EventsBeyondTheBlockAreDroppedAndOnesAtItsEndDelivered) {
    EngineRig rig;
    rig.activate(0);
    rig.noteOn(0, 60, 100, 64);  // at the block's end
    rig.noteOn(0, 64, 100, 65);  // beyond it
    rig.render(64);
    EXPECT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(rig.engine->voice(0).key, 60);
    rig.render(64);
    EXPECT_EQ(rig.activeVoices(), 1) << "the dropped event does not come later";
}

TEST(EngineFrame, AZeroBlockDropsTheQueuedEvents) {
    EngineRig rig;
    rig.activate(0);
    rig.noteOn(0, 60);
    rig.render(0);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 0);
}

TEST(EngineFrame, RatesFromEightToThreeHundredEightyFourKilohertz) {
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f}) {
        EngineRig rig(rate);
        rig.activate(0);
        rig.set(0, PartRow::EqActive, 1);
        rig.set(0, PartRow::EqLast, 127);  // high band gain up
        rig.noteOn(0, 100);
        rig.render(4096);
        EXPECT_EQ(rig.engine->dsp().sampleRate, rate);
        for (float v : rig.out[0]) ASSERT_TRUE(std::isfinite(v)) << rate;
    }
}

// A note from before a change of rate, released or played again after it: its 44.1 kHz
// envelope, never started, is stepped all the same.
TEST(EngineFrame, ANoteFromBeforeARateChangeEndsOrRestarts) {
    for (const bool again : {false, true}) {
        EngineRig rig;
        rig.activate(0);
        rig.noteOn(0, 60);
        rig.render(256);
        rig.control->setSampleRate(rig.rate = 48000.0f);
        if (again) rig.noteOn(0, 60);
        rig.noteOff(0, 60, 10);
        for (int block = 0; block < 40; ++block) {
            rig.render(256);
            for (float v : rig.out[0]) ASSERT_TRUE(std::isfinite(v)) << again;
        }
    }
}

}  // namespace
