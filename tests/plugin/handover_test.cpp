// A program change on the audio thread selects the program and feeds the engine there; the
// plug-in's own copy of the values follows once the old program's sound has faded out, and the
// editor, the recall copy and the host's display on the user-interface thread.
#include "ZarvoFixture.h"

#include <thread>
#include <vector>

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
    // Blocks on the host's audio thread: the change's own, then the old program's fade and one more.
    std::thread([&] {
        std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(32));
        float* outputs[kZarvoNumOutputs];
        for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
        zarvo->processReplacing(nullptr, outputs, 32);
        EXPECT_EQ(zarvo->getEngine().partBytes(0)[86], 20) << "the engine plays it from the change's block";
        for (int32_t done = 0; done <= zarvo->getEngine().programFadeLength(); done += 32)
            zarvo->processReplacing(nullptr, outputs, 32);
    }).join();
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[86], 20.0f / 128.0f) << "the plug-in's values follow after the fade";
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

// A host that selects programs on its audio thread between blocks: each selection is read back
// at once, and the user-interface work of all of them is done once, at the next idle.
TEST_F(ZarvoFixture, SelectionsBetweenBlocksLeaveTheirNoticesToTheIdle) {
    zarvo->getProgram(3)->setName("Three");
    zarvo->getProgram(3)->setValue(86, 30.0f);
    zarvo->getProgram(4)->setName("Four");
    zarvo->getProgram(4)->setValue(86, 40.0f);
    std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(32));
    float* outputs[kZarvoNumOutputs];
    for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
    zarvo->processReplacing(nullptr, outputs, 32);  // this thread renders: the selections come from it
    host.clear();
    for (int32_t program : {3, 4}) {
        zarvo->dispatcher(effSetProgram, 0, program, nullptr, 0.0f);
        EXPECT_EQ(zarvo->getProgram(), program);
        EXPECT_FLOAT_EQ(zarvo->getParameter(86), zarvo->getProgram(program)->getNormalised(86));
        char name[kVstMaxProgNameLen + 1] = {};
        zarvo->getProgramName(name);
        EXPECT_STREQ(name, program == 3 ? "Three" : "Four");
        zarvo->processReplacing(nullptr, outputs, 32);
        EXPECT_EQ(zarvo->getEngine().partBytes(0)[86], program * 10) << "the engine plays it from the change's block";
        for (int32_t done = 0; done <= zarvo->getEngine().programFadeLength(); done += 32)
            zarvo->processReplacing(nullptr, outputs, 32);
        EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[86], zarvo->getProgram(program)->getValue(86) / 128.0f)
            << "the plug-in's values follow after the fade";
    }
    EXPECT_TRUE(host.callsOf(audioMasterUpdateDisplay).empty()) << "the host is not called from the audio thread";

    std::thread([&] { zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }).join();
    EXPECT_EQ(host.callsOf(audioMasterUpdateDisplay).size(), 1u) << "the idle shows the newest selection once";
    zarvo->getCurrentProgram()->setName("Edited");
    zarvo->recallProgram();
    EXPECT_EQ(zarvo->getCurrentProgram()->getName(), "Four") << "the recall copy is the newest selection's";
}

}  // namespace
