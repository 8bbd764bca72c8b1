// MIDI program changes on the audio thread while the host's user-interface thread idles the
// editor and reads names: the selection is handed over, nothing is torn, and the user-interface
// side ends with the program the audio thread chose.
#include <atomic>
#include <thread>
#include <vector>

#include "ZarvoFixture.h"
#include "parameters/ZarvoProgram.h"

namespace {

using ProgramChangeThreads = ZarvoFixture;

TEST_F(ProgramChangeThreads, AudioThreadSelectsWhileTheInterfaceIdles) {
    for (int32_t p = 0; p < 8; ++p) zarvo->getProgram(p)->setName("Program " + std::to_string(p));
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        std::vector<float*> outputs(8, left.data());
        outputs[1] = right.data();
        float* inputs[1] = {left.data()};
        for (int i = 0; i < 2000; ++i) {
            VstMidiEvent change{};
            change.type = kVstMidiType;
            change.byteSize = sizeof change;
            change.midiData[0] = char(0xC0);
            change.midiData[1] = char(i % 8);
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&change);
            zarvo->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
            zarvo->getAeffect()->processReplacing(zarvo->getAeffect(), inputs, outputs.data(), 64);
        }
        stop = true;
    });
    char name[kVstMaxProgNameLen];
    while (!stop.load()) {
        zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        zarvo->dispatcher(effGetProgramName, 0, 0, name, 0.0f);
    }
    audio.join();
    zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(zarvo->getProgram(), 1999 % 8);
    zarvo->dispatcher(effGetProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Program 7");
    zarvo->getCurrentProgram()->setName("Edited");
    zarvo->recallProgram();
    EXPECT_EQ(zarvo->getCurrentProgram()->getName(), "Program 7") << "the recall copy is the last selection's";
}

// The user-interface thread writes the programs' values and idles, which makes each changed
// program's engine bytes anew, while the audio thread changes between those programs: once
// both stop, a change to each plays exactly the values the program holds.
TEST_F(ProgramChangeThreads, TheAudioThreadChangesProgramsWhileTheirValuesAreWritten) {
    constexpr int32_t kPrograms = 4;
    constexpr int32_t kCutoff = 86;
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left(64), right(64);
    std::vector<float*> outputs(8, left.data());
    outputs[1] = right.data();
    const auto change = [&](int32_t program) {
        sendProgramChange(program);
        zarvo->getAeffect()->processReplacing(zarvo->getAeffect(), nullptr, outputs.data(), 64);
    };
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; i < 3000; ++i) change(i % kPrograms);
        stop = true;
    });
    for (int i = 0; !stop.load(); ++i) {
        ZarvoProgram& program = *zarvo->getProgram(i % kPrograms);
        program.setValue((i % kNumParts) * kPartParameterCount + kCutoff, float(i % 128));
        if (i % 8 == 0) zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    }
    audio.join();
    for (int32_t p = 0; p < kPrograms; ++p) {
        change(p == 0 ? 1 : 0);
        change(p);
        const ZarvoProgram& program = *zarvo->getProgram(p);
        for (int32_t part = 0; part < kNumParts; ++part) {
            const float plain = program.getValue(part * kPartParameterCount + kCutoff);
            EXPECT_EQ(zarvo->getEngine().partBytes(part)[kCutoff], SynthEngine::quantisedByte(plain / 128.0f))
                << "program " << p << ", part " << part + 1;
        }
    }
}

}  // namespace
