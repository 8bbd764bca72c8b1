// All Sound Off (controller 120) silences a part at the event's sample, the tails of its
// effects, equaliser and blockers included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "parameters/EffectTypeTable.h"

using namespace PartRow;

namespace {

float loudest(const std::vector<float>& v, size_t from, size_t to) {
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

struct SoundOffCase {
    std::string name;
    int type;          // effect type in slot 1 (-1: none)
    bool synced;       // a delay on the host's clock
    bool equaliser;    // the part's equaliser on, a band boosted narrowly
};

class AllSoundOffTest : public testing::TestWithParam<SoundOffCase> {};

// A chord through the part's chain, then controller 120 in the middle of a host block: the part
// sounds up to that sample, and from then on gives nothing but the engine's guard noise.
TEST_P(AllSoundOffTest, NothingSoundsAfterTheEventsSample) {
    const SoundOffCase& c = GetParam();
    for (const float rate : {44100.0f, 96000.0f}) {
        EngineRig rig(rate);
        rig.activate(0);
        if (c.type >= 0) {
            rig.set(0, FX1Active, 1);
            rig.set(0, FX1Type, c.type);
            rig.set(0, FX1Mix, 127);
            rig.set(0, FX1Type + 6, 110);  // feedback or decay
            if (c.synced) rig.set(0, FX1Type + 9, 1);
        }
        if (c.equaliser) {
            rig.set(0, EqActive, 1);
            for (int row = EqActive + 1; row <= EqActive + 3; ++row) rig.set(0, row, 120);  // a narrow band, boosted
        }
        rig.time = {120.0, 0.0, 0.0, true};
        rig.render(0);
        for (int key : {57, 60, 64}) rig.noteOn(0, key);
        rig.renderSplit(static_cast<uint32_t>(rate), 512);
        rig.midi(100, 0xB0, 120, 0);
        const auto out = rig.renderSplit(static_cast<uint32_t>(rate * 3.0f), 512);
        EXPECT_GT(loudest(out[0], 0, 100), 1e-3f) << rate << " Hz: the part sounds up to the event";
        EXPECT_LT(loudest(out[0], 100, out[0].size()), 1e-9f) << rate << " Hz";
        EXPECT_LT(loudest(out[1], 100, out[1].size()), 1e-9f) << rate << " Hz";
    }
}

const SoundOffCase kSoundOffCases[] = {
    {"Dry", -1, false, false},
    {"SyncedDelay", kEffectDelay, true, false},
    {"FreeDelay", kEffectDelay, false, false},
    {"Reverb", kEffectReverb, false, false},
    {"Chorus", kEffectChorus, false, false},
    {"Phaser", kEffectPhaser, false, false},
    {"Equaliser", -1, false, true},
};

INSTANTIATE_TEST_SUITE_P(Parts, AllSoundOffTest, testing::ValuesIn(kSoundOffCases),
                         [](const testing::TestParamInfo<SoundOffCase>& info) { return info.param.name; });

}  // namespace
