// A voice through its whole life, measured at its output.
#include <gtest/gtest.h>

#include "VoiceFixture.h"

namespace {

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

}  // namespace
