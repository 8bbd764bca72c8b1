// A reverb chosen on the audio thread before its lines were written is lent to the control's own
// thread, which writes them through while the slot passes its sound through for a fixed time;
// the audio thread never writes the lines itself, and the sound is the same in any blocks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "EngineRig.h"
#include "ThreadPageFaults.h"
#include "engine/reverb/ZarvoReverb.h"

namespace {

constexpr float kRate = 48000.0f;
const int64_t kLend = std::lround(kRate * 0.1);  // the slot's pass-through, in samples

// A part playing a chord into FX1, a chorus until the audio thread chooses the reverb.
struct ReverbRig : EngineRig {
    ReverbRig() : EngineRig(kRate) {
        activate(0);
        set(0, PartRow::FX1Active, 1);
        set(0, PartRow::FX1Type, kEffectChorus);
        set(0, PartRow::FX1Mix, 64);
        render(64);
        for (int key : {48, 55, 60}) noteOn(0, key);
    }
    void chooseReverbNow() { control->setParameterNow(0, PartRow::FX1Type, float(kEffectReverb) / 128.0f); }
    int32_t kind() const { return engine->effectKind(0, 0); }
    const GardnerReverb* reverb() const {
        const auto* slot = dynamic_cast<const ZarvoReverb*>(engine->effect(0, 0));
        return slot ? &slot->reverb() : nullptr;
    }
};


TEST(ReverbLend, TheSlotPassesItsSoundThroughUntilTheReverbIsBack) {
    ReverbRig rig;
    std::vector<float> buffers[SynthEngine::kOutputCount];
    float* outputs[SynthEngine::kOutputCount];
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
        buffers[c].assign(64, 0.0f);
        outputs[c] = buffers[c].data();
    }
    rig.engine->render(outputs, nullptr, 64, rig.time);
    const long faults = threadPageFaults();
    rig.chooseReverbNow();
    int64_t rendered = 0;
    for (; rendered < kLend + 64 && rig.kind() != EffectKind::Reverb; rendered += 64) {
        EXPECT_EQ(rig.kind(), EffectKind::PassThrough) << "at " << rendered;
        rig.engine->render(outputs, nullptr, 64, rig.time);
    }
    ASSERT_EQ(rig.kind(), EffectKind::Reverb);
    EXPECT_EQ(rendered, (kLend / 64 + 1) * 64) << "the reverb takes the slot in the block holding its sample";
    ASSERT_NE(rig.reverb(), nullptr);
    EXPECT_TRUE(rig.reverb()->linesWrittenAt(kRate));
    EXPECT_EQ(rig.reverb()->wholeClears(), 1);
    for (int block = 0; block < 64; ++block) rig.engine->render(outputs, nullptr, 64, rig.time);
    // 1.4 MB of lines at 48 kHz: written by this thread, they would be some 350 page faults.
    EXPECT_LT(threadPageFaults() - faults, 32);
}

// The pass-through lasts a fixed number of samples and the reverb takes the slot at its sample,
// however long writing the lines takes and wherever the host's blocks end.
TEST(ReverbLend, TheSoundIsTheSameInAnyBlocks) {
    std::array<std::vector<float>, 2> renders;
    const uint32_t blocks[2] = {17, 256};
    for (int r = 0; r < 2; ++r) {
        ReverbRig rig;
        rig.chooseReverbNow();
        const auto out = rig.renderSplit(static_cast<uint32_t>(kLend) * 2, blocks[r]);
        renders[r] = out[0];
    }
    ASSERT_EQ(renders[0].size(), renders[1].size());
    for (std::size_t i = 0; i < renders[0].size(); ++i) ASSERT_EQ(renders[0][i], renders[1][i]) << "sample " << i;
}

// A host that renders in real time never has its audio thread wait for the lines: the slot passes
// its sound through past the lend until the reverb is back, and takes it at the next block.
TEST(ReverbLend, InRealTimeTheRenderNeverWaitsForTheLines) {
    WakeSignal unanswered;  // nobody writes what the render lends out
    ReverbRig rig;
    rig.engine->setLendSignal(&unanswered);
    rig.engine->setRealtime(true);
    rig.chooseReverbNow();
    for (int64_t rendered = 0; rendered < 3 * kLend; rendered += 64) rig.render(64);
    EXPECT_EQ(rig.kind(), EffectKind::PassThrough);
    rig.engine->prepareLentReverbs();
    rig.render(64);
    EXPECT_EQ(rig.kind(), EffectKind::Reverb);
    ASSERT_NE(rig.reverb(), nullptr);
    EXPECT_TRUE(rig.reverb()->linesWrittenAt(kRate));
}

// A choice made on another thread has the lines written there before the render meets it.
TEST(ReverbLend, AChoiceFromAnotherThreadTakesTheSlotAtOnce) {
    ReverbRig rig;
    rig.set(0, PartRow::FX1Type, kEffectReverb);
    rig.render(16);
    EXPECT_EQ(rig.kind(), EffectKind::Reverb);
    ASSERT_NE(rig.reverb(), nullptr);
    EXPECT_TRUE(rig.reverb()->linesWrittenAt(kRate));
}

}  // namespace
