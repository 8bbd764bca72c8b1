// MIDI program changes on the audio thread while the host's user-interface thread idles the
// editor and reads names: the selection is handed over, nothing is torn, and the user-interface
// side ends with the program the audio thread chose.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "ZarvoFixture.h"
#include "parameters/ParameterDefinition.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/FileDialog.h"
#include "plugin/PresetFiles.h"
#include "tests/framework/TempHome.h"

namespace {

using ProgramChangeThreads = ZarvoFixture;

// The host's audio thread: `blocks` blocks of 64 samples, each after an event list holding a MIDI
// program change to programOf(block), or nothing where that is negative. `changing`, when given,
// is odd while a change's list is being taken.
template <class ProgramOf>
void playChanges(Zarvo* zarvo, int blocks, ProgramOf programOf, std::atomic<int>* changing = nullptr) {
    std::vector<float> left(64), right(64);
    std::vector<float*> outputs(8, left.data());
    outputs[1] = right.data();
    float* inputs[1] = {left.data()};
    for (int i = 0; i < blocks; ++i) {
        VstMidiEvent change{};
        change.type = kVstMidiType;
        change.byteSize = sizeof change;
        change.midiData[0] = char(0xC0);
        change.midiData[1] = char(std::max(programOf(i), 0));
        VstEvents events{};
        events.numEvents = programOf(i) >= 0 ? 1 : 0;
        events.events[0] = reinterpret_cast<VstEvent*>(&change);
        const bool counted = changing != nullptr && events.numEvents != 0;
        if (counted) changing->fetch_add(1);
        zarvo->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
        if (counted) changing->fetch_add(1);
        zarvo->getAeffect()->processReplacing(zarvo->getAeffect(), inputs, outputs.data(), 64);
    }
}

// The host's user-interface thread: selects programs 4 to 7 in turn until `stop`, each time
// reading the plug-in's record of part 1's "F1 Cutoff" (program p holds 10 p + 5), from which
// the engine takes a selection made on this thread. The selections whose record held another
// program's value while no MIDI change came meanwhile (`changing` odd while one is taken).
int selectWhileChangesPlay(Zarvo* zarvo, const std::atomic<bool>& stop, const std::atomic<int>& changing) {
    int stale = 0;
    for (int32_t j = 0; !stop.load(); ++j) {
        const int32_t selected = 4 + j % 4;
        const int before = changing.load();
        zarvo->dispatcher(effSetProgram, 0, selected, nullptr, 0.0f);
        // Read as the plug-in's threads write it, whole.
        const float& entry = zarvo->getPartValueArray(0)[PartRow::F1Cutoff];
        const float recorded = std::atomic_ref<float>(const_cast<float&>(entry)).load(std::memory_order_relaxed);
        if (before % 2 == 0 && changing.load() == before && recorded != float(10 * selected + 5) / 128.0f) ++stale;
    }
    return stale;
}

TEST_F(ProgramChangeThreads, AudioThreadSelectsWhileTheInterfaceIdles) {
    for (int32_t p = 0; p < 8; ++p) zarvo->getProgram(p)->setName("Program " + std::to_string(p));
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        playChanges(zarvo, 2000, [](int i) { return i % 8; });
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

// MIDI program changes on the audio thread while the host selects other programs from its own
// thread (effSetProgram), each within the others' fades: a selection never writes one program's
// values into another; the plug-in's record of the part values, which the engine takes a
// selection from, is the selected program's when no MIDI change came meanwhile (the record a
// change leaves for later never copies the program being left over it); and once both threads
// stop, the record is the current program's.
TEST_F(ProgramChangeThreads, SelectionsOnBothThreadsLeaveEveryProgramsValues) {
    constexpr int32_t kStereoOnly = kPartLevelIndexBase + PartLevelRow::StereoOnly;
    constexpr int32_t kPart2Active = kPartParameterCount + PartRow::PartActive;
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    const auto stereo = [](int32_t p) { return float(p / 2 % 2); };
    for (int32_t p = 0; p < 8; ++p) {
        ZarvoProgram* program = zarvo->getProgram(p);
        program->setValue(kStereoOnly, stereo(p));
        program->setNormalised(kPart2Active, p % 2 == 0 ? 1.0f : 0.0f);
        program->setValue(kCutoff, float(10 * p + 5));
    }
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> changing{0};
    std::thread audio([&] {
        // A change every fifth block: its fade and the block after it lie between changes.
        playChanges(zarvo, 60000, [](int i) { return i % 5 == 0 ? i / 5 % 4 : -1; }, &changing);
        stop = true;
    });
    const int stale = selectWhileChangesPlay(zarvo, stop, changing);
    audio.join();
    EXPECT_EQ(stale, 0) << "selections whose record held another program's values";
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);  // finishes what the audio thread left
    for (int32_t p = 0; p < 8; ++p) {
        const ZarvoProgram* program = zarvo->getProgram(p);
        EXPECT_EQ(program->getValue(kStereoOnly), stereo(p)) << "program " << p;
        EXPECT_EQ(program->getNormalised(kPart2Active), p % 2 == 0 ? 1.0f : 0.0f) << "program " << p;
        EXPECT_EQ(program->getValue(kCutoff), float(10 * p + 5)) << "program " << p;
    }
    const int32_t current = zarvo->getProgram();
    EXPECT_EQ(zarvo->getPartValueArray(0)[kCutoff], float(10 * current + 5) / 128.0f) << "program " << current;
    EXPECT_EQ(zarvo->getProgram(current)->getValue(kStereoOnly), stereo(current)) << "program " << current;
}

// The host sets a part-level value on its own thread while MIDI program changes (to the program
// it edits) come on the audio thread: what it set stays set, as neither a change nor the record
// a change leaves for later stores the values it read back over the host's.
TEST_F(ProgramChangeThreads, APartLevelValueTheHostSetsDuringChangesStaysSet) {
    constexpr int32_t kStereoOnly = kPartLevelIndexBase + PartLevelRow::StereoOnly;
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        playChanges(zarvo, 60000, [](int i) { return i % 3 == 0 ? 0 : -1; });
        stop = true;
    });
    int lost = 0;
    float last = 0.0f;
    for (int32_t j = 0; !stop.load(); ++j) {
        last = float(j % 2);
        zarvo->setParameter(kStereoOnly, last);
        for (int k = 0; k < 20; ++k)
            if (zarvo->getParameter(kStereoOnly) != last) {
                ++lost;
                break;
            }
    }
    audio.join();
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(lost, 0) << "values set by the host and then read back otherwise";
    EXPECT_EQ(zarvo->getParameter(kStereoOnly), last);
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

// A command of the editor, run on the host's user-interface thread.
struct EditorCommand {
    const char* name;
    void (*run)(Zarvo*);
};

// The editor's part commands (paste, recall, initialise, reset) and the program's recall send the
// current program to the engine from the host's user-interface thread while MIDI program changes
// come on the audio thread: whatever the two threads' order, the engine plays the current
// program, never the one a command read just before a change selected another; a recall never
// copies one program into another; and no change is lost.
TEST_F(ProgramChangeThreads, TheEditorsPartCommandsDuringChangesLeaveTheEngineOnTheSelectedProgram) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    const EditorCommand commands[] = {
        {"paste", [](Zarvo* z) { z->pastePart(1); }},
        {"recall", [](Zarvo* z) { z->recallPart(1); }},
        {"initialise", [](Zarvo* z) { z->initPart(1); }},
        {"reset", [](Zarvo* z) { z->resetPart(1); }},
        {"recall the program", [](Zarvo* z) { z->recallProgram(); }},
    };
    for (const EditorCommand& command : commands) {
        SCOPED_TRACE(command.name);
        for (int32_t p = 0; p < 4; ++p) zarvo->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
        zarvo->dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
        zarvo->copyPart(1);
        zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        std::atomic<bool> stop{false};
        int wrong = 0;
        std::thread audio([&] {
            SynthEngine& engine = const_cast<SynthEngine&>(zarvo->getEngine());
            int checked = -1;
            // A change every eighth block, to the next of four programs; in the block before the
            // next change, long after the last one's fade, part 1 plays the current program.
            playChanges(zarvo, 20000, [&](int i) {
                if (i % 8 == 7 && i != checked && engine.tryAcquire()) {
                    checked = i;
                    wrong += engine.partBytes(0)[kCutoff] != 10 * zarvo->getProgram() + 5;
                    engine.release();
                }
                return i % 8 == 0 ? i / 8 % 4 : -1;
            });
            stop = true;
        });
        while (!stop.load()) {
            command.run(zarvo);
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // a user's pace, many times over
        }
        audio.join();
        // A selection put off meanwhile is made, on a thread of its own: a block played here would
        // make this thread the audio thread while the next command's audio thread starts.
        std::thread([&] { playChanges(zarvo, 1, [](int) { return -1; }); }).join();
        zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(wrong, 0) << "blocks whose engine played a program other than the current one";
        EXPECT_EQ(zarvo->getProgram(), 19992 / 8 % 4);
        EXPECT_EQ(zarvo->getEngine().partBytes(0)[kCutoff], 10 * zarvo->getProgram() + 5);
    }
}

// The editor's program commands that rewrite the current program (initialise, randomise) or every
// program (restore the factory's) and send the current one to the engine, from the host's
// user-interface thread while MIDI program changes come on the audio thread: a block after which
// no command ran plays the current program's values.
TEST_F(ProgramChangeThreads, TheEditorsProgramCommandsDuringChangesLeaveTheEngineOnTheCurrentProgram) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    const EditorCommand commands[] = {
        {"initialise", [](Zarvo* z) {
             {
                 // The other programs differ again, written under the hold as an editor's own
                 // edit is: a change between the look and the write would otherwise put a value
                 // into the current program that nothing sends. The command itself runs outside.
                 PlugIn::SelectionHold hold(*z);
                 for (int32_t p = 0; p < 4; ++p)
                     if (p != z->getProgram()) z->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
             }
             z->initProgram(z->getProgram());
         }},
        {"randomise", [](Zarvo* z) { z->randomizeProgram(z->getProgram()); }},
        {"restore", [](Zarvo* z) { z->restoreFactoryPrograms(); }},
    };
    for (const EditorCommand& command : commands) {
        SCOPED_TRACE(command.name);
        zarvo->dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
        zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        std::atomic<bool> stop{false};
        std::atomic<int> running{0};  // odd while a command runs
        std::atomic<int> played{0};   // the audio thread's block
        int wrong = 0, checks = 0;
        std::thread audio([&] {
            SynthEngine& engine = const_cast<SynthEngine&>(zarvo->getEngine());
            int runsBefore = -1;
            playChanges(zarvo, 20000, [&](int i) {
                played.store(i);
                // Asked twice per block: the first time counts.
                if (i % 8 == 6 && runsBefore < 0) runsBefore = running.load();
                if (i % 8 == 7 && runsBefore >= 0) {
                    const bool quiet = runsBefore % 2 == 0 && running.load() == runsBefore;
                    if (quiet && engine.tryAcquire()) {
                        const float value = zarvo->getProgram(zarvo->getProgram())->getValue(kCutoff);
                        const bool differs = engine.partBytes(0)[kCutoff] != SynthEngine::quantisedByte(value / 128.0f);
                        engine.release();
                        // Counted only when no command started while the two were read.
                        if (running.load() == runsBefore) {
                            wrong += differs;
                            ++checks;
                        }
                    }
                    runsBefore = -1;
                }
                return i % 8 == 0 ? i / 8 % 4 : -1;
            });
            stop = true;
        });
        while (!stop.load()) {
            running.fetch_add(1);
            command.run(zarvo);
            running.fetch_add(1);
            // A user's pace, many times over: two changes' blocks go by between commands.
            const int until = played.load() + 16;
            while (!stop.load() && played.load() < until) std::this_thread::yield();
        }
        audio.join();
        zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(wrong, 0) << "of " << checks << " blocks after no command, those whose engine played another program";
        EXPECT_GT(checks, 10);
    }
}

// A host that turns processing off and on from its audio thread right after a block with a MIDI
// program change, while its user-interface thread selects other programs: the suspension
// finishes the change's record without copying the program being left over the one the other
// thread selects, from whose record the engine takes that selection.
TEST_F(ProgramChangeThreads, ASuspensionOnTheAudioThreadLeavesTheSelectionsOfTheOtherThread) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    for (int32_t p = 0; p < 8; ++p) zarvo->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> changing{0};
    std::thread audio([&] {
        for (int i = 0; i < 300000; ++i) {
            changing.fetch_add(1);  // odd through the change's block, which may select as late as its render
            playChanges(zarvo, 1, [i](int) { return i % 4; });
            changing.fetch_add(1);
            zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        }
        stop = true;
    });
    const int stale = selectWhileChangesPlay(zarvo, stop, changing);
    audio.join();
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(stale, 0) << "selections whose record held another program's values";
    const int32_t current = zarvo->getProgram();
    EXPECT_EQ(zarvo->getPartValueArray(0)[kCutoff], float(10 * current + 5) / 128.0f) << "program " << current;
}

// The user loads files into programs 4 to 7 (from the program list) while MIDI program changes to
// programs 0 to 3 come on the audio thread: every file goes into its own program, none into a
// program a change selected meanwhile, and the last change is not undone.
TEST_F(ProgramChangeThreads, FilesLoadedIntoProgramsDuringChangesGoIntoTheirOwn) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    zarvo->dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
    zarvo->getProgram(0)->setValue(kCutoff, 99.0f);
    const std::vector<uint8_t> image = buildPresetFileImage(zarvo, true);
    std::ofstream(folder.file("Lead.fxp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    for (int32_t p = 0; p < 8; ++p) zarvo->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        playChanges(zarvo, 20000, [](int i) { return i % 2 == 0 ? i / 2 % 4 : -1; });
        stop = true;
    });
    int loads = 0;
    while (!stop.load()) {
        zarvo->loadFilesIntoPrograms(folder.path() + "/", ".fxp", {"Lead", "Lead", "Lead", "Lead"}, 4);
        ++loads;
    }
    audio.join();
    playChanges(zarvo, 1, [](int) { return -1; });  // a selection put off meanwhile is made
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    for (int32_t p = 0; p < 8; ++p)
        EXPECT_EQ(zarvo->getProgram(p)->getValue(kCutoff), p < 4 ? float(10 * p + 5) : 99.0f)
            << "program " << p << " after " << loads << " loads";
    EXPECT_EQ(zarvo->getProgram(), 19998 / 2 % 4);
}

// The user saves programs 4 to 7 into a folder while MIDI program changes to programs 0 to 3 come
// on the audio thread: each file holds the program it is named after.
TEST_F(ProgramChangeThreads, ProgramsSavedIntoAFolderDuringChangesEachHoldTheirOwn) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    setFileDialogHook([&](const FileDialogRequest&) { return std::vector<std::string>{folder.path()}; });
    for (int32_t p = 0; p < 8; ++p) {
        zarvo->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
        zarvo->getProgram(p)->setName(("P" + std::to_string(p)).c_str());
    }
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        playChanges(zarvo, 20000, [](int i) { return i % 2 == 0 ? i / 2 % 4 : -1; });
        stop = true;
    });
    int saves = 0, wrong = 0;
    ZarvoProgram read(*zarvo->getProgram(0));
    while (!stop.load()) {
        zarvo->saveProgramsToFolder({4, 5, 6, 7});
        ++saves;
        for (int32_t p = 4; p < 8; ++p) {
            char category[8] = {};
            zarvo->getProgramCategory(p, category);
            const std::vector<uint8_t> bytes =
                TempFolder::read(folder.file(std::string(category) + " - P" + std::to_string(p) + ".fxp"));
            wrong += !readProgramFileInto(read, bytes.data(), bytes.size(), uint32_t(zarvo->getAeffect()->uniqueID)) ||
                     read.getValue(kCutoff) != float(10 * p + 5);
        }
    }
    audio.join();
    setFileDialogHook(nullptr);
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(wrong, 0) << "of " << 4 * saves << " files saved, those holding another program";
}

// The user saves the program shown through the save dialog while MIDI program changes come on the
// audio thread: the file holds the program the dialog proposed its name from, the one shown
// when it opened.
TEST_F(ProgramChangeThreads, AProgramSavedThroughTheDialogDuringChangesHoldsTheProgramItIsNamedAfter) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    TempHome home;  // the dialog's first folder is the user's library
    std::string proposed;
    std::atomic<bool> stop{false};
    std::atomic<int> played{0};
    setFileDialogHook([&](const FileDialogRequest& request) {
        proposed = request.fileName;
        // The user takes a while: MIDI changes come while the dialog is open.
        for (const int from = played.load(); played.load() < from + 4 && !stop.load();) std::this_thread::yield();
        return std::vector<std::string>{home.path("Saved.fxp")};
    });
    for (int32_t p = 0; p < 4; ++p) {
        zarvo->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
        zarvo->getProgram(p)->setName(("P" + std::to_string(p)).c_str());
    }
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::thread audio([&] {
        playChanges(zarvo, 20000, [&](int i) {
            played.store(i);
            return i % 2 == 0 ? i / 2 % 4 : -1;
        });
        stop = true;
    });
    int saves = 0, wrong = 0;
    ZarvoProgram read(*zarvo->getProgram(0));
    while (!stop.load()) {
        zarvo->saveWithDialog(true);
        ++saves;
        const std::vector<uint8_t> bytes = TempFolder::read(home.path("Saved.fxp"));
        const bool whole = readProgramFileInto(read, bytes.data(), bytes.size(), uint32_t(zarvo->getAeffect()->uniqueID));
        // "P0.fxp" to "P3.fxp"
        wrong += !whole || proposed.size() < 2 || read.getValue(kCutoff) != float(10 * (proposed[1] - '0') + 5);
    }
    audio.join();
    setFileDialogHook(nullptr);
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(wrong, 0) << "of " << saves << " saves, those holding another program";
}

// A Zarvo whose host, told to refresh its display (as a load does several times before it ends),
// has a MIDI program change taken on its audio thread at the `changeAt`th time.
struct ChangedDuringLoad : Zarvo {
    using Zarvo::Zarvo;
    bool updateDisplay() override {
        if (++refreshes == changeAt)
            std::thread([&] { playChanges(this, 1, [&](int) { return changeTo; }); }).join();
        return Zarvo::updateDisplay();
    }
    int refreshes = 0;
    int changeAt = 0;
    int32_t changeTo = -1;
};

// The user loads a program or bank file (from the browser or a file dialog) while a MIDI program
// change comes on the audio thread: the file goes into the program shown when it was loaded,
// and the change is made after the load, not undone by it, at whichever moment of the load it came.
TEST(ProgramFileLoads, AChangeByMidiDuringALoadIsMadeAfterIt) {
    constexpr int32_t kCutoff = PartRow::F1Cutoff;
    const std::pair<const char*, bool> files[] = {{"a program file", true}, {"a bank file", false}};
    for (const auto& [name, isProgram] : files) {
        for (int at = 1;; ++at) {
            SCOPED_TRACE(std::string(name) + ", the change at the load's refresh " + std::to_string(at));
            HostRecorder host;
            host.bind();
            auto* zarvo = new ChangedDuringLoad(&HostRecorder::callback);
            HostRecorder::unbind();
            zarvo->getAeffect()->user = &host;
            zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
            for (int32_t p = 0; p < 4; ++p) zarvo->getProgram(p)->setValue(kCutoff, float(10 * p + 5));
            zarvo->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
            zarvo->getProgram(1)->setValue(kCutoff, 99.0f);
            const std::vector<uint8_t> image = buildPresetFileImage(zarvo, isProgram);
            zarvo->getProgram(1)->setValue(kCutoff, 15.0f);
            zarvo->refreshes = 0;
            zarvo->changeAt = at;
            zarvo->changeTo = 2;
            EXPECT_TRUE(applyPresetFile(zarvo, image.data(), image.size()));
            const bool during = zarvo->refreshes >= at;
            zarvo->changeTo = -1;
            std::thread([&] { playChanges(zarvo, 1, [](int) { return -1; }); }).join();
            if (during) {
                EXPECT_EQ(zarvo->getProgram(), 2) << "the MIDI change is the last selection";
                EXPECT_EQ(zarvo->getProgram(1)->getValue(kCutoff), 99.0f);
                EXPECT_EQ(zarvo->getProgram(2)->getValue(kCutoff), 25.0f);
                EXPECT_EQ(zarvo->getEngine().partBytes(0)[kCutoff], 25);
            }
            zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
            if (!during) break;
        }
    }
}

}  // namespace
