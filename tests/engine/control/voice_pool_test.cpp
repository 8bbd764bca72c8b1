// An engine that makes its voices as its voice counts ask for them makes those and no more, and
// sounds as an engine with every voice made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "EngineRig.h"

namespace {

float countValue(int voices) { return float(voices - 1) / 256.0f; }

// More notes than the count allows (part 2's take four voices each), so that voices are stolen
// and the fading ones beyond the count are used too.
TEST(VoicePool, AnEngineMakesTheVoicesItsCountAsksForAndSoundsAsOneWithEveryVoiceMade) {
    for (const int voices : {1, 16, 96, 256}) {
        SCOPED_TRACE(voices);
        EngineRig whole;
        EngineRig onDemand(44100.0f, SynthEngine::VoicesOnDemand{});
        EXPECT_EQ(onDemand.engine->madeVoices(), 0u);
        std::array<std::vector<float>, SynthEngine::kOutputCount> outputs[2];
        int next = 0;
        for (EngineRig* rig : {&whole, &onDemand}) {
            rig->setPartLevel(PartLevelRow::NumberOfVoices, countValue(voices));
            for (int part : {0, 1}) rig->activate(part);
            rig->set(1, PartRow::UnisonoVoices, 3);
            for (int note = 0; note < voices + 10; ++note) rig->noteOn(note % 2, 20 + note % 90, 100, note % 64);
            outputs[next++] = rig->renderSplit(8192, 64);
        }
        EXPECT_EQ(onDemand.engine->madeVoices(), SynthEngine::poolFor(countValue(voices)));
        EXPECT_EQ(onDemand.activeVoices(), whole.activeVoices());
        float peak = 0.0f;
        for (float sample : outputs[0][2]) peak = std::max(peak, std::fabs(sample));
        EXPECT_GT(peak, 0.0f) << "part 2 sounds";
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) EXPECT_EQ(outputs[1][c], outputs[0][c]) << "output " << c;
    }
}

}  // namespace
