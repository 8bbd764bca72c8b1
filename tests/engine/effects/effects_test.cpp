// All effect types together: the factory, the replace answers, finite output at every
// parameter extreme, independence of the host's block split, and re-attachment.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "EffectRig.h"
#include "engine/effects/CNewPhaser.h"
#include "engine/effects/EffectFactory.h"
#include "engine/effects/cp1chorus.h"
#include "engine/effects/cp1delay.h"
#include "engine/effects/cp1drive.h"
#include "engine/effects/cp1flanger.h"
#include "engine/reverb/ZarvoReverb.h"

namespace {

std::unique_ptr<cp1fx> makeEffect(int type) {
    if (type == kEffectReverb) return std::make_unique<ZarvoReverb>();
    return createEffect(type);
}

const std::type_info& madeType(int type) {
    const std::unique_ptr<cp1fx> effect = createEffect(type);
    const cp1fx& made = *effect;
    return typeid(made);
}

TEST(EffectFactory, BuildsEachTypeAndPassThroughForOthers) {
    EXPECT_EQ(madeType(kEffectChorus), typeid(cp1chorus));
    EXPECT_EQ(madeType(kEffectFlanger), typeid(cp1flanger));
    EXPECT_EQ(madeType(kEffectPhaser), typeid(CNewPhaser));
    EXPECT_EQ(madeType(kEffectOverdrive), typeid(cp1drive));
    EXPECT_EQ(madeType(kEffectDelay), typeid(cp1delay));
    for (int other : {int{kEffectReverb}, 6, 127, -1}) EXPECT_EQ(madeType(other), typeid(cp1fx)) << other;
}

class EveryEffect : public ::testing::TestWithParam<int> {};

TEST_P(EveryEffect, AsksToBeReplacedUnlessActiveWithItsOwnType) {
    const int type = GetParam();
    EffectRig rig;
    rig.defaults(type);
    auto fx = makeEffect(type);
    rig.install(*fx);
    EXPECT_FALSE(fx->parameterChanged(EffectValue::Mix));
    rig.set(EffectValue::Type, (type + 1) % kNumEffectTypes);
    EXPECT_TRUE(fx->parameterChanged(EffectValue::Type));
    rig.set(EffectValue::Type, type);
    rig.bytes[0] = 0;  // Active off
    EXPECT_TRUE(fx->parameterChanged(EffectValue::Active));
}

// All slot values at 0, at 127, not a number, and at random, at the lowest and highest rates
// and odd tempos, with loud input in odd block sizes and changes between blocks.
TEST_P(EveryEffect, EveryParameterExtremeKeepsTheOutputFinite) {
    const int type = GetParam();
    std::mt19937 rng(100 + type);
    std::uniform_int_distribution<int> byte(0, 127), block(1, kEffectBlockLimit);
    const Stereo input = noise(24000, 1.0f, 30 + type);
    for (float rate : {8000.0f, 48000.0f, 384000.0f}) {
        for (int setting = 0; setting < 12; ++setting) {
            EffectRig rig(rate, setting % 3 == 0 ? 20.0f : setting % 3 == 1 ? 120.0f : 999.0f);
            rig.defaults(type);
            for (int n = 1; n < EffectValue::Count; ++n) {
                rig.set(n, setting == 0 ? 0 : setting == 1 ? 127 : byte(rng));
                if (setting == 2) rig.values[n] = NAN;
            }
            auto fx = makeEffect(type);
            rig.install(*fx);
            size_t at = 0;
            while (at < input.left.size()) {
                const int n = static_cast<int>(std::min<size_t>(block(rng) % 5000 + 1, input.left.size() - at));
                fx->process(input.left.data() + at, input.right.data() + at, n);
                for (int i = 0; i < n; ++i) {
                    ASSERT_TRUE(std::isfinite(fx->leftWork()[i]) && std::isfinite(fx->rightWork()[i]))
                        << "rate " << rate << " setting " << setting << " at " << at + i;
                }
                at += n;
                const int changed = 2 + byte(rng) % 14;
                rig.set(changed, setting < 2 ? 127 - rig.bytes[1 + changed] : byte(rng));
                fx->parameterChanged(changed);
            }
        }
    }
}

// Settings that exercise each effect's modulation and feedback.
void lively(EffectRig& rig, int type) {
    rig.defaults(type);
    rig.set(2, 110);  // the fastest sensible speed
    rig.set(3, 90);
    if (type == kEffectChorus) rig.set(11, 2);
    if (type == kEffectDelay) {
        rig.set(5, 30);
        rig.set(9, 1);
        rig.set(3, 40);
    }
}

TEST_P(EveryEffect, OutputDoesNotDependOnTheBlockSplit) {
    const int type = GetParam();
    const Stereo input = noise(60000, 0.5f, 40 + type);
    Stereo outputs[2];
    const std::vector<int> splits[2] = {{kEffectBlockLimit}, {1, 7, 64, 333, 16, 4096, 15, 2, 999}};
    for (int s = 0; s < 2; ++s) {
        EffectRig rig;
        lively(rig, type);
        auto fx = makeEffect(type);
        rig.install(*fx);
        outputs[s] = runEffect(*fx, input, splits[s]);
    }
    for (size_t i = 0; i < input.left.size(); ++i) {
        ASSERT_EQ(outputs[0].left[i], outputs[1].left[i]) << i;
        ASSERT_EQ(outputs[0].right[i], outputs[1].right[i]) << i;
    }
}

// The thread that builds an effect maps and writes its memory through before it plays, so that
// the audio thread meets no page for the first time: at the lowest rate and at the highest, whose
// lines are longest, the effect sounds as one that did not.
TEST_P(EveryEffect, MemoryWrittenThroughBeforeItPlaysChangesNothing) {
    const int type = GetParam();
    for (const float rate : {8000.0f, 384000.0f}) {
        const Stereo input = noise(24000, 0.5f, 60 + type);
        Stereo outputs[2];
        for (int s = 0; s < 2; ++s) {
            EffectRig rig(rate);
            lively(rig, type);
            rig.set(6, 100);  // feedback, so that whatever the memory held would come back
            auto fx = makeEffect(type);
            rig.install(*fx);
            if (s == 1) {
                fx->populate(rate);
                fx->prepareMemory(rate);
            }
            outputs[s] = runEffect(*fx, input, {32, 480});
        }
        EXPECT_EQ(outputs[0].left, outputs[1].left) << rate << " Hz";
        EXPECT_EQ(outputs[0].right, outputs[1].right) << rate << " Hz";
    }
}

TEST_P(EveryEffect, ReattachingStartsFromSilence) {
    const int type = GetParam();
    EffectRig rig;
    lively(rig, type);
    rig.set(6, 120);  // long feedback tails
    auto fx = makeEffect(type);
    rig.install(*fx);
    runEffect(*fx, noise(20000, 0.5f, 50));
    fx->attachParameters(rig.bytes + 1, rig.values);
    for (int i = 0; i < kEffectBlockLimit; ++i) ASSERT_EQ(fx->leftWork()[i], 0.0f);
    const Stereo out = runEffect(*fx, Stereo{std::vector<float>(8192), std::vector<float>(8192)});
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, EveryEffect, ::testing::Range(0, kNumEffectTypes),
                         [](const auto& info) { return std::string(EffectTypeTable[info.param].name); });

}  // namespace

// A reset (the slot attached again) leaves nothing of the sound before it that a later read of
// the effect's lines could reach: at any rate, delay length and tempo, whatever the blocks.
namespace {

struct ResetCase {
    std::string name;
    int type;
    std::vector<std::pair<int, int>> values;  // slot value, byte
    float tempoAfter = 0.0f;                  // a tempo change after the reset (0: none)
};

// The loudest wet sample after the reset, of `seconds` of silence.
float loudestAfterReset(const ResetCase& c, float rate, const std::vector<int>& blocks) {
    EffectRig rig(rate, 120.0f);
    rig.defaults(c.type);
    for (const auto& [n, byte] : c.values) rig.set(n, byte);
    auto fx = makeEffect(c.type);
    rig.install(*fx);
    const auto samples = static_cast<size_t>(rate * 2.0f);
    runEffect(*fx, noise(samples, 0.5f, 11), blocks);
    rig.install(*fx);  // the reset
    if (c.tempoAfter > 0.0f) rig.setTempo(c.tempoAfter);
    const Stereo out = runEffect(*fx, Stereo{std::vector<float>(2 * samples), std::vector<float>(2 * samples)}, blocks);
    float loudest = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i)
        loudest = std::max({loudest, std::fabs(out.left[i]), std::fabs(out.right[i])});
    return loudest;
}

class EffectResetTest : public testing::TestWithParam<ResetCase> {};

TEST_P(EffectResetTest, NothingBeforeTheResetIsHeardAfterIt) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const auto& blocks : {std::vector<int>{512}, std::vector<int>{1, 4096, 37}})
            EXPECT_EQ(loudestAfterReset(GetParam(), rate, blocks), 0.0f) << rate << " Hz, blocks of " << blocks[0];
}

const ResetCase kResetCases[] = {
    {"Chorus", kEffectChorus, {{3, 127}, {5, 127}}},
    {"Flanger", kEffectFlanger, {{6, 120}}},
    {"Phaser", kEffectPhaser, {{6, 120}}},
    {"ShortDelay", kEffectDelay, {{5, 10}, {6, 100}}},
    {"LongDelayModulated", kEffectDelay, {{3, 127}, {5, 127}, {6, 120}}},
    {"SyncedDelay", kEffectDelay, {{5, 60}, {6, 110}, {9, 1}}},
    {"SyncedDelaySlowerAfter", kEffectDelay, {{5, 60}, {6, 110}, {9, 1}}, 50.0f},
    {"SyncedDelayFasterAfter", kEffectDelay, {{5, 90}, {6, 110}, {9, 1}}, 200.0f},
    {"Reverb", kEffectReverb, {}},
    {"ReverbLargeRoom", kEffectReverb, {{2, 127}, {4, 127}, {5, 127}}},
};

INSTANTIATE_TEST_SUITE_P(Effects, EffectResetTest, testing::ValuesIn(kResetCases),
                         [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

}  // namespace
