// Construction, the host's life-cycle calls and identity of one instance.
#include <algorithm>
#include <climits>

#include "ZarvoFixture.h"
#include "parameters/Bank.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

using Lifecycle = ZarvoFixture;

TEST_F(Lifecycle, NewInstanceHoldsNewPrograms) {
    ZarvoBank* bank = zarvo->getBank();
    ASSERT_EQ(bank->getNumPrograms(), 128);
    for (int32_t number : {0, 1, 64, 127}) {
        ZarvoProgram* program = zarvo->getProgram(number);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->getValue(132), 110.0f) << number;
        EXPECT_EQ(program->getValue(131), 1.0f) << "part 1 plays";
        EXPECT_EQ(program->getValue(501 + 131), 0.0f) << "part 2 is off";
        EXPECT_EQ(program->getProperty("Category"), "Init");
    }
    EXPECT_EQ(zarvo->getProgram(128), nullptr);
    EXPECT_EQ(zarvo->getProgram(-1), nullptr);
    EXPECT_EQ(zarvo->getCurrentProgram(), zarvo->getProgram(0));
    EXPECT_EQ(zarvo->getSelectedPart(), 0);
    EXPECT_EQ(zarvo->getParameterPlain(0, 2013), 0.0f) << "control mode follows the host";
    EXPECT_EQ(zarvo->getScratchSize(), 0);
}

TEST_F(Lifecycle, ScratchBuffersOnlyGrow) {
    zarvo->dispatcher(effSetBlockSize, 0, 1024, nullptr, 0.0f);
    EXPECT_EQ(zarvo->getScratchSize(), 1024);
    zarvo->dispatcher(effSetBlockSize, 0, 512, nullptr, 0.0f);
    EXPECT_EQ(zarvo->getScratchSize(), 1024);
    zarvo->dispatcher(effSetBlockSize, 0, 2048, nullptr, 0.0f);
    EXPECT_EQ(zarvo->getScratchSize(), 2048);
    zarvo->setBlockSize(INT_MAX);  // no host renders such blocks; refused
    EXPECT_EQ(zarvo->getScratchSize(), 2048);
    zarvo->setBlockSize(-1);
    EXPECT_EQ(zarvo->getScratchSize(), 2048);
    // The base keeps the SDK's own default: the block size lives in the scratch buffers.
    EXPECT_EQ(zarvo->getBlockSize(), 1024);
    // Hosts that still send both at once grow the buffers the same way.
    zarvo->dispatcher(effSetBlockSizeAndSampleRate, 0, 4096, nullptr, 48000.0f);
    EXPECT_EQ(zarvo->getScratchSize(), 4096);
    EXPECT_EQ(zarvo->getSampleRate(), 44100.0f);
}

TEST_F(Lifecycle, SampleRateIsNotKeptInTheBase) {
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(zarvo->getSampleRate(), 44100.0f);
}

TEST_F(Lifecycle, ProgramSelectionPushesTheProgram) {
    zarvo->getProgram(7)->setValue(501 + 132, 20.0f);
    zarvo->getProgram(7)->setValue(83, 3.0f);
    host.clear();
    zarvo->setProgram(7);
    EXPECT_EQ(zarvo->getProgram(), 7);
    EXPECT_EQ(zarvo->getPartValueArray(1)[132], 20.0f / 128.0f);
    EXPECT_EQ(zarvo->getPartValueArray(0)[83], 0.0f);
    EXPECT_EQ(zarvo->getPartValueArray(3)[132], 110.0f / 128.0f);
    EXPECT_EQ(host.callsOf(audioMasterUpdateDisplay).size(), 1u);
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty());

    zarvo->setProgram(128);
    zarvo->setProgram(-1);
    EXPECT_EQ(zarvo->getProgram(), 7);

    zarvo->setUsesInputs(true);
    zarvo->setProgram(7);
    EXPECT_EQ(zarvo->getPartValueArray(0)[83], 3.0f / 128.0f) << "inputs in use reach the engine";
}

// The engine makes the voices the bank's programs may sound, so that a MIDI program change on the
// audio thread finds them made, and no more; a larger count the host sets makes more at once.
TEST_F(Lifecycle, TheVoicesMadeAreThoseTheBankMaySound) {
    constexpr int32_t kVoicesIndex = kPartLevelIndexBase + PartLevelRow::NumberOfVoices;
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    uint32_t most = 0;
    for (int32_t number = 0; number < 128; ++number)
        most = std::max(most, SynthEngine::poolFor(zarvo->getProgram(number)->getNormalised(kVoicesIndex)));
    EXPECT_EQ(zarvo->getEngine().madeVoices(), most);
    EXPECT_LT(most, uint32_t(SynthEngine::kVoiceCount));
    zarvo->setParameter(kVoicesIndex, 1.0f);
    EXPECT_EQ(zarvo->getEngine().madeVoices(), uint32_t(SynthEngine::kVoiceCount));
}

TEST_F(Lifecycle, ReservedOperations) {
    zarvo->setReservedFlag(9);
    zarvo->reservedOperation();
    EXPECT_EQ(zarvo->getReservedValue(), 0);
    EXPECT_EQ(zarvo->getReservedValue2(), 0);
    EXPECT_EQ(zarvo->vendorSpecific(0x4E490000, 0, nullptr, 0.0f), 0);
}

TEST_F(Lifecycle, EditorIsSetFromConstruction) {
    EXPECT_NE(zarvo->getEditor(), nullptr);
    EXPECT_TRUE(zarvo->getAeffect()->flags & effFlagsHasEditor);
    // Notifications reach a closed editor harmlessly.
    zarvo->updateEditor();
    zarvo->updateEditorParameter(32012);
    zarvo->setParameter(132, 0.3f);
}

}  // namespace
