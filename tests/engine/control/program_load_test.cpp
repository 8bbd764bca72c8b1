// Program loads while parts sound: the loaded part takes its new program at the load's own
// sample, its voices from before fade out with the values they started with, its MIDI from that
// sample on plays the new program, and every other part plays on untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "EngineRig.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kLoadAt = 100;

// Two parts holding a note each, rendered for a while so both sound steadily.
void playTwoParts(EngineRig& rig) {
    rig.activate(0);
    rig.activate(1);
    rig.noteOn(0, 57);
    rig.noteOn(1, 64);
    for (int i = 0; i < 20; ++i) rig.render(kBlock);
}

std::vector<float> currentValues(const EngineRig& rig, int part) {
    return std::vector<float>(rig.engine->partValues(part), rig.engine->partValues(part) + kPartParameterCount);
}

// Part 1 gets its current program with a darker filter, at a sample of the coming block.
void loadDarkerProgram(EngineRig& rig, uint32_t offset) {
    std::vector<float> values = currentValues(rig, 0);
    values[PartRow::F1Cutoff] = 20 / 128.0f;
    rig.control->setPartProgramNow(0, values.data(), offset);
}

float largestStep(const std::vector<float>& x, uint32_t from, uint32_t to) {
    float step = 0.0f;
    for (uint32_t i = std::max(from, 1u); i < to; ++i) step = std::max(step, std::abs(x[i] - x[i - 1]));
    return step;
}

float peak(const std::vector<float>& x, uint32_t from, uint32_t to) {
    float p = 0.0f;
    for (uint32_t i = from; i < to; ++i) p = std::max(p, std::abs(x[i]));
    return p;
}

// The part's voices that a load retired and that still fade.
int retiredVoices(const EngineRig& rig, int part) {
    int n = 0;
    for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
        const Voice& voice = rig.engine->voice(i);
        n += voice.active != 0 && voice.part == (part | SynthEngine::kRetiredPart);
    }
    return n;
}

// The voices fade in 16-sample blocks on a grid of their own: the fade begins in the block that
// holds the load's sample.
constexpr uint32_t kVoiceBlock = 16;

TEST(ProgramLoad, ASoundingPartsVoicesFadeOutFromTheLoadsSampleWhileTheOthersPlayOn) {
    EngineRig rig, reference;
    playTwoParts(rig);
    playTwoParts(reference);
    loadDarkerProgram(rig, kLoadAt);
    rig.render(kBlock);
    reference.render(kBlock);

    const auto fade = static_cast<uint32_t>(rig.engine->programFadeLength());
    ASSERT_GT(fade, 100u);
    ASSERT_LT(kLoadAt + fade, kBlock);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& out = rig.out[c];
        const std::vector<float>& ref = reference.out[c];
        for (uint32_t i = 0; i < kLoadAt; ++i) ASSERT_EQ(out[i], ref[i]) << "before the load, sample " << i;
        ASSERT_GT(peak(ref, 0, kLoadAt), 0.01f);
        for (uint32_t i = kLoadAt; i < kLoadAt + fade; ++i) ASSERT_LE(std::abs(out[i]), std::abs(ref[i]) + 1e-6f);
        EXPECT_LE(largestStep(out, 1, kBlock), largestStep(ref, 1, kBlock) * 1.05f) << "no click";
        EXPECT_GT(peak(out, kLoadAt + fade / 2 - 8, kLoadAt + fade / 2), peak(ref, 0, kLoadAt) * 0.2f) << "a fade, not a cut";
        EXPECT_LT(peak(out, kLoadAt + fade - 8, kLoadAt + fade), peak(ref, 0, kLoadAt) * 0.1f);
        EXPECT_LT(peak(out, kLoadAt + fade + kVoiceBlock, kBlock), 1e-3f * peak(ref, 0, kLoadAt)) << "the new program holds no note";
    }
    for (int c = 2; c < 4; ++c) EXPECT_EQ(rig.out[c], reference.out[c]) << "part 2 plays on untouched";
    EXPECT_EQ(rig.engine->partBytes(0)[PartRow::F1Cutoff], 20);
    EXPECT_EQ(rig.activeVoices(0), 0);
    EXPECT_EQ(retiredVoices(rig, 0), 0) << "the retired voice has ended";
    EXPECT_EQ(rig.activeVoices(1), 1);
}

// The plug-in hands a load over as the values' bytes: it sounds as the load of the values, off
// the grid, out of range or not a number as they may be.
TEST(ProgramLoad, ALoadFromBytesSoundsAsTheLoadFromValues) {
    EngineRig fromValues, fromBytes;
    playTwoParts(fromValues);
    playTwoParts(fromBytes);
    std::vector<float> values = currentValues(fromValues, 0);
    values[PartRow::F1Cutoff] = 20.7f / 128.0f;
    values[PartRow::FX1Active] = 1.0f / 128.0f;
    values[PartRow::FX1Type] = float(kEffectReverb) / 128.0f;
    values[PartRow::FX1Mix] = 1.5f;
    values[PartRow::EqActive] = 1.0f / 128.0f;
    values[PartRow::EqActive + 2] = 100.2f / 128.0f;
    values[PartRow::PartVolume] = std::nanf("");
    values[PartRow::F1Cutoff + 1] = -0.25f;
    std::vector<uint8_t> bytes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) bytes[i] = SynthEngine::quantisedByte(values[i]);
    fromValues.control->setPartProgramNow(0, values.data(), kLoadAt);
    fromBytes.control->setPartBytesNow(0, bytes.data(), kLoadAt);
    for (int i = 0; i < 8; ++i) {
        fromValues.render(kBlock);
        fromBytes.render(kBlock);
        for (int c = 0; c < 4; ++c) ASSERT_EQ(fromValues.out[c], fromBytes.out[c]) << "block " << i;
    }
    EXPECT_EQ(currentValues(fromValues, 0), currentValues(fromBytes, 0));
    EXPECT_EQ(fromBytes.engine->partBytes(0)[PartRow::F1Cutoff], 20);
}

// A whole program staged by another thread brings its take-over worked out there (the part
// terms and the equaliser's designs), which the render copies: it sounds as the take-over the
// render works out itself, to the bit, also where a value or the rate changes after the program
// was staged (the render then works it out again).
TEST(ProgramLoad, ATakeOverWorkedOutAheadSoundsAsTheRendersOwn) {
    struct Case {
        const char* what;
        void (*after)(EngineRig&);
    };
    const Case cases[] = {
        {"the program alone", [](EngineRig&) {}},
        {"a filter and a band value after it",
         [](EngineRig& rig) {
             rig.set(0, PartRow::F1Cutoff, 90);
             rig.set(0, PartRow::EqActive + 3, 12);
         }},
        {"a new rate after it", [](EngineRig& rig) { rig.control->setSampleRate(48000.0f); }},
    };
    for (const Case& c : cases) {
        EngineRig ahead, own;
        // Every buffer of part 1 taken: the render finds nothing worked out and works it out itself.
        ASSERT_NE(own.engine->preparedBuffer(0), nullptr);
        ASSERT_NE(own.engine->preparedBuffer(0), nullptr);
        ASSERT_EQ(own.engine->preparedBuffer(0), nullptr);
        for (EngineRig* rig : {&ahead, &own}) {
            playTwoParts(*rig);
            std::vector<float> values = currentValues(*rig, 0);
            values[PartRow::EqActive] = 1 / 128.0f;
            for (int row = PartRow::EqActive + 1; row <= PartRow::EqLast; ++row)
                values[std::size_t(row)] = float((row * 37) % 128) / 128.0f;
            values[PartRow::F1Cutoff] = 40 / 128.0f;
            values[PartRow::F1Cutoff + 1] = 100 / 128.0f;
            values[PartRow::PartVolume] = 110 / 128.0f;
            rig->control->setPartProgram(0, values.data());
            c.after(*rig);
            rig->noteOn(0, 60, 90, 30);
        }
        float loudest = 0.0f;
        for (int i = 0; i < 6; ++i) {
            ahead.render(kBlock);
            own.render(kBlock);
            for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(ahead.out[ch], own.out[ch]) << c.what << ", block " << i;
            loudest = std::max(loudest, peak(ahead.out[0], 0, kBlock));
        }
        ASSERT_GT(loudest, 0.01f) << c.what << ": the new note sounds";
        for (int band = 0; band < PreparedTakeOver::kBands; ++band) {
            double a[5], b[5];
            ahead.engine->eqBand(0, 1, band).getCoefficients(a[0], a[1], a[2], a[3], a[4]);
            own.engine->eqBand(0, 1, band).getCoefficients(b[0], b[1], b[2], b[3], b[4]);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(a[k], b[k]) << c.what << ", band " << band;
        }
    }
}

// While processing is off nothing renders (a host restoring a session before it resumes): each
// whole program goes in on the loading thread, with its take-over worked out there, rather than
// a few values a command into a queue that only fills. The queue stays short however many loads
// come, and the first block takes the last program of every part.
TEST(ProgramLoad, LoadsWhileNothingRendersGoInWholeAndTheLastOneTakesOver) {
    EngineRig rig;
    const std::size_t waitingBefore = SynthEngine::kCommandCapacity - rig.engine->commands().freeSpace();
    std::vector<float> values = currentValues(rig, 0);
    values[PartRow::PartActive] = 1 / 128.0f;
    for (int load = 0; load < 300; ++load) {
        values[PartRow::PartVolume] = float(load % 100) / 128.0f;
        values[PartRow::F1Cutoff] = float(load % 7 * 10) / 128.0f;
        rig.control->setPartProgram(load % kNumParts, values.data());
        const std::size_t waiting = SynthEngine::kCommandCapacity - rig.engine->commands().freeSpace();
        // Each part's last two loads at most, one command each.
        ASSERT_LE(waiting, waitingBefore + 2 * kNumParts) << "load " << load;
    }
    for (int part = 0; part < kNumParts; ++part) rig.noteOn(part, 60);
    rig.render(kBlock);
    for (int part = 0; part < kNumParts; ++part) {
        SCOPED_TRACE(part);
        const int last = 296 + part;
        EXPECT_FALSE(rig.engine->programLoadPending(part));
        EXPECT_EQ(rig.engine->partBytes(part)[PartRow::PartVolume], last % 100);
        EXPECT_EQ(rig.engine->partBytes(part)[PartRow::F1Cutoff], last % 7 * 10);
        EXPECT_EQ(rig.activeVoices(part), 1);
    }
}

// A host may render although it never resumed the plug-in: once a block was rendered, what waits
// in the queue stays there for the render's next block (taking the engine meanwhile would leave
// a block silent), also for a load that finds no take-over buffer; with no block since, it goes in.
TEST(ProgramLoad, AfterABlockWhileSuspendedTheQueueWaitsForTheRender) {
    EngineRig rig;
    std::vector<float> values = currentValues(rig, 0);
    values[PartRow::F1Cutoff] = 66 / 128.0f;
    rig.render(16);
    // Every buffer of part 1 taken: each load below would apply the queue to find one.
    ASSERT_NE(rig.engine->preparedBuffer(0), nullptr);
    ASSERT_NE(rig.engine->preparedBuffer(0), nullptr);
    rig.set(0, PartRow::PartVolume, 33);
    rig.control->setPartProgram(0, values.data());
    EXPECT_NE(rig.engine->partBytes(0)[PartRow::PartVolume], 33) << "a block was rendered: the queue waits";
    EXPECT_FALSE(rig.engine->programLoadPending(0));
    rig.control->setPartProgram(0, values.data());
    EXPECT_EQ(rig.engine->partBytes(0)[PartRow::PartVolume], 33) << "no block since: the queue goes in";
    EXPECT_TRUE(rig.engine->programLoadPending(0)) << "the first load waits for the part's take-over";
    rig.render(16);
    EXPECT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(rig.engine->partBytes(0)[PartRow::F1Cutoff], 66);
}

// Band designs worked out afresh for each staged program are those the render's bands reach from
// the program before, over a run of loads whose band rows change few or many at a time, come
// back, and take the values where a band's fresh setting would already match (the low band's
// middle frequency, the quality 0).
TEST(ProgramLoad, BandsWorkedOutAheadMatchTheRendersOverARunOfLoads) {
    EngineRig ahead, own;
    while (own.engine->preparedBuffer(2)) {
    }
    std::mt19937 random(5959);
    constexpr int kFirstRow = PartRow::EqActive + 1;
    std::vector<float> values = currentValues(own, 2);
    values[PartRow::PartActive] = 1 / 128.0f;
    values[PartRow::EqActive] = 1 / 128.0f;
    for (int load = 0; load < 40; ++load) {
        const int changes = load % 4 == 3 ? 12 : 1 + int(random() % 3);
        for (int c = 0; c < changes; ++c) {
            const int row = kFirstRow + int(random() % 12);
            const int pick = int(random() % 4);
            values[std::size_t(row)] = pick == 0 ? 64 / 128.0f : pick == 1 ? 0.0f : float(random() % 128) / 128.0f;
        }
        for (EngineRig* rig : {&ahead, &own}) {
            rig->control->setPartProgram(2, values.data());
            rig->render(64);
        }
        for (int band = 0; band < PreparedTakeOver::kBands; ++band) {
            for (int channel = 0; channel < 2; ++channel) {
                double a[5], b[5];
                ahead.engine->eqBand(2, channel, band).getCoefficients(a[0], a[1], a[2], a[3], a[4]);
                own.engine->eqBand(2, channel, band).getCoefficients(b[0], b[1], b[2], b[3], b[4]);
                for (int k = 0; k < 5; ++k) ASSERT_EQ(a[k], b[k]) << "load " << load << ", band " << band;
                for (int32_t kind = CResonator::kType; kind <= CResonator::kQuality; ++kind)
                    ASSERT_EQ(ahead.engine->eqBand(2, channel, band).getParameter(kind),
                              own.engine->eqBand(2, channel, band).getParameter(kind))
                        << "load " << load << ", band " << band << ", kind " << kind;
            }
        }
    }
}

// A note at the load's sample starts there, with the new program, while the note before the
// load fades out with the old one; a note just before it belongs to the old program.
TEST(ProgramLoad, MidiFromTheLoadsSampleOnPlaysTheNewProgramOnTime) {
    EngineRig rig, withoutNote;
    playTwoParts(rig);
    playTwoParts(withoutNote);
    for (EngineRig* r : {&rig, &withoutNote}) {
        loadDarkerProgram(*r, kLoadAt);
        r->noteOn(0, 69, 100, kLoadAt - 1);
    }
    rig.noteOn(0, 72, 100, kLoadAt);
    rig.midi(kLoadAt + 10, 0x94, 76, 100);  // all parts: part 1's copy plays the new program too
    rig.render(kLoadAt + 20);
    withoutNote.render(kLoadAt + 20);
    EXPECT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(rig.engine->partBytes(0)[PartRow::F1Cutoff], 20);
    EXPECT_EQ(rig.activeVoices(1), 2);
    ASSERT_EQ(rig.activeVoices(0), 2);
    EXPECT_EQ(retiredVoices(rig, 0), 2) << "the held note and the one just before the load fade";
    for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
        const Voice& voice = rig.engine->voice(i);
        if (voice.active == 0) continue;
        if (voice.part == 0) {
            EXPECT_TRUE(voice.key == 72 || voice.key == 76) << int(voice.key);
            EXPECT_EQ(voice.bytes, rig.engine->partBytes(0)) << "the new program's values";
            EXPECT_EQ(voice.values, rig.engine->partValues(0));
        } else if (voice.part == SynthEngine::kRetiredPart) {
            EXPECT_TRUE(voice.key == 57 || voice.key == 69) << int(voice.key);
            EXPECT_NE(voice.bytes, rig.engine->partBytes(0));
            EXPECT_NE(voice.bytes[PartRow::F1Cutoff], 20) << "the old program's values";
        }
    }
    // The note's own sound begins where the same note begins on a silent part with that program.
    EngineRig alone;
    alone.activate(0);
    alone.render(kBlock);
    loadDarkerProgram(alone, 0);
    alone.render(kBlock);
    alone.noteOn(0, 72, 100, kLoadAt);
    alone.render(kLoadAt + 20);
    const auto firstApart = [](const std::vector<float>& a, const std::vector<float>& b) {
        uint32_t i = 0;
        while (i < a.size() && a[i] == b[i]) ++i;
        return i;
    };
    uint32_t onset = 0;
    while (onset < alone.out[0].size() && std::abs(alone.out[0][onset]) < 1e-9f) ++onset;  // past the guard noise
    ASSERT_GE(onset, kLoadAt);
    ASSERT_LT(onset, kLoadAt + 10);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(firstApart(rig.out[c], withoutNote.out[c]), onset);
}

// A part takes over at its load's sample; a part whose values stay the same keeps sounding.
TEST(ProgramLoad, ALoadTakesOverAtItsSampleAndUnchangedPartsAreLeftAlone) {
    EngineRig rig, reference;
    playTwoParts(rig);
    playTwoParts(reference);
    std::vector<float> changed = currentValues(rig, 2);
    changed[PartRow::PartActive] = 1 / 128.0f;
    rig.control->setPartProgramNow(2, changed.data(), kLoadAt);
    rig.noteOn(2, 60, 100, kLoadAt);
    const std::vector<float> same = currentValues(rig, 0);
    rig.control->setPartProgramNow(0, same.data(), 0);
    rig.render(kLoadAt);
    reference.render(kLoadAt);
    EXPECT_TRUE(rig.engine->programLoadPending(2));
    EXPECT_EQ(rig.activeVoices(2), 0);
    EXPECT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(rig.out[0], reference.out[0]);
    rig.render(1);
    EXPECT_FALSE(rig.engine->programLoadPending(2));
    EXPECT_EQ(rig.activeVoices(2), 1);
    EXPECT_EQ(rig.activeVoices(0), 1);
}

// Parts loaded at one sample all take over there.
TEST(ProgramLoad, PartsLoadedAtOneSampleTakeOverTogether) {
    EngineRig rig;
    playTwoParts(rig);
    for (int part = 0; part < 2; ++part) {
        std::vector<float> values = currentValues(rig, part);
        values[PartRow::F1Cutoff] = 20 / 128.0f;
        rig.control->setPartProgramNow(part, values.data(), kLoadAt);
    }
    rig.render(kLoadAt + 1);
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        EXPECT_FALSE(rig.engine->programLoadPending(part));
        EXPECT_EQ(rig.engine->partBytes(part)[PartRow::F1Cutoff], 20);
        EXPECT_EQ(retiredVoices(rig, part), 1);
    }
}

// The effects of the program before a load fade out with its voices: a delay's echoes do not
// stop at the load. Loads on the audio thread one after another, with no other thread to bring
// fresh spares, still leave every slot with the kind its program wants once the fade is over.
TEST(ProgramLoad, EffectTailsFadeOutAndEverySlotKeepsItsKindOverManyLoads) {
    for (const int type : {int(kEffectDelay), int(kEffectReverb), int(kEffectChorus)}) {
        SCOPED_TRACE(type);
        EngineRig rig, reference;
        for (EngineRig* r : {&rig, &reference}) {
            r->activate(0);
            r->set(0, PartRow::FX1Active, 1);
            r->set(0, PartRow::FX1Type, type);
            r->set(0, PartRow::FX1Mix, 100);
            r->render(kBlock);
            r->noteOn(0, 57);
            for (int i = 0; i < 20; ++i) r->render(kBlock);
            r->midi(0, 0x80, 57, 0);  // the note ends: what sounds on is the effect's tail
            r->render(kBlock);
        }
        const auto fade = static_cast<uint32_t>(rig.engine->programFadeLength());
        for (int load = 0; load < 6; ++load) {
            std::vector<float> values = currentValues(rig, 0);
            values[PartRow::F1Cutoff] = float(20 + 10 * (load % 2)) / 128.0f;
            rig.control->setPartProgramNow(0, values.data(), kLoadAt);
            rig.render(kBlock);
            reference.render(kBlock);
            if (load == 0 && type != kEffectChorus) {  // a chorus leaves no tail to speak of
                const float before = peak(reference.out[0], kLoadAt, kLoadAt + fade / 4);
                ASSERT_GT(before, 1e-4f) << "a tail to fade";
                EXPECT_GT(peak(rig.out[0], kLoadAt, kLoadAt + fade / 4), before * 0.5f) << "a fade, not a cut";
                EXPECT_LE(largestStep(rig.out[0], kLoadAt - 8, kLoadAt + fade),
                          largestStep(reference.out[0], kLoadAt - 8, kLoadAt + fade) * 1.05f + 1e-6f)
                    << "no click";
            }
            EXPECT_EQ(rig.engine->effectKind(0, 0), type == kEffectReverb ? EffectKind::Reverb : type) << "load " << load;
        }
    }
}

// With nothing sounding a block has little else to do: every part takes its program at once.
TEST(ProgramLoad, ASilentEngineLoadsEveryPartAtOnce) {
    EngineRig rig;
    for (int part = 0; part < kNumParts; ++part) {
        std::vector<float> values = currentValues(rig, part);
        values[PartRow::PartActive] = 1 / 128.0f;
        values[PartRow::F1Cutoff] = 20 / 128.0f;
        rig.control->setPartProgramNow(part, values.data(), 0);
        rig.noteOn(part, 60, 100, 0);
    }
    rig.render(1);
    for (int part = 0; part < kNumParts; ++part) {
        SCOPED_TRACE(part);
        EXPECT_FALSE(rig.engine->programLoadPending(part));
        EXPECT_EQ(rig.activeVoices(part), 1);
    }
}

// Changes that arrive while a load waits belong to the loaded program; a reset takes it at once
// and ends the old program's voices rather than fading them.
TEST(ProgramLoad, ValuesSetWhileALoadWaitsReachTheNewProgramAndAResetEndsTheOldVoices) {
    EngineRig rig;
    playTwoParts(rig);
    loadDarkerProgram(rig, 0);
    rig.control->setParameter(0, PartRow::PartVolume, 50 / 128.0f);
    rig.control->resetPart(0);
    rig.render(16);
    EXPECT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(rig.engine->partBytes(0)[PartRow::F1Cutoff], 20);
    EXPECT_EQ(rig.engine->partBytes(0)[PartRow::PartVolume], 50);
    EXPECT_EQ(rig.activeVoices(0) + retiredVoices(rig, 0), 0);
    EXPECT_EQ(rig.activeVoices(1), 1);

    // A reset while a load's voices fade ends them too.
    rig.noteOn(0, 60);
    rig.render(64);
    loadDarkerProgram(rig, 0);
    std::vector<float> values = currentValues(rig, 0);
    values[PartRow::F1Cutoff] = 90 / 128.0f;
    rig.control->setPartProgramNow(0, values.data(), 0);
    rig.render(16);
    ASSERT_EQ(retiredVoices(rig, 0), 1);
    rig.control->resetPart(0);
    rig.render(16);
    EXPECT_EQ(retiredVoices(rig, 0), 0);
}

// Another thread hands a program over a few values a command; the render may apply part of them,
// end the fade of the load before, and apply the rest blocks later, and the audio thread may load
// a program of its own in between. Each load still takes its own program whole.
TEST(ProgramLoad, AProgramThatArrivesAcrossBlocksLoadsWhole) {
    EngineRig rig;
    playTwoParts(rig);
    std::vector<float> first = currentValues(rig, 0), second = first, own = first;
    first[PartRow::F1Cutoff] = 20 / 128.0f;
    first[PartRow::PartVolume] = 30 / 128.0f;
    second[PartRow::F1Cutoff] = 90 / 128.0f;
    second[PartRow::PartVolume] = 50 / 128.0f;
    second[kPartParameterCount - 1] = 7 / 128.0f;
    own[PartRow::F1Cutoff] = 40 / 128.0f;
    own[PartRow::PartVolume] = 70 / 128.0f;
    own[kPartParameterCount - 1] = 9 / 128.0f;
    // The rows where the part's bytes are not the program's.
    const auto rowsApartFrom = [&](const std::vector<float>& values) {
        std::vector<int> rows;
        for (int i = 0; i < kPartParameterCount; ++i)
            if (rig.engine->partBytes(0)[i] != SynthEngine::quantisedByte(values[i])) rows.push_back(i);
        return rows;
    };
    // The second program's commands for its rows from..to, as the control sends them.
    const auto send = [&](int from, int to) {
        EngineCommand command;
        command.kind = EngineCommand::StageValues;
        for (int row = from; row < to; row += EngineCommand::kValuesPerCommand) {
            command.index = static_cast<int16_t>(row);
            command.count = static_cast<uint8_t>(std::min(EngineCommand::kValuesPerCommand, to - row));
            std::copy_n(second.begin() + row, command.count, command.values);
            ASSERT_TRUE(rig.engine->commands().push(command));
        }
    };

    rig.control->setPartProgram(0, first.data());
    send(0, PartRow::PartVolume + 1);  // the second program's first rows come with the first load
    rig.render(kBlock);
    ASSERT_FALSE(rig.engine->programLoadPending(0)) << "the first load has taken over";
    EXPECT_EQ(rowsApartFrom(first), std::vector<int>{});

    // A program change on the audio thread while another thread holds the engine: the load waits
    // for the next block, and takes its place between the second program's commands.
    ASSERT_TRUE(rig.engine->tryAcquire());
    rig.control->setPartProgramNow(0, own.data());
    rig.engine->release();
    rig.render(kBlock);
    ASSERT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(rowsApartFrom(own), std::vector<int>{});

    send(PartRow::PartVolume + 1, kPartParameterCount);
    EngineCommand load;
    load.kind = EngineCommand::LoadProgram;
    ASSERT_TRUE(rig.engine->commands().push(load));
    for (int i = 0; i < 4; ++i) rig.render(kBlock);
    ASSERT_FALSE(rig.engine->programLoadPending(0));
    EXPECT_EQ(rowsApartFrom(second), std::vector<int>{});
}

// A load writes only the values whose bytes differ from those the part's array held: a load back
// to the program before the last finds the array that program left. Whatever was stored in it
// apart from its bytes since, or set with them, the part ends with exactly the program's values.
TEST(ProgramLoad, ALoadBackToAnEarlierProgramEndsWithExactlyItsValues) {
    constexpr int kRow = PartRow::F1Cutoff;
    constexpr int kLastRow = kPartParameterCount - 1;  // in the short run at the end
    struct Case {
        const char* what;
        EngineCommand::Kind kind;  // what reaches the first program's array while it plays
        int row;
    };
    const Case cases[] = {
        {"nothing", EngineCommand::StoreValue, -1},
        {"a value stored apart from its byte", EngineCommand::StoreValue, kRow},
        {"a value set with its byte", EngineCommand::SetParameter, kRow},
        {"a value stored apart in the last rows", EngineCommand::StoreValue, kLastRow},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        playTwoParts(rig);
        std::vector<float> first = currentValues(rig, 0), second = first;
        first[kRow] = 30 / 128.0f;
        first[kLastRow] = 3 / 128.0f;
        second[kRow] = 90 / 128.0f;
        second[PartRow::PartVolume] = 70 / 128.0f;
        const auto load = [&](const std::vector<float>& values) {
            rig.control->setPartProgram(0, values.data());
            for (int i = 0; i < 4; ++i) rig.render(kBlock);
            ASSERT_FALSE(rig.engine->programLoadPending(0));
        };
        load(first);
        if (c.row >= 0) {
            EngineCommand change;
            change.kind = c.kind;
            change.index = static_cast<int16_t>(c.row);
            change.value = 0.3f;  // 38.4 / 128: between two bytes
            ASSERT_TRUE(rig.engine->commands().push(change));
            rig.render(kBlock);
        }
        load(second);
        load(first);
        for (int i = 0; i < kPartParameterCount; ++i) {
            ASSERT_EQ(rig.engine->partBytes(0)[i], SynthEngine::quantisedByte(first[std::size_t(i)])) << c.what << ", row " << i;
            ASSERT_EQ(rig.engine->partValues(0)[i], rig.engine->partBytes(0)[i] / 128.0f) << c.what << ", row " << i;
        }
    }
}

// Parameter changes from MIDI controllers around a load: before its sample, or at it but made
// before the load, they meet the old program (and go with it); made after, they belong to the
// new one.
TEST(ProgramLoad, ControllerChangesAroundALoadMeetTheProgramOfTheirSample) {
    EngineRig rig;
    playTwoParts(rig);
    const std::vector<float> old = currentValues(rig, 0);
    const auto setAt = [&](int row, int byteValue, uint32_t offset) {
        rig.control->setParameterNow(0, row, byteValue / 128.0f, offset);
    };
    setAt(PartRow::PartVolume, 50, kLoadAt - 10);
    setAt(PartRow::F1Level, 51, kLoadAt);
    loadDarkerProgram(rig, kLoadAt);
    setAt(PartRow::F1Resonance, 77, kLoadAt);
    setAt(PartRow::F1Drive, 78, kLoadAt + 5);
    rig.render(kBlock);
    ASSERT_FALSE(rig.engine->programLoadPending(0));
    const uint8_t* now = rig.engine->partBytes(0);
    EXPECT_EQ(now[PartRow::F1Cutoff], 20);
    EXPECT_EQ(now[PartRow::PartVolume], SynthEngine::quantisedByte(old[PartRow::PartVolume]));
    EXPECT_EQ(now[PartRow::F1Level], SynthEngine::quantisedByte(old[PartRow::F1Level]));
    EXPECT_EQ(now[PartRow::F1Resonance], 77);
    EXPECT_EQ(now[PartRow::F1Drive], 78);
}

TEST(ProgramLoad, TheSameNumberOfVoicesAgainLeavesEveryVoiceSounding) {
    EngineRig rig;
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 15 / 256.0f);
    playTwoParts(rig);
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 15 / 256.0f);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 2);
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 31 / 256.0f);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 0) << "a new count still frees the pool";
}

}  // namespace

// A chord that comes before the first clock tick after a program load or a reset (a host's
// resume) is arpeggiated: the first step sounds with the first key, the others wait for theirs.
TEST(ProgramLoad, TheArpeggiatorTakesNotesBeforeItsFirstTick) {
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "after a program load" : "after a reset");
        EngineRig rig;
        if (load) {
            std::vector<float> values = currentValues(rig, 0);
            values[PartRow::PartActive] = 1 / 128.0f;
            values[PartRow::ArpActive] = 1 / 128.0f;
            rig.control->setPartProgram(0, values.data());
        } else {
            rig.activate(0);
            rig.set(0, PartRow::ArpActive, 1);
            rig.control->resetPart(0);
        }
        for (const int32_t offset : {100, 200, 300}) rig.noteOn(0, 57 + offset / 50, 100, offset);
        rig.render(400);
        EXPECT_EQ(rig.engine->arpeggiator(0).heldCount(), 3);
        EXPECT_EQ(rig.activeVoices(0), 1);
    }
}
