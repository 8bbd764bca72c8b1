// Quiet parts sleep: once a part's voices have ended and its effects' tails have fallen below the
// noise floor, or once a reset or a program load has emptied its chain, its effect chain stops
// running, and it wakes in the block of its next note or value change. An engine that may sleep is compared with one that may not, sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineRig.h"
#include "engine/effects/cp1fx.h"

namespace {

using namespace PartRow;

// Each part's chain: FX1 and FX2 types (-1: off) and whether the equaliser and bass boost run.
// Between them every effect with a sweep (chorus, flanger, phaser, delay) and the reverb.
struct Chain {
    int fx1, fx2;
    bool eq;
};
constexpr Chain kChains[kNumParts] = {
    {kEffectChorus, kEffectReverb, false},
    {kEffectPhaser, kEffectDelay, true},
    {kEffectFlanger, kEffectDelay, false},
    {kEffectOverdrive, -1, true},
};

void setUp(EngineRig& rig) {
    for (int part = 0; part < kNumParts; ++part) {
        rig.activate(part);
        const Chain& c = kChains[part];
        for (const auto& [row, type] : {std::pair{FX1Type, c.fx1}, std::pair{FX2Type, c.fx2}}) {
            if (type < 0) continue;
            rig.set(part, row - 1, 1);
            rig.set(part, row, type);
            rig.set(part, row + EffectValue::Mix, 90);
            rig.set(part, row + EffectValue::Depth, 90);
            rig.set(part, row + EffectValue::SpeedCoarse, 100);
            rig.set(part, row + EffectValue::Feedback, 50);
        }
        if (c.eq) rig.set(part, EqActive, 1);
        if (part == 3) rig.set(part, PartRow::BassBoost, 1);
    }
}

struct Pair {
    EngineRig sleeping, awake;
    std::vector<float> sleepingOut[SynthEngine::kOutputCount], awakeOut[SynthEngine::kOutputCount];

    explicit Pair(float rate) : sleeping(rate), awake(rate) {
        setUp(sleeping);
        setUp(awake);
        awake.engine->allowSleep(false);
    }
    void notes(bool on, int key) {
        for (int part = 0; part < kNumParts; ++part)
            for (EngineRig* rig : {&sleeping, &awake}) {
                if (on)
                    rig->noteOn(part, key + 3 * part, 100, 17);
                else
                    rig->noteOff(part, key + 3 * part, 17);
            }
    }
    void render(double seconds, uint32_t block) {
        const auto frames = static_cast<uint32_t>(seconds * sleeping.rate);
        for (uint32_t done = 0; done < frames; done += block) {
            const uint32_t n = std::min(block, frames - done);
            sleeping.render(n);
            awake.render(n);
            for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
                sleepingOut[c].insert(sleepingOut[c].end(), sleeping.out[c].begin(), sleeping.out[c].end());
                awakeOut[c].insert(awakeOut[c].end(), awake.out[c].begin(), awake.out[c].end());
            }
        }
    }
    int asleep(const EngineRig& rig) const {
        int parts = 0;
        for (int part = 0; part < kNumParts; ++part) parts += rig.engine->partAsleep(part) ? 1 : 0;
        return parts;
    }
    // Silence until every part of the sleeping engine sleeps (the longest tails, the reverb's and
    // the delays', take over ten seconds to fall to the floor), or 40 seconds.
    void renderUntilAsleep(uint32_t block) {
        for (int second = 0; second < 40 && asleep(sleeping) < kNumParts; ++second) render(1.0, block);
    }
};

// Every output of the sleeping engine against the one that never sleeps. A woken part's lines
// still hold what they held when it fell asleep, below the floor, where the other engine's have
// decayed on into the guard noise: the two differ by a rounding of the loudest samples at most.
void expectSameSound(const Pair& p) {
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
        ASSERT_EQ(p.sleepingOut[c].size(), p.awakeOut[c].size());
        double worst = 0.0, loudest = 0.0;
        for (std::size_t i = 0; i < p.awakeOut[c].size(); ++i) {
            const float a = p.sleepingOut[c][i], b = p.awakeOut[c][i];
            worst = std::max(worst, std::fabs(double(a) - double(b)));
            loudest = std::max(loudest, std::fabs(double(b)));
        }
        EXPECT_GT(loudest, 1e-2) << "output " << c + 1 << " is silent: the comparison would be hollow";
        EXPECT_LT(worst, 1e-7) << "output " << c + 1 << ": a difference above -140 dBFS";
    }
}

class PartSleep : public ::testing::TestWithParam<std::pair<float, uint32_t>> {};

// Notes, their tails, sleep, and notes again: every part sleeps in the silence, wakes in the
// block of its next note, and sounds as the engine that never slept does throughout.
TEST_P(PartSleep, QuietPartsSleepAndWakeWithTheSameSound) {
    const auto [rate, block] = GetParam();
    Pair p(rate);
    p.notes(true, 48);
    p.render(0.5, block);
    p.notes(false, 48);
    p.render(1.0, block);
    EXPECT_EQ(p.asleep(p.sleeping), 0) << "a part slept while its tail still sounded";
    p.renderUntilAsleep(block);
    for (int part = 0; part < kNumParts; ++part) {
        EXPECT_TRUE(p.sleeping.engine->partAsleep(part)) << "part " << part + 1;
        EXPECT_FALSE(p.awake.engine->partAsleep(part)) << "part " << part + 1;
    }
    p.notes(true, 55);
    p.render(double(block) / rate, block);
    EXPECT_EQ(p.asleep(p.sleeping), 0) << "the note's block left a part asleep";
    p.render(1.0, block);
    p.notes(false, 55);
    p.render(1.5, block);
    expectSameSound(p);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, PartSleep,
                         ::testing::Values(std::pair{44100.0f, 256u}, std::pair{48000.0f, 32u},
                                           std::pair{96000.0f, 1000u}));

// A value change wakes the part in its block, without a note; a part that does not change sleeps on.
TEST(PartSleepWake, AValueChangeWakesItsPartAlone) {
    Pair p(44100.0f);
    p.notes(true, 48);
    p.render(0.2, 256);
    p.notes(false, 48);
    p.renderUntilAsleep(256);
    ASSERT_TRUE(p.sleeping.engine->partAsleep(1));
    for (EngineRig* rig : {&p.sleeping, &p.awake}) rig->set(1, FX2Type + EffectValue::Feedback, 20);
    p.render(256 / 44100.0, 256);
    EXPECT_FALSE(p.sleeping.engine->partAsleep(1));
    EXPECT_TRUE(p.sleeping.engine->partAsleep(0));
    p.notes(true, 60);
    p.render(1.0, 256);
    expectSameSound(p);
}

// A program change between phrases: the old program's voices fade through the chain they leave
// by, while the new program's chain, empty from the load, sleeps until its first note (the
// phaser's glide to the new centre steps on meanwhile), and the engine sounds as the one that
// never sleeps.
TEST(PartSleepWake, ANewProgramsChainSleepsFromTheLoadUntilItsNotes) {
    Pair p(48000.0f);
    p.notes(true, 48);
    p.render(0.3, 32);
    for (EngineRig* rig : {&p.sleeping, &p.awake}) {
        for (int part = 0; part < kNumParts; ++part) {
            const float* values = rig->engine->partValues(part);
            std::vector<float> program(values, values + kPartParameterCount);
            for (int row : {FX1Type, FX2Type}) {
                program[std::size_t(row + EffectValue::Mix)] = 70 / 128.0f;
                program[std::size_t(row + EffectValue::TimeCoarse)] = 100 / 128.0f;  // the phaser's centre
            }
            rig->control->setPartProgramNow(part, program.data());
        }
    }
    p.render(0.01, 32);  // past the old voices' fade
    EXPECT_EQ(p.asleep(p.sleeping), kNumParts) << "a new chain ran with nothing to play";
    p.render(0.2, 32);
    p.notes(true, 55);
    p.render(32 / 48000.0, 32);
    EXPECT_EQ(p.asleep(p.sleeping), 0) << "the note's block left a part asleep";
    p.render(1.0, 32);
    expectSameSound(p);
}

// Where the host's blocks end changes nothing: a part asleep since its program's load wakes at
// its note's own sample, not at the start of the block that holds it.
TEST(PartSleepWake, ASleepingPartWakesAtItsNotesOwnSample) {
    constexpr uint32_t kSizes[2] = {32, 256};
    constexpr uint32_t kLoadAt = 20 * 256, kNoteAt = kLoadAt + 8 * 256 + 100, kEnd = kNoteAt + 40 * 256;
    EngineRig rigs[2] = {EngineRig(48000.0f), EngineRig(48000.0f)};
    std::vector<float> outs[2][SynthEngine::kOutputCount];
    for (int r = 0; r < 2; ++r) {
        EngineRig& rig = rigs[r];
        setUp(rig);
        for (int part = 0; part < kNumParts; ++part) rig.noteOn(part, 48 + 3 * part);
        for (uint32_t done = 0; done < kEnd; done += kSizes[r]) {
            if (done == kLoadAt) {
                for (int part = 0; part < kNumParts; ++part) {
                    const float* values = rig.engine->partValues(part);
                    std::vector<float> program(values, values + kPartParameterCount);
                    program[std::size_t(FX1Type + EffectValue::Mix)] = 60 / 128.0f;
                    rig.control->setPartProgramNow(part, program.data());
                }
            }
            if (done == kNoteAt - 100) {
                for (int part = 0; part < kNumParts; ++part)
                    EXPECT_TRUE(rig.engine->partAsleep(part)) << "part " << part + 1 << ", blocks of " << kSizes[r];
            }
            if (done <= kNoteAt && kNoteAt < done + kSizes[r])
                for (int part = 0; part < kNumParts; ++part)
                    rig.noteOn(part, 55 + 3 * part, 100, static_cast<int32_t>(kNoteAt - done));
            rig.render(kSizes[r]);
            for (int c = 0; c < SynthEngine::kOutputCount; ++c)
                outs[r][c].insert(outs[r][c].end(), rig.out[c].begin(), rig.out[c].end());
        }
    }
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
        const auto apart = std::mismatch(outs[0][c].begin(), outs[0][c].end(), outs[1][c].begin());
        EXPECT_TRUE(apart.first == outs[0][c].end())
            << "output " << c + 1 << " parts at sample " << (apart.first - outs[0][c].begin());
    }
}

// The host's input mixed into a part keeps it awake: the input may sound at any sample.
TEST(PartSleepWake, APartMixingTheHostsInputStaysAwake) {
    EngineRig rig(44100.0f);
    setUp(rig);
    rig.set(0, 139, 1);  // the part mixes the host's input
    rig.set(0, 5, 64);   // at this gain
    std::vector<float> silence(256, 0.0f);
    const float* inputs[2] = {silence.data(), silence.data()};
    for (int block = 0; block < 8 * 44100 / 256; ++block) rig.render(256, inputs);
    EXPECT_FALSE(rig.engine->partAsleep(0));
    EXPECT_TRUE(rig.engine->partAsleep(1));
}

}  // namespace
