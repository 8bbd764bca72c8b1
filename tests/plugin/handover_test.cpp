// A program change on the audio thread selects the program and feeds the engine there; the
// editor, the recall copy and the host's display follow on the user-interface thread.
#include "ZarvoFixture.h"

#include "parameters/ZarvoProgram.h"

namespace {

TEST_F(ZarvoFixture, ProgramChangesFromTheAudioThreadReachTheUserInterfaceLater) {
    zarvo->getProgram(5)->setName("Five");
    zarvo->getProgram(5)->setValue(86, 20.0f);
    host.clear();
    {
        PlugIn::AudioThreadScope audio;
        zarvo->setProgram(5);
        EXPECT_TRUE(PlugIn::onAudioThread());
    }
    EXPECT_FALSE(PlugIn::onAudioThread());
    EXPECT_EQ(zarvo->getProgram(), 5);
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[86], 20.0f / 128.0f) << "the engine hears it at once";
    EXPECT_TRUE(host.callsOf(audioMasterUpdateDisplay).empty()) << "the host is not called from the audio thread";

    zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(host.callsOf(audioMasterUpdateDisplay).size(), 1u);
    zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(host.callsOf(audioMasterUpdateDisplay).size(), 1u) << "each notice once";

    // The recall copy follows the program the audio thread selected.
    zarvo->getCurrentProgram()->setName("Edited");
    zarvo->recallProgram();
    EXPECT_EQ(zarvo->getCurrentProgram()->getName(), "Five");
}

TEST_F(ZarvoFixture, ARecallRightAfterAnAudioThreadChangeUsesTheNewProgram) {
    zarvo->getProgram(8)->setName("Eight");
    {
        PlugIn::AudioThreadScope audio;
        zarvo->setProgram(8);
    }
    // No idle came between: the edits of the editor and the host take the notice first.
    char name[] = "Edited";
    zarvo->dispatcher(effSetProgramName, 0, 0, name, 0.0f);
    zarvo->setParameterNormalised(0, 86, 0.0f);
    zarvo->recallProgram();
    EXPECT_EQ(zarvo->getCurrentProgram()->getName(), "Eight");
    EXPECT_FLOAT_EQ(zarvo->getCurrentProgram()->getValue(86), 127.0f);
}

}  // namespace
