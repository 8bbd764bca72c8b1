// Effect memories: switching a slot's effect type and back brings back the settings last
// used with each type; a program load starts every other type at its defaults.
#include "ZarvoFixture.h"

#include <thread>
#include <vector>

#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

class EffectMemories : public ZarvoFixture {
protected:
    void setPlain(int32_t index, float plain) { zarvo->setParameter(index, zarvo->plainToNormalised(index, plain)); }
    float plain(int32_t index) { return zarvo->getCurrentProgram()->getValue(index); }
};

TEST_F(EffectMemories, SwitchingTypesBringsTheirSettingsBack) {
    const int32_t type = kPartParameterCount + PartRow::FX1Type;  // part 2, slot 1
    setPlain(type, 0.0f);                                        // chorus
    setPlain(type + 2, 100.0f);                                  // "Speed"
    setPlain(type, 5.0f);                                        // reverb: its defaults
    EXPECT_FLOAT_EQ(plain(type + 2), 96.0f) << "\"Size\"";
    EXPECT_FLOAT_EQ(plain(type + 4), 40.0f) << "\"Decay\"";
    setPlain(type + 2, 20.0f);
    setPlain(type, 0.0f);  // back to the chorus
    EXPECT_FLOAT_EQ(plain(type + 2), 100.0f);
    setPlain(type, 5.0f);
    EXPECT_FLOAT_EQ(plain(type + 2), 20.0f);
}

TEST_F(EffectMemories, AProgramLoadResetsEveryOtherType) {
    const int32_t type = PartRow::FX2Type;
    setPlain(type, 4.0f);
    setPlain(type + 2, 33.0f);
    zarvo->setProgram(0);  // pushes the program: memories reset, current types stored
    const std::atomic<float>* delay = zarvo->getEffectMemory(0, 1, 4);
    const std::atomic<float>* phaser = zarvo->getEffectMemory(0, 1, 2);
    ASSERT_NE(delay, nullptr);
    EXPECT_FLOAT_EQ(delay[2].load(), 33.0f) << "the current type holds the program's values";
    EXPECT_FLOAT_EQ(phaser[7].load(), 80.0f) << "others hold the record defaults";
    EXPECT_FLOAT_EQ(phaser[12].load(), 127.0f) << "a record without a parameter holds its maximum";
}

TEST_F(EffectMemories, UpdatesOutsideTheSlotsChangeNothing) {
    const std::atomic<float>* chorus = zarvo->getEffectMemory(3, 0, 0);
    const float before = chorus[2].load();
    zarvo->updateEffectMemory(3, 176, 1.0f);
    zarvo->updateEffectMemory(3, 142, 1.0f);
    zarvo->updateEffectMemory(3, -1, 1.0f);
    EXPECT_FLOAT_EQ(chorus[2].load(), before);
    EXPECT_EQ(zarvo->getEffectMemory(4, 0, 0), nullptr);
    EXPECT_EQ(zarvo->getEffectMemory(0, 2, 0), nullptr);
    EXPECT_EQ(zarvo->getEffectMemory(0, 0, 6), nullptr);
}

// A recall sets each value as the host would: the program, the part's values the engine reads
// and the memory all end with the same plain value, pinned where the new type allows only two.
TEST_F(EffectMemories, ARecallReachesTheProgramAndTheEngineAlike) {
    const int32_t part = 2;
    const int32_t type = part * kPartParameterCount + PartRow::FX1Type;
    setPlain(type, 4.0f);           // delay
    setPlain(type + 10, 1.0f);      // "Polarity"
    setPlain(type + 5, 77.0f);      // "Delay"
    zarvo->updateEffectMemory(part, PartRow::FX1Type + 7, 0.5f);  // "Low Pass", not yet in the program
    setPlain(type, 5.0f);           // reverb
    setPlain(type + 10, 100.0f);    // "High Damping"
    setPlain(type, 4.0f);           // back to the delay
    const float* engine = zarvo->getPartValueArray(part);
    const std::atomic<float>* delay = zarvo->getEffectMemory(part, 0, 4);
    const struct {
        int32_t k;
        float plain;
    } expected[] = {{5, 77.0f}, {7, 64.0f}, {10, 1.0f}, {2, 20.0f}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.k);
        EXPECT_FLOAT_EQ(plain(type + e.k), e.plain);
        EXPECT_FLOAT_EQ(engine[PartRow::FX1Type + e.k], e.plain / 128.0f);
        EXPECT_FLOAT_EQ(delay[e.k].load(), e.plain);
    }
    setPlain(type, 5.0f);
    EXPECT_FLOAT_EQ(plain(type + 10), 100.0f) << "the reverb's value, not pinned by the delay's polarity";
}

// On the audio thread the engine takes a new Type with its recalled values in one pass: it
// holds what the program holds.
TEST_F(EffectMemories, ARecallOnTheAudioThreadReachesTheEngine) {
    std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(64));
    float* outputs[kZarvoNumOutputs];
    for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
    zarvo->processReplacing(nullptr, outputs, 64);  // this thread renders: the changes below come from it
    const int32_t part = 1;
    const int32_t type = part * kPartParameterCount + PartRow::FX2Type;
    setPlain(type - 1, 1.0f);  // the slot is on
    setPlain(type, 4.0f);      // delay
    setPlain(type + 5, 77.0f);
    setPlain(type, 2.0f);      // phaser
    setPlain(type + 5, 12.0f);
    setPlain(type, 4.0f);      // back to the delay
    const uint8_t* engine = zarvo->getEngine().partBytes(part);
    for (int32_t k = 0; k < kEffectSlotParameters; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(engine[PartRow::FX2Type + k], uint8_t(plain(type + k)));
    }
    EXPECT_EQ(engine[PartRow::FX2Type + 5], 77);
    EXPECT_EQ(zarvo->getEngine().effectKind(part, 1), 4);
}

TEST_F(EffectMemories, SelectingTheSameTypeAgainKeepsTheValues) {
    const int32_t type = 3 * kPartParameterCount + PartRow::FX2Type;
    setPlain(type, 4.0f);
    setPlain(type + 5, 64.0f);
    setPlain(type, 4.0f);
    EXPECT_FLOAT_EQ(plain(type + 5), 64.0f);
}

// A program change on the audio thread starts every type but the program's own at its
// defaults, also for a Type switched before the change's crossing is over, from either thread;
// switching back brings the new program's own values.
TEST_F(EffectMemories, ATypeSwitchRightAfterAProgramChangeOnTheAudioThreadMeetsTheNewProgramsMemories) {
    constexpr int32_t kType = PartRow::FX1Type;
    constexpr float kChorus = 0.0f, kReverb = 5.0f;
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    zarvo->dispatcher(effSetBlockSize, 0, 256, nullptr, 0.0f);
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(256));
    float* outputs[kZarvoNumOutputs];
    for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
    ZarvoProgram& first = *zarvo->getProgram(10);
    ZarvoProgram& second = *zarvo->getProgram(11);
    first.setValue(kType, kReverb);
    first.setValue(kType + 2, 50.0f);  // "Size", whose default is 96
    second.setValue(kType, kChorus);
    second.setValue(kType + 2, 100.0f);  // "Speed"
    for (const bool onAudioThread : {false, true}) {
        SCOPED_TRACE(onAudioThread ? "on the audio thread" : "from the user-interface thread");
        const auto set = [&](float type) {
            if (onAudioThread)
                setPlain(kType, type);
            else
                std::thread([&] { setPlain(kType, type); }).join();
        };
        sendProgramChange(10);
        zarvo->processReplacing(nullptr, outputs, 256);
        zarvo->processReplacing(nullptr, outputs, 256);  // past the crossing: the reverb holds 50
        sendProgramChange(11);
        set(kReverb);
        EXPECT_FLOAT_EQ(plain(kType + 2), 96.0f) << "the reverb starts at its defaults";
        set(kChorus);
        EXPECT_FLOAT_EQ(plain(kType + 2), 100.0f) << "the chorus brings the program's own values";
        zarvo->processReplacing(nullptr, outputs, 256);
        zarvo->processReplacing(nullptr, outputs, 256);
    }
}

}  // namespace
