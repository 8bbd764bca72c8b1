// Part parameters reaching the engine: byte copies, resets, the latch, the equaliser, and effect
// slots switching types, including switches made on the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "EngineRig.h"
#include "engine/effects/CNewPhaser.h"
#include "engine/effects/EqualiserCurve.h"
#include "engine/modulators/Envelope.h"

namespace {

constexpr int kLatchRow = 140;

// The default program, active, at the given "Part Volume".
std::vector<float> programWithVolume(int volume) {
    std::vector<float> values(kPartParameterCount);
    for (int i = 0; i < kPartParameterCount; ++i) values[i] = PartParameterTable[i].defaultValue / 128.0f;
    values[PartRow::PartActive] = 1 / 128.0f;
    values[PartRow::PartVolume] = float(volume) / 128.0f;
    return values;
}

// The peak of the first output pair over the last render.
float outputPeak(const EngineRig& rig) {
    float peak = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (float x : rig.out[std::size_t(channel)]) peak = std::max(peak, std::fabs(x));
    return peak;
}

TEST(PartParameters, ValuesAreKeptAsSevenBitBytes) {
    EngineRig rig;
    const struct {
        float value;
        uint8_t byte;
    } cases[] = {{1.0f, 127}, {0.5f, 64}, {127.0f / 128.0f, 127}, {0.3f, 38}, {std::nanf(""), 0}, {-2.0f, 0}, {1e30f, 127}};
    for (const auto& c : cases) {
        rig.control->setParameter(0, PartRow::PartVolume, c.value);
        rig.render(1);
        EXPECT_EQ(rig.engine->partBytes(0)[PartRow::PartVolume], c.byte) << c.value;
        EXPECT_EQ(rig.engine->partValues(0)[PartRow::PartVolume], c.byte / 128.0f) << c.value;
    }
}

// The bytes of a whole array, 32 or 16 at a time, are those of one value at a time: at every
// edge (not a number, infinities, signed zeros, tiny values, each step of 1/128 and just below
// it, past 1) and at every position of a run and of the rest after the last run.
TEST(PartParameters, BytesOfAnArrayAreThoseOfEachValue) {
    std::vector<float> edges = {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f, 1e-40f, -1e-40f,
                                1.0f, std::nextafter(1.0f, 2.0f), 1.5f, 1e30f, -1.0f, -1e30f};
    for (int step = 0; step <= 128; ++step) {
        edges.push_back(float(step) / 128.0f);
        edges.push_back(std::nextafter(float(step) / 128.0f, -1.0f));
        edges.push_back(std::nextafter(float(step) / 128.0f, 2.0f));
    }
    for (const int count : {0, 1, 15, 16, 17, 31, 32, 33, 48, 49, 64, 65, kPartParameterCount}) {
        for (std::size_t shift = 0; shift < 16; shift += 5) {
            std::vector<float> values(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < values.size(); ++i) values[i] = edges[(i + shift * 7) % edges.size()];
            std::vector<uint8_t> bytes(values.size() + 1, 0xEE);
            SynthEngine::quantisedBytes(values.data(), bytes.data(), count);
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(bytes[i], SynthEngine::quantisedByte(values[i])) << count << " values, at " << i << ": " << values[i];
            EXPECT_EQ(bytes.back(), 0xEE) << "nothing past the count is written";
        }
    }
}

TEST(PartParameters, ProgramsCopyTheWholeArrayAndLaterChangesToItDoNotLeakIn) {
    EngineRig rig;
    float values[kPartParameterCount];
    for (int i = 0; i < kPartParameterCount; ++i) values[i] = PartParameterTable[i].defaultValue / 128.0f;
    values[PartRow::PartVolume] = 40 / 128.0f;
    values[PartRow::PartActive] = 1 / 128.0f;
    rig.control->setPartProgram(2, values);
    values[PartRow::PartVolume] = 90 / 128.0f;  // the caller's array is the caller's again
    rig.render(1);
    EXPECT_EQ(rig.engine->partBytes(2)[PartRow::PartVolume], 40);
    EXPECT_EQ(rig.engine->partBytes(2)[PartRow::PartActive], 1);
}

// The voices of a part share what they work out from its values alone; a change made by any of
// the ways values reach the engine must reach the next note, after notes that started before it.
TEST(PartParameters, ANoteStartsWithTheValuesOfItsStartHoweverTheyChanged) {
    const auto bytesOf = [](const std::vector<float>& values) {
        std::vector<uint8_t> bytes(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) bytes[i] = SynthEngine::quantisedByte(values[i]);
        return bytes;
    };
    const struct {
        const char* how;
        void (*change)(EngineRig&, const std::vector<float>&, const std::vector<uint8_t>&);
    } cases[] = {
        {"setParameter", [](EngineRig& rig, const std::vector<float>& v, const std::vector<uint8_t>&) {
             rig.control->setParameter(0, PartRow::PartVolume, v[PartRow::PartVolume]);
         }},
        {"setParameterNow", [](EngineRig& rig, const std::vector<float>& v, const std::vector<uint8_t>&) {
             rig.control->setParameterNow(0, PartRow::PartVolume, v[PartRow::PartVolume]);
         }},
        {"setPartProgram", [](EngineRig& rig, const std::vector<float>& v, const std::vector<uint8_t>&) {
             rig.control->setPartProgram(0, v.data());
         }},
        {"setPartProgramNow", [](EngineRig& rig, const std::vector<float>& v, const std::vector<uint8_t>&) {
             rig.control->setPartProgramNow(0, v.data());
         }},
        {"setPartBytesNow", [](EngineRig& rig, const std::vector<float>&, const std::vector<uint8_t>& b) {
             rig.control->setPartBytesNow(0, b.data());
         }},
    };
    for (const auto& c : cases) {
        EngineRig rig;
        rig.control->setPartProgram(0, programWithVolume(0).data());
        rig.render(64);
        rig.noteOn(0, 60);
        rig.render(2048);
        EXPECT_LT(outputPeak(rig), 1e-6f) << c.how << ": the part is silent at volume 0 (but for the guard noise)";
        rig.midi(0, 0xB0, 120, 0);  // all sound off: the next note is the only one
        rig.render(64);
        const std::vector<float> loud = programWithVolume(100);
        c.change(rig, loud, bytesOf(loud));
        rig.render(64);
        ASSERT_EQ(rig.engine->partBytes(0)[PartRow::PartVolume], 100) << c.how;
        rig.noteOn(0, 64);
        rig.render(2048);
        EXPECT_GT(outputPeak(rig), 0.01f) << c.how << ": the note after the change takes the new volume";
    }
}

// A program load works out its part terms during the fade; a value that changes the staged
// program after that must still reach the notes that start with it.
TEST(PartParameters, AChangeDuringAProgramFadeReachesTheNotesOfTheNewProgram) {
    const struct {
        const char* how;
        void (*change)(EngineRig&, const std::vector<float>&);
    } cases[] = {
        {"setParameter", [](EngineRig& rig, const std::vector<float>& v) {
             rig.control->setParameter(0, PartRow::PartVolume, v[PartRow::PartVolume]);
         }},
        {"setParameterNow", [](EngineRig& rig, const std::vector<float>& v) {
             rig.control->setParameterNow(0, PartRow::PartVolume, v[PartRow::PartVolume]);
         }},
        {"setPartProgram", [](EngineRig& rig, const std::vector<float>& v) { rig.control->setPartProgram(0, v.data()); }},
        {"setPartProgramNow", [](EngineRig& rig, const std::vector<float>& v) { rig.control->setPartProgramNow(0, v.data()); }},
    };
    for (const auto& c : cases) {
        EngineRig rig;
        rig.control->setPartProgram(0, programWithVolume(100).data());
        rig.render(64);
        rig.noteOn(0, 60);
        rig.render(1024);  // sounding: the next load fades the part out first
        rig.control->setPartProgram(0, programWithVolume(0).data());
        for (int i = 0; i < 3; ++i) rig.render(16);  // into the fade, not through it
        c.change(rig, programWithVolume(100));
        rig.noteOn(0, 64);  // waits for the new program
        rig.render(2048);
        ASSERT_EQ(rig.engine->partBytes(0)[PartRow::PartVolume], 100) << c.how;
        ASSERT_EQ(rig.activeVoices(0), 1) << c.how << ": the new program's note";
        rig.render(512);
        EXPECT_GT(outputPeak(rig), 0.01f) << c.how << ": the note takes the volume stored during the fade";
    }
}

TEST(PartParameters, LatchInputPlaysAndReleasesNoteSixty) {
    EngineRig rig;
    rig.activate(0);
    rig.set(0, kLatchRow, 1);
    rig.render(16);
    ASSERT_EQ(rig.activeVoices(0), 1);
    EXPECT_EQ(rig.engine->voice(0).key, 60);
    EXPECT_EQ(rig.engine->voice(0).velocity, 100);
    rig.set(0, kLatchRow, 0);
    rig.render(16);
    const int32_t stage = rig.engine->voice(0).envelopes[Voice::kAmpEnvelope].stage;
    EXPECT_TRUE(stage == EnvelopeStage::Release || stage == EnvelopeStage::Off);

    float values[kPartParameterCount];
    for (int i = 0; i < kPartParameterCount; ++i) values[i] = rig.engine->partValues(1)[i];
    values[PartRow::PartActive] = 1 / 128.0f;
    values[kLatchRow] = 1 / 128.0f;
    rig.control->setPartProgram(1, values);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(1), 1) << "a program with the latch set starts the note";
}

TEST(PartParameters, PartActiveAndAllocationResetThePart) {
    EngineRig rig;
    rig.activate(0);
    rig.noteOn(0, 60);
    rig.render(16);
    ASSERT_EQ(rig.activeVoices(), 1);
    rig.activate(0);  // the same value again still resets
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 0);
}

TEST(PartParameters, EqualiserBandsTakeTheirValues) {
    EngineRig rig;
    rig.set(0, 448, 127);  // "EQ Low Gain"
    rig.set(0, 446, 64);
    rig.render(1);
    EXPECT_NEAR(rig.engine->eqBand(0, 0, 0).getParameter(CResonator::kGain), 0.99606f, 1e-5f);
    EXPECT_NEAR(rig.engine->eqBand(0, 1, 0).getParameter(CResonator::kGain), 0.99606f, 1e-5f);
    EXPECT_NEAR(rig.engine->eqBand(0, 0, 0).getParameter(CResonator::kNormalisedFrequency), 0.5f, 1e-5f);
    EXPECT_EQ(rig.engine->eqBand(0, 0, 0).getType(), CResonator::kLowShelf);
    EXPECT_EQ(rig.engine->eqBand(0, 0, 3).getType(), CResonator::kHighShelf);

    char text[64] = {};
    rig.engine->getEqParameterText(0, 448, 127.0f, text, sizeof text);
    char expected[64] = {};
    CResonator reference;
    reference.getParameterText(CResonator::kGain, 1.0f, expected, sizeof expected);
    EXPECT_STREQ(text, expected) << "the text shows the top byte as 1.0";

    EXPECT_EQ(rig.engine->getEqResponse(0, 100.0f), 1.0f) << "EQ off";
    rig.set(0, PartRow::EqActive, 1);
    rig.render(1);
    EXPECT_GT(rig.engine->getEqResponse(0, 30.0f), 5.0f) << "the low shelf at its top gain";
}

// Loads and single values in any order leave each band (both channels alike) as the part's
// current values make it, also where a value comes back that the band held before.
TEST(PartParameters, EqualiserBandsFollowLoadsAndValuesInAnyOrder) {
    EngineRig rig;
    constexpr int kFirstRow = PartRow::EqActive + 1;
    const auto program = [](int shift) {
        std::vector<float> values(kPartParameterCount);
        for (int i = 0; i < kPartParameterCount; ++i) values[std::size_t(i)] = PartParameterTable[i].defaultValue / 128.0f;
        for (int row = kFirstRow; row <= PartRow::EqLast; ++row)
            values[std::size_t(row)] = float((row * 7 + shift) % 128) / 128.0f;
        return values;
    };
    const std::vector<float> a = program(0), b = program(40);
    const auto expectBandsFollow = [&](const char* step) {
        const float* values = rig.engine->partValues(1);
        for (int row = kFirstRow; row <= PartRow::EqLast; ++row) {
            CResonator reference[equaliser::kBandCount];
            equaliser::setupBands(reference);
            equaliser::applyValue(reference, row, values[row]);
            const int band = (row - kFirstRow) / 3;
            const int32_t kind = row % 3 == kFirstRow % 3       ? CResonator::kNormalisedFrequency
                                 : row % 3 == (kFirstRow + 1) % 3 ? CResonator::kQuality
                                                                  : CResonator::kGain;
            EXPECT_NEAR(rig.engine->eqBand(1, 0, band).getParameter(kind), reference[band].getParameter(kind), 1e-5f)
                << step << ", row " << row;
        }
        // The bands' designs are those of every row applied one by one, to the bit.
        CResonator whole[equaliser::kBandCount];
        for (CResonator& band : whole) band.setSampleRate(rig.rate);
        equaliser::setupBands(whole);
        for (int row = kFirstRow; row <= PartRow::EqLast; ++row) equaliser::applyValue(whole, row, values[row]);
        for (int band = 0; band < equaliser::kBandCount; ++band) {
            double left[5], right[5], reference[5];
            rig.engine->eqBand(1, 0, band).getCoefficients(left[0], left[1], left[2], left[3], left[4]);
            rig.engine->eqBand(1, 1, band).getCoefficients(right[0], right[1], right[2], right[3], right[4]);
            whole[band].getCoefficients(reference[0], reference[1], reference[2], reference[3], reference[4]);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(left[k], right[k]) << step << ", band " << band;
            for (int k = 0; k < 5; ++k) EXPECT_EQ(left[k], reference[k]) << step << ", band " << band;
        }
    };
    rig.set(1, kFirstRow + 2, 100);  // before any load
    rig.render(1);
    expectBandsFollow("a value before any load");
    rig.control->setPartProgram(1, a.data());
    rig.render(1);
    expectBandsFollow("program a");
    rig.control->setPartProgram(1, b.data());
    rig.render(1);
    expectBandsFollow("program b");
    rig.set(1, kFirstRow + 5, 3);
    rig.render(1);
    expectBandsFollow("a value after b");
    rig.control->setPartProgram(1, b.data());  // back to b's value of the row just set
    rig.render(1);
    expectBandsFollow("program b again");
    rig.control->setPartProgram(1, a.data());
    rig.render(1);
    expectBandsFollow("program a again");
}

class EffectSlots : public ::testing::Test {
protected:
    void SetUp() override { rig.activate(0); }
    void setSlot(int slot, int active, int type) {
        const int first = slot == 0 ? PartRow::FX1Active : PartRow::FX2Active;
        rig.set(0, first, active);
        rig.set(0, first + 1, type);
    }
    int32_t kind(int slot) const { return rig.engine->effectKind(0, slot); }
    const cp1fx* object(int slot) const { return rig.engine->effect(0, slot); }
    EngineRig rig;
};

TEST_F(EffectSlots, TypesSwitchAndTheReverbIsNeverReplaced) {
    setSlot(0, 1, kEffectChorus);
    rig.render(16);
    EXPECT_EQ(kind(0), kEffectChorus);
    const cp1fx* chorus = object(0);
    setSlot(0, 1, kEffectReverb);
    rig.render(16);
    EXPECT_EQ(kind(0), EffectKind::Reverb);
    const cp1fx* reverb = object(0);
    EXPECT_TRUE(rig.engine->isPreallocatedReverb(reverb));
    const int64_t built = rig.control->builtObjects();
    setSlot(0, 1, kEffectChorus);
    rig.render(16);
    EXPECT_EQ(kind(0), kEffectChorus);
    EXPECT_EQ(rig.control->builtObjects(), built + 1) << "a new chorus each time";
    EXPECT_NE(chorus, nullptr);
    setSlot(0, 1, kEffectReverb);
    rig.render(16);
    EXPECT_EQ(object(0), reverb) << "the same reverb comes back";
    rig.control->service();
    EXPECT_GT(rig.control->freedObjects(), 0) << "replaced objects are freed off the audio thread";
}

TEST_F(EffectSlots, InactiveSlotsHoldThePassThrough) {
    setSlot(1, 1, kEffectDelay);
    rig.render(16);
    EXPECT_EQ(kind(1), kEffectDelay);
    rig.set(0, PartRow::FX2Active, 0);
    rig.render(16);
    EXPECT_EQ(kind(1), EffectKind::PassThrough);
}

// Several switches of one slot before the render applies them: each object the render uses is
// alive while it uses it (the sanitizer build checks), and the last one stays.
TEST_F(EffectSlots, ManySwitchesBetweenTwoBlocksEndOnTheLast) {
    for (int round = 0; round < 3; ++round) {
        for (int type : {kEffectChorus, kEffectFlanger, kEffectChorus, kEffectPhaser, kEffectReverb, kEffectDelay})
            setSlot(0, 1, type);
        rig.render(64);
        EXPECT_EQ(kind(0), kEffectDelay);
    }
    for (int type = 0; type < 6; ++type) {
        setSlot(0, 1, type);
        setSlot(1, 1, 5 - type);
        rig.render(16);
        EXPECT_EQ(kind(0), type == 5 ? EffectKind::Reverb : type);
    }
}

// A program load while the part sounds plays with the objects built for it (their memory brought
// in where they were built), not with the slot's older, untouched spares.
TEST_F(EffectSlots, AProgramLoadWhileThePartSoundsUsesTheObjectsBuiltForIt) {
    rig.noteOn(0, 60);
    rig.render(64);
    ASSERT_GT(rig.activeVoices(0), 0);
    const cp1fx* olderSpare = rig.engine->spare(0, 0, kEffectDelay);
    ASSERT_NE(olderSpare, nullptr);
    float values[kPartParameterCount];
    for (int i = 0; i < kPartParameterCount; ++i) values[i] = rig.engine->partValues(0)[i];
    values[PartRow::FX1Active] = 1 / 128.0f;
    values[PartRow::FX1Type] = float(kEffectDelay) / 128.0f;
    rig.control->setPartProgram(0, values);
    rig.render(1);
    EXPECT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(kind(0), kEffectDelay);
    EXPECT_NE(object(0), olderSpare);
}

TEST_F(EffectSlots, ObjectsAreNotLeakedOverManySwitches) {
    for (int i = 0; i < 200; ++i) {
        setSlot(0, 1, i % 5);
        rig.render(32);
    }
    rig.control->service();
    // Everything built is either freed or held by the slots (a current object and a spare per
    // type for each of the eight slots).
    EXPECT_LE(rig.control->builtObjects() - rig.control->freedObjects(), 8 * 6 + 2);
}

// Hosts set the rate while suspended: the phasers (current and spare) build their tables for it
// then, not in the first block that switches to one. While processing, the rate waits for the
// render as any other change.
TEST_F(EffectSlots, ANewRateReachesThePhasersBeforeTheirFirstUse) {
    setSlot(1, 1, kEffectPhaser);
    rig.render(16);
    const auto rateOf = [](const cp1fx* object) {
        return object ? static_cast<const CNewPhaser*>(object)->core(1).sampleRate() : 0.0f;
    };
    rig.control->setSampleRate(48000.0f);
    EXPECT_EQ(rig.engine->dsp().sampleRate, 48000.0f);
    EXPECT_EQ(rateOf(object(1)), 48000.0f);
    for (int part = 0; part < kNumParts; ++part) {
        for (int slot : {0, 1}) {
            if (const cp1fx* spare = rig.engine->spare(part, slot, kEffectPhaser)) {
                EXPECT_EQ(rateOf(spare), 48000.0f) << "part " << part << ", slot " << slot;
            }
        }
    }
    EXPECT_NE(rig.engine->spare(0, 0, kEffectPhaser), nullptr);
    rig.control->setProcessing(true);
    rig.control->setSampleRate(96000.0f);
    EXPECT_EQ(rig.engine->dsp().sampleRate, 48000.0f) << "not before the next block";
    rig.render(16);
    EXPECT_EQ(rig.engine->dsp().sampleRate, 96000.0f);
}

// A program change arriving as MIDI runs on the audio thread: it takes the slot's spare objects
// and allocates nothing, and so does every block after it.
TEST_F(EffectSlots, AudioThreadProgramChangesDoNotAllocate) {
    rig.render(16);
    float delays[kPartParameterCount];
    float choruses[kPartParameterCount];
    for (int i = 0; i < kPartParameterCount; ++i) delays[i] = choruses[i] = rig.engine->partValues(0)[i];
    delays[PartRow::FX1Active] = delays[PartRow::FX2Active] = 1 / 128.0f;
    delays[PartRow::FX1Type] = float(kEffectDelay) / 128.0f;
    delays[PartRow::FX2Type] = float(kEffectPhaser) / 128.0f;
    choruses[PartRow::FX1Active] = choruses[PartRow::FX2Active] = 1 / 128.0f;
    choruses[PartRow::FX1Type] = float(kEffectChorus) / 128.0f;
    choruses[PartRow::FX2Type] = float(kEffectReverb) / 128.0f;
    float* outputs[SynthEngine::kOutputCount];
    std::vector<float> buffers[SynthEngine::kOutputCount];
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
        buffers[c].assign(256, 0.0f);
        outputs[c] = buffers[c].data();
    }
    // The slot's reverb is chosen once and played until its lines are written and it is back.
    rig.control->setPartProgramNow(0, choruses);
    for (int i = 0; i < 20; ++i) rig.engine->render(outputs, nullptr, 256, rig.time);
    CountAllocations counter;
    for (int i = 0; i < 20; ++i) {
        rig.control->setPartProgramNow(0, i % 2 ? choruses : delays);
        rig.control->setParameterNow(0, PartRow::FX1Mix, 0.5f);
        rig.engine->render(outputs, nullptr, 256, rig.time);
        EXPECT_EQ(kind(0), i % 2 ? kEffectChorus : kEffectDelay);
        EXPECT_EQ(kind(1), i % 2 ? EffectKind::Reverb : kEffectPhaser);
    }
    EXPECT_EQ(counter.count(), 0);
}

// A slot's Type and values in one pass end where the same values one by one end: the same
// object kind, bytes and sound, at once and at a later sample, for every type, switched to from
// another type or kept.
TEST(EffectSlotValues, AtOnceSoundAsOneByOne) {
    for (int type = kEffectChorus; type <= kEffectReverb; ++type) {
        for (const auto& [from, offset] : {std::pair{(type + 2) % 6, 0u}, {(type + 2) % 6, 100u}, {type, 0u}}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " from " << from << ", offset " << offset);
            EngineRig once, oneByOne;
            float values[EffectValue::Count];
            values[0] = float(type) / 128.0f;
            for (int k = 1; k < EffectValue::Count; ++k) values[k] = float((k * 37 + type * 11) % 128) / 128.0f;
            for (EngineRig* rig : {&once, &oneByOne}) {
                rig->activate(0);
                rig->set(0, PartRow::FX1Active, 1);
                rig->set(0, PartRow::FX1Type, from);
                rig->noteOn(0, 52);
                for (int i = 0; i < 12; ++i) rig->render(256);
            }
            CountAllocations counter;
            once.control->setSlotValuesNow(0, 0, values, offset);
            EXPECT_EQ(counter.count(), 0);
            for (int k = 0; k < EffectValue::Count; ++k)
                oneByOne.control->setParameterNow(0, PartRow::FX1Type + k, values[k], offset);
            for (int i = 0; i < 12; ++i) {
                once.render(256);
                oneByOne.render(256);
                for (int c = 0; c < 2; ++c) ASSERT_EQ(once.out[c], oneByOne.out[c]) << "block " << i;
            }
            EXPECT_EQ(once.engine->effectKind(0, 0), oneByOne.engine->effectKind(0, 0));
            EXPECT_EQ(0, std::memcmp(once.engine->partBytes(0), oneByOne.engine->partBytes(0), kPartParameterCount));
        }
    }
}

TEST(EngineRender, PlayingAndSwitchingAllocateNothingInTheRender) {
    EngineRig rig;
    for (int part = 0; part < 4; ++part) rig.activate(part);
    rig.render(16);
    float* outputs[SynthEngine::kOutputCount];
    std::vector<float> buffers[SynthEngine::kOutputCount];
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
        buffers[c].assign(512, 0.0f);
        outputs[c] = buffers[c].data();
    }
    for (int i = 0; i < 100; ++i) {
        rig.control->setParameter(i % 4, PartRow::FX1Active, 1 / 128.0f);
        rig.control->setParameter(i % 4, PartRow::FX1Type, (i % 6) / 128.0f);
        rig.control->setParameter(i % 4, PartRow::PartVolume, (i % 128) / 128.0f);
        for (int k = 0; k < 8; ++k) rig.noteOn(k % 4, 40 + (i * 7 + k) % 50, 90, k * 60);
        if (i % 3 == 2) rig.midi(0, 0xB4, 123, 0);
        CountAllocations counter;
        rig.engine->render(outputs, nullptr, 512, rig.time);
        ASSERT_EQ(counter.count(), 0) << "block " << i;
    }
}

}  // namespace
