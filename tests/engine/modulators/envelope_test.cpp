// Envelope stages, modes and times, measured in seconds at several sample rates.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/modulators/Envelope.h"
#include "engine/voice/DspContext.h"

namespace {

// One envelope with its "Mode" byte and value block (Mode, ..., Attack Level at +4, Decay 2 at
// +7, Sustain 2 at +8).
struct EnvelopeRig {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    Envelope envelope;
    uint8_t mode = EnvelopeMode::Adsr;
    float block[12] = {};

    explicit EnvelopeRig(float rate = 44100.0f, uint8_t m = EnvelopeMode::Adsr) : mode(m) {
        dsp->setSampleRate(rate);
        envelope.setDspContext(dsp.get());
        envelope.init(&mode, block);
    }
    double secondsPerBlock() const { return 16.0 / dsp->sampleRate; }
    // Blocks until the predicate holds (at most limit); -1 when it never does.
    template <class Done>
    int blocksUntil(const EnvelopeInputs& in, Done done, int limit = 10000000) {
        for (int n = 1; n <= limit; ++n) {
            envelope.process(in);
            if (done()) return n;
        }
        return -1;
    }
};

constexpr float kRates[] = {22050.0f, 44100.0f, 96000.0f, 192000.0f};

TEST(Envelope, AttackTimeInSecondsDoesNotDependOnTheRate) {
    for (float attack : {0.25f, 0.5f}) {
        // Linear rise by 7.585775620100321e-6^a x 0.72562402 per block at 44100 Hz.
        const double expected = 16.0 / (std::pow(7.585775620100321e-6, attack) * 0.72562402 * 44100.0);
        for (float rate : kRates) {
            EnvelopeRig rig(rate);
            const int blocks = rig.blocksUntil({attack, 0.5f, 1.0f, 0.5f}, [&] { return rig.envelope.stage == EnvelopeStage::Decay; });
            EXPECT_NEAR(blocks * rig.secondsPerBlock(), expected, rig.secondsPerBlock()) << "rate " << rate << " attack " << attack;
        }
    }
}

TEST(Envelope, DecayAndReleaseTimeConstantsInSecondsDoNotDependOnTheRate) {
    for (float input : {0.3f, 0.6f}) {
        // Time constant 0.0005 x 10^(0.04 i) seconds with i = trunc(input x 127.9).
        const double tau = 0.0005 * std::pow(1.096478196143185, std::trunc(input * 127.9f));
        for (float rate : kRates) {
            EnvelopeRig rig(rate);
            rig.blocksUntil({0.0f, input, 0.0f, input}, [&] { return rig.envelope.stage == EnvelopeStage::Decay; });
            const int decay = rig.blocksUntil({0.0f, input, 0.0f, input}, [&] { return rig.envelope.level < std::exp(-1.0f); });
            EXPECT_NEAR(decay * rig.secondsPerBlock(), tau, 0.02 * tau + rig.secondsPerBlock()) << rate;

            EnvelopeRig held(rate);
            held.envelope.process({0.0f, 0.5f, 1.0f, input});
            held.envelope.release();
            const int release = held.blocksUntil({0.0f, 0.5f, 1.0f, input}, [&] { return held.envelope.level < std::exp(-1.0f); });
            EXPECT_NEAR(release * held.secondsPerBlock(), tau, 0.02 * tau + held.secondsPerBlock()) << rate;
        }
    }
}

TEST(Envelope, ZeroAttackIsFullAtOnceAndZeroReleaseEndsInTheSameBlock) {
    EnvelopeRig rig;
    EXPECT_EQ(rig.envelope.process({0.0f, 0.5f, 1.0f, 0.0f}), 1.0f);
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Decay);
    rig.envelope.release();
    EXPECT_EQ(rig.envelope.process({0.0f, 0.5f, 1.0f, 0.0f}), 0.0f);
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Off);
    EXPECT_EQ(rig.envelope.process({0.0f, 0.5f, 1.0f, 0.0f}), 0.0f);
}

TEST(Envelope, AdsrHoldsTheSustainUntilReleased) {
    EnvelopeRig rig;
    for (int i = 0; i < 20000; ++i) rig.envelope.process({0.0f, 0.2f, 0.5f, 0.3f});
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Decay);
    EXPECT_NEAR(rig.envelope.level, 0.5f, 1e-4f);
    // A sustain of 0 approaches, never reaches silence.
    for (int i = 0; i < 20000; ++i) rig.envelope.process({0.0f, 0.2f, 0.0f, 0.3f});
    EXPECT_GT(rig.envelope.level, 0.0f);
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Decay);
}

// A held decay that has come to rest is not stepped again until its level or inputs move; it
// must give what every step would. Sustain 0 and -0 give the same level, so an envelope fed
// them in turn never meets the same inputs twice and takes every step.
TEST(Envelope, ARestingDecayGivesWhatEveryStepWould) {
    EnvelopeRig resting, stepping;
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    const auto run = [&](int blocks, float sustain, bool alternate) {
        for (int i = 0; i < blocks; ++i) {
            resting.envelope.process({0.0f, 0.1f, sustain, 0.3f});
            stepping.envelope.process({0.0f, 0.1f, alternate && i % 2 == 1 ? -sustain : sustain, 0.3f});
            ASSERT_EQ(bits(resting.envelope.level), bits(stepping.envelope.level)) << "block " << i;
            ASSERT_EQ(resting.envelope.stage, stepping.envelope.stage) << "block " << i;
        }
    };
    run(30000, 0.0f, true);
    const float settled = resting.envelope.level;
    run(100, 0.0f, true);
    EXPECT_EQ(bits(resting.envelope.level), bits(settled)) << "the decay came to rest";
    run(2000, 0.5f, false);  // the sustain moves
    run(30000, 0.0f, true);
    // A retrigger climbs from the resting level and decays back to it.
    resting.envelope.stage = stepping.envelope.stage = EnvelopeStage::Attack;
    run(30000, 0.0f, true);
    // A mode with a second decay, set while at rest: the level is near its sustain, so both
    // move on to the second decay in the same block.
    resting.mode = stepping.mode = EnvelopeMode::Ads1Ds2r;
    run(2, 0.0f, true);
    EXPECT_EQ(resting.envelope.stage, EnvelopeStage::Decay2);
}

TEST(Envelope, SecondDecayPeaksAtTheAttackLevelAndStaysAtSustain2) {
    EnvelopeRig rig(44100.0f, EnvelopeMode::Ads1Ds2r);
    rig.block[Envelope::kAttackLevel] = 0.75f;
    rig.block[Envelope::kDecay2] = 0.3f;
    rig.block[Envelope::kSustain2] = 0.25f;
    EXPECT_EQ(rig.envelope.process({0.0f, 0.3f, 0.5f, 0.3f}), 0.75f);
    EXPECT_GT(rig.blocksUntil({0.0f, 0.3f, 0.5f, 0.3f}, [&] { return rig.envelope.stage == EnvelopeStage::Decay2; }), 0);
    for (int i = 0; i < 20000; ++i) rig.envelope.process({0.0f, 0.3f, 0.5f, 0.3f});
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Decay2);
    EXPECT_NEAR(rig.envelope.level, 0.25f, 1e-4f);
}

TEST(Envelope, OneShotRunsToTheEndAndIgnoresTheNoteOff) {
    EnvelopeRig rig(44100.0f, EnvelopeMode::OneShot);
    rig.block[Envelope::kDecay2] = 0.3f;
    rig.block[Envelope::kSustain2] = 0.25f;
    rig.envelope.process({0.2f, 0.3f, 0.5f, 0.3f});
    rig.envelope.release();
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Attack);
    bool sawDecay2 = false, sawRelease = false;
    const int blocks = rig.blocksUntil({0.2f, 0.3f, 0.5f, 0.3f}, [&] {
        sawDecay2 |= rig.envelope.stage == EnvelopeStage::Decay2;
        sawRelease |= rig.envelope.stage == EnvelopeStage::Release;
        return rig.envelope.stage == EnvelopeStage::Off;
    });
    EXPECT_GT(blocks, 0);
    EXPECT_TRUE(sawDecay2);
    EXPECT_TRUE(sawRelease);
}

TEST(Envelope, LoopS1S2MovesBetweenTheTwoSustainsWhileHeld) {
    EnvelopeRig rig(44100.0f, EnvelopeMode::LoopS1S2);
    rig.block[Envelope::kDecay2] = 0.3f;
    rig.block[Envelope::kSustain2] = 0.8f;
    int turns = 0;
    int32_t last = rig.envelope.stage;
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        rig.envelope.process({0.0f, 0.3f, 0.2f, 0.3f});
        if (rig.envelope.stage != last) ++turns;
        last = rig.envelope.stage;
        if (i > 1000) {
            low = std::min(low, rig.envelope.level);
            high = std::max(high, rig.envelope.level);
        }
    }
    EXPECT_GT(turns, 10);
    EXPECT_NEAR(low, 0.2f, 0.006f);
    EXPECT_NEAR(high, 0.8f, 0.006f);
}

TEST(Envelope, LoopAllRestartsTheAttackAfterItsLoopRelease) {
    EnvelopeRig rig(44100.0f, EnvelopeMode::LoopAll);
    rig.block[Envelope::kDecay2] = 0.2f;
    rig.block[Envelope::kSustain2] = 0.3f;
    bool looped = false;
    int32_t last = rig.envelope.stage;
    for (int i = 0; i < 20000 && !looped; ++i) {
        rig.envelope.process({0.1f, 0.2f, 0.6f, 0.2f});
        looped = last == EnvelopeStage::LoopRelease && rig.envelope.stage == EnvelopeStage::Attack;
        last = rig.envelope.stage;
    }
    EXPECT_TRUE(looped);
    rig.envelope.release();
    EXPECT_GT(rig.blocksUntil({0.1f, 0.2f, 0.6f, 0.2f}, [&] { return rig.envelope.stage == EnvelopeStage::Off; }), 0);
}

TEST(Envelope, FastFadeFromFullLevelEndsInTenBlocks) {
    EnvelopeRig rig;
    rig.envelope.process({0.0f, 0.5f, 1.0f, 0.5f});
    rig.envelope.stage = EnvelopeStage::FastFade;
    for (int i = 1; i <= 9; ++i) {
        rig.envelope.process({0.0f, 0.5f, 1.0f, 0.5f});
        EXPECT_EQ(rig.envelope.stage, EnvelopeStage::FastFade) << i;
    }
    EXPECT_EQ(rig.envelope.process({0.0f, 0.5f, 1.0f, 0.5f}), 0.0f);
    EXPECT_EQ(rig.envelope.stage, EnvelopeStage::Off);
}

TEST(Envelope, RetriggeredAttackStartsFromTheCurrentLevel) {
    EnvelopeRig rig;
    rig.envelope.process({0.0f, 0.5f, 0.5f, 0.5f});
    for (int i = 0; i < 5000; ++i) rig.envelope.process({0.0f, 0.5f, 0.5f, 0.5f});
    rig.envelope.stage = EnvelopeStage::Attack;
    const float before = rig.envelope.level;
    const float after = rig.envelope.process({0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_GT(after, before);
    EXPECT_LT(after, before + 0.01f);
}

TEST(Envelope, PriorityOrdersVoicesForStealing) {
    EnvelopeRig rig;
    rig.envelope.stage = EnvelopeStage::Attack;
    rig.envelope.level = 0.9f;
    EXPECT_FLOAT_EQ(rig.envelope.getPriority(), 5.1f);
    rig.envelope.stage = EnvelopeStage::Release;
    rig.envelope.level = 0.5f;
    EXPECT_FLOAT_EQ(rig.envelope.getPriority(), 1.5f);
    rig.envelope.stage = EnvelopeStage::Off;
    rig.envelope.level = 0.0f;
    EXPECT_EQ(rig.envelope.getPriority(), 0.0f);
}

TEST(Envelope, NaNInputsNeverReachTheLevel) {
    EnvelopeRig rig;
    const float nan = std::nanf("");
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(std::isnan(rig.envelope.process({nan, nan, nan, nan})));
    rig.envelope.release();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(std::isnan(rig.envelope.process({nan, nan, nan, nan})));
}

}  // namespace

// A power worked out ahead stands in only for its own input: the attack then rises exactly as
// without it, and a power left from another input (a part's attack changed since) is not used.
TEST(Envelope, AKnownAttackPowerRisesExactlyAsWithoutIt) {
    const Envelope::AttackPower forHalf = Envelope::attackPower(0.5f, {});
    EXPECT_EQ(Envelope::attackPower(0.5f, forHalf).power, forHalf.power);
    EXPECT_EQ(Envelope::attackPower(2.0f, {}).input, 1.0f);   // clamped as the attack clamps
    EXPECT_EQ(Envelope::attackPower(0.0f, forHalf).input, 0.5f);  // no power for no attack: kept
    for (float rate : {44100.0f, 48000.0f}) {
        for (float attack : {0.5f, 0.25f, 1.5f}) {
            EnvelopeRig plain(rate), known(rate), stale(rate);
            known.envelope.setAttackPower(Envelope::attackPower(attack, {}));
            stale.envelope.setAttackPower(Envelope::AttackPower{attack * 0.5f + 0.1f, 1.0});
            for (int n = 0; n < 400; ++n) {
                const EnvelopeInputs in{attack, 0.5f, 0.5f, 0.5f};
                const float expected = plain.envelope.process(in);
                ASSERT_EQ(std::bit_cast<uint32_t>(known.envelope.process(in)), std::bit_cast<uint32_t>(expected)) << n;
                ASSERT_EQ(std::bit_cast<uint32_t>(stale.envelope.process(in)), std::bit_cast<uint32_t>(expected)) << n;
            }
        }
    }
}
