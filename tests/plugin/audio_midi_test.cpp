// What the plug-in does with the host's MIDI events and audio buffers before and after the
// engine: controllers, program changes, the editor's MIDI ring, the transport, shared buffers.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "../engine/SignalMeasure.h"
#include "TempFolder.h"
#include "ZarvoFixture.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "parameters/Bank.h"
#include "parameters/EffectTypeTable.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr int32_t kAeAttack = 245;
constexpr int32_t kF1Cutoff = 86;

class AudioMidi : public ZarvoFixture {
protected:
    void SetUp() override {
        ZarvoFixture::SetUp();
        zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        zarvo->dispatcher(effSetBlockSize, 0, 256, nullptr, 0.0f);
        zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        for (auto& buffer : buffers) buffer.assign(256, 0.0f);
        for (int c = 0; c < 8; ++c) outputs[c] = buffers[c].data();
    }
    // One event list as the host sends it.
    void send(const std::vector<std::array<uint8_t, 3>>& messages, int32_t delta = 0) {
        records.assign(messages.size(), VstMidiEvent{});
        std::vector<VstEvent*> pointers;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            records[i].type = kVstMidiType;
            records[i].byteSize = sizeof(VstMidiEvent);
            records[i].deltaFrames = delta;
            for (int b = 0; b < 3; ++b) records[i].midiData[b] = static_cast<char>(messages[i][b]);
            pointers.push_back(reinterpret_cast<VstEvent*>(&records[i]));
        }
        std::vector<char> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<int32_t>(pointers.size());
        for (std::size_t i = 0; i < pointers.size(); ++i) vstEventAt(*list, int32_t(i)) = pointers[i];
        zarvo->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
    }
    void process(int32_t frames = 256) {
        for (auto& buffer : buffers) buffer.assign(std::max<int32_t>(frames, 256), 0.0f);
        for (int c = 0; c < 8; ++c) outputs[c] = buffers[c].data();
        zarvo->processReplacing(nullptr, outputs, frames);
    }
    float plain(int32_t index) { return zarvo->getParameterPlain(0, index); }

    std::vector<VstMidiEvent> records;
    std::vector<float> buffers[8];
    float* outputs[8] = {};
};

TEST_F(AudioMidi, DataEntryControllersAreIgnoredOnlyInTheFirstList) {
    const float before = plain(kAeAttack);
    send({{0xB0, 101, 90}});
    EXPECT_EQ(plain(kAeAttack), before);
    VstMidiEvent seen{};
    EXPECT_FALSE(zarvo->popMidiEvent(seen)) << "the dropped event reaches no ring";
    send({{0xB0, 101, 90}});
    EXPECT_EQ(plain(kAeAttack), 90.0f);
    EXPECT_TRUE(zarvo->popMidiEvent(seen));
    EXPECT_EQ(static_cast<uint8_t>(seen.midiData[1]), 101);
}

TEST_F(AudioMidi, ControllersDriveTheirParametersOnTheirPart) {
    send({});
    send({{0xB2, 69, 127}});  // "F1 Cutoff" of part 3
    EXPECT_EQ(zarvo->getParameterPlain(0, 2 * 501 + kF1Cutoff), 127.0f);
    EXPECT_EQ(zarvo->getParameter(1088), 1.0f);
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty()) << "the host is not told";
    process();
    EXPECT_EQ(zarvo->getEngine().partBytes(2)[kF1Cutoff], 127);

    const float wheelBefore = plain(1);
    send({{0xB0, 1, 100}});  // the modulation wheel drives no parameter
    EXPECT_EQ(plain(1), wheelBefore);
    process();
    EXPECT_FLOAT_EQ(zarvo->getEngine().partState(0).controllers[16], 100 / 128.0f) << "but reaches the engine";
    EXPECT_EQ(zarvo->getControllerMapping(0, 69), kF1Cutoff);
    EXPECT_EQ(zarvo->getControllerMapping(0, 1), -1);
    EXPECT_EQ(zarvo->getControllerMapping(3, 101), kAeAttack);
}

TEST_F(AudioMidi, ProgramChangesOnAnyChannelSelectTheProgram) {
    zarvo->getProgram(9)->setValue(132, 33.0f);
    send({{0xC9, 9, 0}, {0x90, 60, 100}});
    EXPECT_EQ(zarvo->getProgram(), 9);
    process();
    EXPECT_EQ(zarvo->getEngine().partBytes(0)[132], 33) << "the note in the same block plays the new program";
    send({{0xC0, 200, 0}});
    EXPECT_EQ(zarvo->getProgram(), 9) << "a program above 127 selects nothing";
    // The rest of the selection follows on the next call from the user-interface thread.
    host.clear();
    std::thread([&] { zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f); }).join();
    EXPECT_EQ(host.callsOf(audioMasterUpdateDisplay).size(), 1u);
}

// A program change inside a block takes effect at its own sample: the sounding part plays on
// up to it and then fades out without a click, its effects' tails too.
TEST_F(AudioMidi, AProgramChangeFadesTheSoundingPartFromItsSample) {
    constexpr int32_t kAt = 40;
    zarvo->getProgram(1)->setValue(PartRow::F1Cutoff, 20.0f);
    send({{0x90, 57, 100}});
    for (int i = 0; i < 20; ++i) process();
    const std::vector<float> steady = buffers[0];
    float steadyStep = 0.0f, steadyPeak = 0.0f;
    for (int i = 1; i < 256; ++i) {
        steadyStep = std::max(steadyStep, std::abs(steady[i] - steady[i - 1]));
        steadyPeak = std::max(steadyPeak, std::abs(steady[i]));
    }
    ASSERT_GT(steadyPeak, 0.01f);
    const SynthEngine& engine = zarvo->getEngine();
    const int fade = engine.programFadeLength();
    ASSERT_LT(kAt + fade, 256);

    send({{0xC0, 1, 0}}, kAt);
    process();
    const std::vector<float>& out = buffers[0];
    float late = 0.0f, after = 0.0f, step = 0.0f;
    for (int i = fade; i < kAt + fade - 8; ++i) late = std::max(late, std::abs(out[i]));
    for (int i = kAt + fade; i < 256; ++i) after = std::max(after, std::abs(out[i]));
    for (int i = 1; i < 256; ++i) step = std::max(step, std::abs(out[i] - out[i - 1]));
    EXPECT_GT(late, 1e-4f) << "the fade begins at the change, not at the block start";
    EXPECT_LT(after, 1e-6f) << "the old sound has gone when the fade ends";
    EXPECT_LE(step, steadyStep * 1.1f) << "without a click";
    EXPECT_FALSE(engine.programLoadPending(0));
    EXPECT_EQ(engine.partBytes(0)[PartRow::F1Cutoff], 20);
}

// A note sent at the sample of a program change starts on that sample with the new program,
// while the note that sounded fades out.
TEST_F(AudioMidi, ANoteAtAProgramChangeStartsOnItsSampleWithTheNewProgram) {
    constexpr int32_t kAt = 40;
    zarvo->getProgram(1)->setValue(PartRow::F1Cutoff, 20.0f);
    send({{0x90, 57, 100}});
    for (int i = 0; i < 20; ++i) process();
    send({{0xC0, 1, 0}, {0x90, 64, 100}}, kAt);
    process();
    const SynthEngine& engine = zarvo->getEngine();
    int fresh = 0, fading = 0;
    for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
        const Voice& voice = engine.voice(i);
        if (voice.active == 0) continue;
        if (voice.part == 0) {
            ++fresh;
            EXPECT_EQ(voice.key, 64);
            EXPECT_EQ(voice.bytes[PartRow::F1Cutoff], 20) << "the new program's values";
        } else if (voice.part == SynthEngine::kRetiredPart) {
            ++fading;
        }
    }
    EXPECT_EQ(fresh, 1);
    EXPECT_LE(fading, 1) << "the old note fades, or has faded";
    EXPECT_FALSE(engine.programLoadPending(0));
}

// Two program changes a few milliseconds apart, with notes between and after them: each change
// takes over at its own sample, so what sounds is the same whether the host's block holds both
// changes in one list or brings them in lists of their own. Second changes within the first's
// fade and after it, and at the same sample.
TEST_F(AudioMidi, TwoProgramChangesInOneListEachTakeOverAtTheirOwnSample) {
    struct Event {
        int32_t at;
        std::array<uint8_t, 3> message;
    };
    struct Case {
        const char* what;
        int32_t second;  // the second change's sample
    };
    const Case cases[] = {{"within the fade", 200}, {"after the fade", 600}, {"at the same sample", 100}};
    for (const Case& c : cases) {
        const std::vector<Event> events = {{20, {0x90, 48, 100}},  {100, {0xC0, 1, 0}},        {103, {0x90, 60, 100}},
                                           {c.second, {0xC0, 2, 0}}, {c.second + 5, {0x90, 67, 100}}};
        const auto play = [&](int32_t block) {
            TearDown();
            SetUp();
            zarvo->getProgram(1)->setValue(PartRow::F1Cutoff, 20.0f);
            zarvo->getProgram(2)->setValue(PartRow::F1Cutoff, 110.0f);
            zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            zarvo->dispatcher(effSetBlockSize, 0, block, nullptr, 0.0f);
            zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
            std::vector<float> left;
            std::size_t next = 0;
            for (int32_t at = 0; at < 2048; at += block) {
                // The block's events in one list, each at its own delta, as a host sends them.
                std::vector<VstMidiEvent> own;
                for (; next < events.size() && events[next].at < at + block; ++next) {
                    VstMidiEvent record{};
                    record.type = kVstMidiType;
                    record.byteSize = sizeof record;
                    record.deltaFrames = events[next].at - at;
                    for (int b = 0; b < 3; ++b) record.midiData[b] = static_cast<char>(events[next].message[b]);
                    own.push_back(record);
                }
                std::vector<char> storage(sizeof(VstEvents) + own.size() * sizeof(VstEvent*));
                auto* list = reinterpret_cast<VstEvents*>(storage.data());
                list->numEvents = static_cast<int32_t>(own.size());
                for (std::size_t i = 0; i < own.size(); ++i) vstEventAt(*list, int32_t(i)) = reinterpret_cast<VstEvent*>(&own[i]);
                zarvo->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
                process(block);
                left.insert(left.end(), buffers[0].begin(), buffers[0].begin() + block);
            }
            return left;
        };
        const std::vector<float> apart = play(64);
        const std::vector<float> together = play(1024);
        ASSERT_EQ(apart.size(), together.size());
        // The guard noise that keeps the effects from denormals follows the blocks: far below
        // what another program's note would change.
        float peak = 0.0f;
        for (float v : apart) peak = std::max(peak, std::abs(v));
        ASSERT_GT(peak, 0.01f) << c.what;
        for (std::size_t i = 0; i < apart.size(); ++i)
            ASSERT_NEAR(apart[i], together[i], 1e-6f) << c.what << ": sample " << i;
    }
}

// A program change on the audio thread leaves the plug-in's own copy of the values to a later
// block, past the old program's fade: it follows there, or when the host stops processing first,
// and the last of two changes in one list is the one it holds.
TEST_F(AudioMidi, ThePlugInsValuesFollowAProgramChangeOnTheAudioThread) {
    for (int32_t program : {5, 6}) {
        for (int32_t part = 0; part < kNumParts; ++part)
            zarvo->getProgram(program)->setValue(part * kPartParameterCount + kF1Cutoff, float(program * 10 + part));
    }
    const auto holds = [&](int32_t program) {
        for (int32_t part = 0; part < kNumParts; ++part)
            if (zarvo->getPartValueArray(part)[kF1Cutoff] != float(program * 10 + part) / 128.0f) return false;
        return true;
    };
    struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 3>> changes;
        bool suspend;  // the host stops processing after the change's block, else plays on
        int32_t program;
    };
    const Case cases[] = {
        {"the block after the fade", {{0xC0, 5, 0}}, false, 5},
        {"the host stops processing", {{0xC0, 6, 0}}, true, 6},
        {"two changes in one list", {{0xC0, 5, 0}, {0xC0, 6, 0}}, false, 6},
    };
    ASSERT_LT(zarvo->getEngine().programFadeLength(), 256) << "the fade ends within the change's block";
    for (const Case& c : cases) {
        zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        send({{0xC0, 0, 0}});
        process();
        process();
        ASSERT_FALSE(holds(5) || holds(6)) << c.what;
        send(c.changes);
        EXPECT_EQ(zarvo->getParameter(kF1Cutoff), zarvo->getProgram(c.program)->getNormalised(kF1Cutoff))
            << c.what << ": the host reads the new program at once";
        process();
        EXPECT_EQ(zarvo->getEngine().partBytes(3)[kF1Cutoff], c.program * 10 + 3)
            << c.what << ": the engine plays it from the change's block";
        if (c.suspend)
            std::thread([&] { zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); }).join();
        else
            process();
        EXPECT_TRUE(holds(c.program)) << c.what;
    }
}

// A program change on the audio thread plays what the program holds however its values were
// written since the plug-in last looked: the engine's bytes are those a fresh conversion of the
// program's values gives.
TEST_F(AudioMidi, AProgramChangeOnTheAudioThreadPlaysTheValuesAsWrittenByAnyPath) {
    constexpr int32_t kProgram = 7;
    constexpr int32_t kOther = 8;
    constexpr int32_t kReverbK = 2;  // a reverb parameter of slot 1
    ZarvoProgram& program = *zarvo->getProgram(kProgram);
    const auto fresh = [&] {
        std::vector<uint8_t> bytes;
        for (int32_t part = 0; part < kNumParts; ++part) {
            for (int32_t row = 0; row < kPartParameterCount; ++row) {
                const bool input = row == PartRow::InputLeft || row == PartRow::InputRight;
                const float plain = program.getValue(part * kPartParameterCount + row);
                bytes.push_back(SynthEngine::quantisedByte(input ? 0.0f : plain / 128.0f));
            }
        }
        return bytes;
    };
    const auto onUi = [](const std::function<void()>& work) { std::thread(work).join(); };
    const auto setRow = [&](int32_t part, int32_t row, float plain) {
        program.setValue(part * kPartParameterCount + row, plain);
    };
    const auto differentRow = [&](int32_t part, int32_t row) {
        setRow(part, row, program.getValue(part * kPartParameterCount + row) == 30.0f ? 40.0f : 30.0f);
    };
    std::vector<uint8_t> programChunk, bankChunk;
    const auto keepChunk = [&](bool isPreset, std::vector<uint8_t>& chunk) {
        void* data = nullptr;
        const int32_t size = zarvo->getChunk(&data, isPreset);
        chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    TempFolder folder;
    struct Case {
        const char* what;
        std::function<void()> before;  // user-interface thread, the program current
        std::function<void()> write;
        bool onAudioThread;
    };
    const Case cases[] = {
        {"setParameter from the host's user-interface thread", nullptr,
         [&] { zarvo->setParameter(kPartParameterCount + kF1Cutoff, 0.25f); }, false},
        {"setParameter on the audio thread", nullptr,
         [&] { zarvo->setParameter(2 * kPartParameterCount + kF1Cutoff, 0.75f); }, true},
        {"a MIDI controller", nullptr,
         [&] {
             send({{0xB3, 69, 17}});  // "F1 Cutoff" of part 4
             process();
         },
         true},
        {"the editor's value from the user-interface thread", nullptr,
         [&] { zarvo->setParameterPlain(1, kF1Cutoff, 55.0f); }, false},
        {"a parameter object", nullptr, [&] { zarvo->getParameterObject(0, kAeAttack)->setValue(12.0f); }, false},
        {"an effect type's memory recalled", [&] { setRow(0, PartRow::FX1Type, float(kEffectReverb)); },
         [&] {
             std::atomic<float>* memory = zarvo->getEffectMemory(0, 0, kEffectReverb);
             const float now = program.getValue(PartRow::FX1Type + kReverbK);
             memory[kReverbK].store(now == 64.0f ? 32.0f : 64.0f);
             zarvo->recallEffectMemory(0, 0);
         },
         false},
        {"a program chunk",
         [&] {
             keepChunk(true, programChunk);
             differentRow(0, kF1Cutoff);
         },
         [&] { zarvo->setChunk(programChunk.data(), int32_t(programChunk.size()), true); }, false},
        {"a bank chunk",
         [&] {
             keepChunk(false, bankChunk);
             differentRow(3, kF1Cutoff);
         },
         [&] { zarvo->setChunk(bankChunk.data(), int32_t(bankChunk.size()), false); }, false},
        {"a program file",
         [&] {
             ASSERT_TRUE(zarvo->saveFile(true, folder.file("seven.fxp")));
             differentRow(2, kAeAttack);
         },
         [&] { ASSERT_TRUE(zarvo->loadFile(folder.file("seven.fxp"), true)); }, false},
        {"the program recalled", [&] { differentRow(1, kAeAttack); }, [&] { zarvo->recallProgram(); }, false},
        {"a part pasted", [&] { differentRow(1, kF1Cutoff); },
         [&] {
             zarvo->copyPart(1);
             zarvo->pastePart(0);
         },
         false},
        {"a part recalled", [&] { differentRow(2, kF1Cutoff); }, [&] { zarvo->recallPart(2); }, false},
        {"a part initialised", [&] { setRow(3, kF1Cutoff, 3.0f); }, [&] { zarvo->initPart(3); }, false},
        {"the program randomised", nullptr, [&] { zarvo->randomizeProgram(kProgram); }, false},
        {"the program initialised", nullptr, [&] { zarvo->initProgram(kProgram); }, false},
        {"the program's category", nullptr, [&] { zarvo->setProgramCategory(kProgram, "Bass"); }, false},
        {"the factory programs restored", nullptr, [&] { zarvo->restoreFactoryPrograms(); }, false},
        {"another program copied in", nullptr, [&] { program.assign(*zarvo->getProgram(kOther)); }, false},
        {"the defaults", nullptr, [&] { program.resetToDefaults(); }, false},
    };
    for (const Case& c : cases) {
        send({{0xC0, kProgram, 0}});
        process();
        process();
        // What the plug-in made ahead from the program is up to date when the write comes (the
        // first call takes the program change's notices).
        onUi([&] {
            zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f);
            if (c.before) c.before();
            zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f);
        });
        const std::vector<uint8_t> earlier = fresh();
        if (c.onAudioThread)
            c.write();
        else
            onUi(c.write);
        ASSERT_TRUE(fresh() != earlier) << c.what << ": the write changes what plays";
        send({{0xC0, kOther, 0}});
        process();
        process();
        send({{0xC0, kProgram, 0}});
        process();
        const std::vector<uint8_t> expected = fresh();
        const SynthEngine& engine = zarvo->getEngine();
        for (int32_t part = 0; part < kNumParts; ++part) {
            const uint8_t* bytes = engine.partBytes(part);
            const auto first = expected.begin() + part * kPartParameterCount;
            EXPECT_TRUE(std::equal(first, first + kPartParameterCount, bytes)) << c.what << ", part " << part + 1;
        }
    }
}

// A controller right after a program change, in the same list, sets the new program's value: the
// plug-in's values hold it once they follow, as the engine does at once.
TEST_F(AudioMidi, AControllerAfterAProgramChangeKeepsItsValue) {
    zarvo->getProgram(5)->setValue(kF1Cutoff, 50.0f);
    send({{0xC0, 5, 0}, {0xB0, 69, 100}});  // then "F1 Cutoff" of part 1
    process();
    EXPECT_EQ(zarvo->getEngine().partBytes(0)[kF1Cutoff], 100);
    process();
    EXPECT_EQ(zarvo->getProgram(5)->getValue(kF1Cutoff), 100.0f);
    EXPECT_EQ(zarvo->getPartValueArray(0)[kF1Cutoff], 100.0f / 128.0f);
}

// The part-level values reach the engine in the change's own block, whether the program they
// come from holds them as it was loaded or as the host set them since.
TEST_F(AudioMidi, AProgramChangeBringsItsPartLevelValuesInItsOwnBlock) {
    constexpr int32_t kAllParts = kPartLevelIndexBase + PartLevelRow::AllParts;
    zarvo->getProgram(2)->setValue(kAllParts, 1.0f);
    zarvo->getProgram(3)->setValue(kAllParts, 0.0f);
    zarvo->getProgram(4)->setValue(kAllParts, 0.0f);
    const SynthEngine& engine = zarvo->getEngine();
    send({{0xC0, 2, 0}});
    process();
    EXPECT_TRUE(engine.allPartsMidi());
    send({{0xC0, 3, 0}});
    process();
    EXPECT_FALSE(engine.allPartsMidi());
    zarvo->setParameter(kAllParts, 1.0f);  // program 3 now holds it on, as the engine hears it
    process();
    ASSERT_TRUE(engine.allPartsMidi());
    send({{0xC0, 4, 0}});
    process();
    EXPECT_FALSE(engine.allPartsMidi()) << "program 4 holds it off";
    send({{0xC0, 3, 0}});
    process();
    EXPECT_TRUE(engine.allPartsMidi()) << "program 3 holds it on since the host set it";
}

TEST_F(AudioMidi, AllPartsModeRewritesTheHostsRecordAndPlaysEveryPart) {
    for (int part = 0; part < 4; ++part) zarvo->setParameter(part * 501 + 131, 1.0f);
    zarvo->setParameter(2004, 1.0f);  // "Part": all parts
    process();
    send({{0x91, 60, 100}});
    EXPECT_EQ(static_cast<uint8_t>(records[0].midiData[0]), 0x94);
    VstMidiEvent seen{};
    ASSERT_TRUE(zarvo->popMidiEvent(seen));
    EXPECT_EQ(static_cast<uint8_t>(seen.midiData[0]), 0x94);
    process();
    for (int part = 0; part < 4; ++part) {
        int sounding = 0;
        for (int i = 0; i < SynthEngine::kVoiceCount; ++i)
            sounding += zarvo->getEngine().voice(i).active != 0 && zarvo->getEngine().voice(i).part == part;
        EXPECT_EQ(sounding, 1) << "part " << part;
    }
    send({{0xB1, 69, 0}});
    EXPECT_EQ(zarvo->getParameterPlain(1, kF1Cutoff), 0.0f) << "controllers still drive the sending channel's part";
}

TEST_F(AudioMidi, TheMidiRingKeepsTheNewestEvents) {
    for (int i = 0; i < 300; ++i) send({{0x90, static_cast<uint8_t>(i % 128), 1}});
    VstMidiEvent seen{};
    int count = 0;
    int first = -1;
    while (zarvo->popMidiEvent(seen)) {
        if (first < 0) first = static_cast<uint8_t>(seen.midiData[1]);
        ++count;
    }
    EXPECT_EQ(count, 256);
    EXPECT_EQ(first, 44) << "event 44 is the oldest of the newest 256";
}

// A host may send more events in one list than a block usually holds: every one arrives, in
// order, so the note-off at the end of a long list ends its note.
TEST_F(AudioMidi, EveryEventOfALongListArrives) {
    send({});
    for (const int others : {255, 300, 999, 5000}) {
        SCOPED_TRACE(others);
        send({{0x90, 60, 100}});
        process();
        ASSERT_EQ(zarvo->getEngine().soundingVoices(), 1);
        std::vector<std::array<uint8_t, 3>> list;
        for (int i = 0; i < others; ++i) list.push_back({0xB0, 1, static_cast<uint8_t>(i % 128)});
        list.push_back({0x80, 60, 0});
        send(list, 17);
        process();
        EXPECT_FLOAT_EQ(zarvo->getEngine().partState(0).controllers[16], ((others - 1) % 128) / 128.0f)
            << "the controllers came in order";
        for (int i = 0; i < 400 && zarvo->getEngine().soundingVoices() > 0; ++i) process();
        EXPECT_EQ(zarvo->getEngine().soundingVoices(), 0) << "the note ended";
    }
}

TEST_F(AudioMidi, ParameterChangeRing) {
    int32_t index = 0;
    float value = 0.0f;
    EXPECT_FALSE(zarvo->popParameterChange(index, value));
    zarvo->pushParameterChange(12, 0.25f);
    zarvo->pushParameterChange(13, 0.5f);
    ASSERT_TRUE(zarvo->popParameterChange(index, value));
    EXPECT_EQ(index, 12);
    EXPECT_EQ(value, 0.25f);
    zarvo->clearParameterChanges();
    EXPECT_FALSE(zarvo->popParameterChange(index, value));
}

TEST_F(AudioMidi, TempoZeroCountsAsOneHundredTwenty) {
    host.timeInfo.tempo = 0.0;
    process();
    EXPECT_EQ(host.timeInfo.tempo, 120.0);
    EXPECT_EQ(zarvo->getEngine().dsp().tempo, 120.0f);
    host.answerTime = false;  // no record at all: stopped at 120
    process();
    EXPECT_EQ(zarvo->getEngine().dsp().tempo, 120.0f);
    host.answerTime = true;
    host.timeInfo.tempo = 90.0;
    process();
    EXPECT_EQ(zarvo->getEngine().dsp().tempo, 90.0f);
}

TEST_F(AudioMidi, OutputsSharingTheEighthBufferAreLeftAlone) {
    send({{0x90, 60, 127}});
    std::vector<float> shared(256, 0.25f);
    for (auto& buffer : buffers) buffer.assign(256, 0.75f);
    for (int c = 0; c < 4; ++c) outputs[c] = buffers[c].data();
    for (int c = 4; c < 8; ++c) outputs[c] = shared.data();
    zarvo->processReplacing(nullptr, outputs, 256);
    EXPECT_TRUE(std::all_of(shared.begin(), shared.end(), [](float s) { return s == 0.25f; }));
    for (int c = 0; c < 4; ++c) EXPECT_NE(buffers[c][0], 0.75f) << "output " << c + 1 << " rendered";

    // A block longer than the scratch buffers is rendered in pieces, none past their end.
    std::vector<float> longShared(5000, 0.25f);
    std::vector<std::vector<float>> longOwn(4, std::vector<float>(5000, 0.75f));
    for (int c = 0; c < 4; ++c) outputs[c] = longOwn[c].data();
    for (int c = 4; c < 8; ++c) outputs[c] = longShared.data();
    zarvo->processReplacing(nullptr, outputs, 5000);
    EXPECT_TRUE(std::all_of(longShared.begin(), longShared.end(), [](float s) { return s == 0.25f; }));
    EXPECT_NE(longOwn[0][4999], 0.75f);

    // Scratch buffers longer than an effect may take in one call.
    zarvo->dispatcher(effSetBlockSize, 0, 40000, nullptr, 0.0f);
    std::vector<float> hugeShared(40000, 0.25f);
    std::vector<std::vector<float>> hugeOwn(4, std::vector<float>(40000, 0.75f));
    for (int c = 0; c < 4; ++c) outputs[c] = hugeOwn[c].data();
    for (int c = 4; c < 8; ++c) outputs[c] = hugeShared.data();
    zarvo->processReplacing(nullptr, outputs, 40000);
    EXPECT_TRUE(std::all_of(hugeShared.begin(), hugeShared.end(), [](float s) { return s == 0.25f; }));
    for (const auto& own : hugeOwn)
        EXPECT_TRUE(std::all_of(own.begin(), own.end(), [](float s) { return std::isfinite(s) && s != 0.75f; }));
}

TEST_F(AudioMidi, SampleRateAndResumeReachTheEngine) {
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(zarvo->getSampleRate(), 44100.0f) << "the base keeps its default";
    process();
    EXPECT_EQ(zarvo->getEngine().dsp().sampleRate, 96000.0f);
    const auto sounding = [&] {
        int count = 0;
        for (int i = 0; i < SynthEngine::kVoiceCount; ++i) count += zarvo->getEngine().voice(i).active != 0;
        return count;
    };
    send({{0x90, 60, 100}});
    process();
    ASSERT_GT(sounding(), 0);
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    process();
    EXPECT_EQ(sounding(), 0) << "resume resets every part";
}

// "Master Tune" sets where A lies, 376 to 503 Hz, for every part and every note already playing.
TEST_F(AudioMidi, MasterTuneTunesTheWholeInstrument) {
    constexpr int32_t kMasterTune = 2010;
    // The plain init sound: a factory program's own detune and modulation would move the pitch.
    zarvo->initProgram(zarvo->getProgram());
    const auto pitchOfA = [&](int32_t part) {
        std::vector<float> left;
        send({{static_cast<uint8_t>(0x90 | part), 69, 100}});
        for (int block = 0; block < 48000 / 256; ++block) {
            process();
            left.insert(left.end(), buffers[2 * part].begin(), buffers[2 * part].end());
        }
        send({{static_cast<uint8_t>(0x80 | part), 69, 0}});
        for (int block = 0; block < 40; ++block) process();
        const double a = 376.0 + plain(kMasterTune);
        return signal_measure::frequencyNear(left, 48000.0, a, 4800);
    };
    for (const float tune : {64.0f, 0.0f, 127.0f, 50.0f}) {
        zarvo->setParameterPlain(0, kMasterTune, tune);
        const double a = 376.0 + tune;
        // Within a cent (a step of 1 Hz is about 4): the engine's pitch table is exact only on
        // whole semitones from 440 Hz.
        EXPECT_NEAR(signal_measure::cents(pitchOfA(0), a), 0.0, 1.0) << "A = " << a << " Hz";
    }
    zarvo->setParameterPlain(0, 2004, 0);  // every part plays its own channel
    zarvo->setParameterPlain(1, PartRow::PartActive, 1);
    EXPECT_NEAR(signal_measure::cents(pitchOfA(1), 426.0), 0.0, 1.0) << "the second part too";
}

TEST_F(AudioMidi, EqualiserCurveFollowsThePart) {
    std::vector<float> curve(64, 5.0f);
    zarvo->setParameter(445, 0.0f);  // "EQ Active"
    zarvo->getLevelMeterValues(curve.data(), 64, 0);
    for (float v : curve) EXPECT_EQ(v, 0.0f) << "EQ off: flat";
    zarvo->setParameter(445, 1.0f);
    for (int32_t gain : {448, 451, 454, 457}) zarvo->setParameter(gain, 64.0f / 127.0f);  // 0 dB
    zarvo->setParameter(446, 0.5f);  // low band in the middle of its range
    zarvo->setParameter(448, 1.0f);  // low gain up
    zarvo->getLevelMeterValues(curve.data(), 64, 0);
    EXPECT_GT(curve[0], 0.5f) << "10 Hz lifted by the low shelf";
    EXPECT_NEAR(curve[63], 0.0f, 0.05f);
    for (float v : curve) EXPECT_LE(v, 1.0f);
}

TEST_F(AudioMidi, TheControllerListNamesEachAssignment) {
    const auto folder = std::filesystem::temp_directory_path() / ("zarvo_controllers_" + std::to_string(getpid()));
    zarvo->setExportFolder(folder.string());
    ASSERT_TRUE(zarvo->exportControllerList());
    std::ifstream in(folder / "Zarvo MIDI Controller Numbers.txt");
    std::stringstream text;
    text << in.rdbuf();
    in.close();  // Windows removes no folder with a file open in it
    std::filesystem::remove_all(folder);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u + 128u);
    EXPECT_EQ(lines[0], "Zarvo MIDI Controller Numbers");
    EXPECT_EQ(lines[4], "CC#\tParameter\t\t\tRange\t\tRemarks");
    EXPECT_EQ(lines[5], "0\t") << "controller 0 drives nothing";
    EXPECT_EQ(lines[5 + 1], "1\t") << "nor does the modulation wheel";
    char name[64] = {};
    zarvo->getParameterName(kF1Cutoff, name);
    EXPECT_EQ(lines[5 + 69].rfind(std::string("69\t") + name, 0), 0u);
    // A folder that cannot be made: its parent is a file.
    const auto blocker = std::filesystem::temp_directory_path() / ("zarvo_not_a_folder_" + std::to_string(getpid()));
    std::ofstream(blocker).put('x');
    zarvo->setExportFolder((blocker / "inside").string());
    EXPECT_FALSE(zarvo->exportControllerList());
    std::filesystem::remove(blocker);
}

TEST_F(AudioMidi, RegisteredTablesBringTheirControllers) {
    static const ParameterDefinition table[] = {
        {0, -1, "First", "", "", 0, 0.0f, 127.0f, 128.0f, 64.0f, 1, 4099, 0, 3, ""},
        {1, -1, "Second", "", "", 0, 0.0f, 1.0f, 0.0f, 0.0f, 1, 4099, 21, 255, ""},
        {2, -1, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    };
    auto* set = new ParameterTypeSet();
    EXPECT_EQ(zarvo->registerParameterTable(table, 5, 2, set, 100), 5);
    ASSERT_NE(set->getType(100), nullptr);
    EXPECT_EQ(set->getType(100)->getGroup(), 3);
    EXPECT_EQ(set->getType(101)->getController(), 21);
    EXPECT_EQ(set->getType(101)->getStep(), 0.0f) << "no step count: continuous";
    EXPECT_EQ(set->getType(102), nullptr) << "the record without a name ends the table";
    EXPECT_EQ(zarvo->getControllerMapping(2, 21), 1);
    EXPECT_EQ(zarvo->getControllerMapping(1, 21), zarvo->getControllerMapping(0, 21)) << "other parts keep theirs";
    set->release();
}

// Values set on another thread reach the views only at the editor's idle.
TEST_F(AudioMidi, EditorUpdatesWaitForTheIdle) {
    std::thread other([&] { zarvo->setParameter(132, 0.5f); });
    other.join();
    zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);  // delivers them (a closed editor drops them)
    EXPECT_EQ(zarvo->getParameterPlain(0, 132), 64.0f);
}

}  // namespace
