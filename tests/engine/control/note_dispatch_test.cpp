// Note dispatch and voice allocation: which voices notes take, mono and legato, sustain,
// unison, controllers and the voice limit.
#include <gtest/gtest.h>

#include <set>

#include "EngineRig.h"
#include "engine/modulators/Envelope.h"

namespace {

constexpr int kAllocationRow = PartRow::Allocation;
constexpr int kUnisonRow = PartRow::UnisonoVoices;

// Every test drives one engine through the rig: it sends notes, controllers or settings, renders a
// short block so that they take effect, and only then reads voices or part state. A check placed
// before the render would still see the state from before the event.
class NoteDispatch : public ::testing::Test {
protected:
    // Part 0 is switched on and a block rendered first, so a test's opening note meets a part that
    // is already running.
    void SetUp() override {
        rig.activate(0);
        rig.render(16);
    }
    // Refers straight into the engine's voices, so a reference shows later changes after the next
    // render. Some tests subtract &voice(0) from a part's lastVoice to get an index, which needs
    // the voices to lie in one contiguous array.
    const Voice& voice(int i) const { return rig.engine->voice(i); }
    EngineRig rig;
};

TEST_F(NoteDispatch, NotesTakeTheFirstFreeVoicesAndFreedOnesAgain) {
    rig.noteOn(0, 60);
    rig.noteOn(0, 64);
    rig.render(64);
    EXPECT_EQ(voice(0).key, 60);
    EXPECT_EQ(voice(1).key, 64);
    // The key sits above the low eight bits, so key 60 on channel 0 gives 60 * 256 = 15360.
    EXPECT_EQ(voice(0).keyChannel, 60 * 256);
    rig.noteOff(0, 60);
    rig.noteOff(0, 64);
    // The release tail has no fixed length here, so the loop waits for silence but gives up after
    // 2000 blocks (512000 frames). A voice that never ends then fails the next check instead of
    // hanging the test.
    for (int i = 0; i < 2000 && rig.activeVoices() > 0; ++i) rig.render(256);
    ASSERT_EQ(rig.activeVoices(), 0) << "both notes ended";
    rig.noteOn(0, 67);
    rig.render(16);
    EXPECT_EQ(voice(0).key, 67);
    EXPECT_NE(voice(0).active, 0);
}

TEST_F(NoteDispatch, ChordsSoundTogetherAndNoteOffsReleaseTheirKeyOnly) {
    for (int key : {60, 64, 67}) rig.noteOn(0, key);
    rig.render(64);
    EXPECT_EQ(rig.activeVoices(0), 3);
    rig.noteOff(0, 64);
    rig.render(16);
    // The chord's notes took voices 0, 1 and 2 in order of arrival, so key 64 is voice 1.
    EXPECT_EQ(voice(1).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    EXPECT_NE(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    EXPECT_NE(voice(2).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
}

// Dispatch looks for a key's voices only up to the highest voice in use: a key held in a high
// voice still answers after the voices below it have ended and new notes took the low ones.
TEST_F(NoteDispatch, AKeyHeldAboveEndedVoicesStillAnswers) {
    // Twenty keys fill voices 0 to 19 in order, which puts key 59 in voice 19. The assert below
    // confirms this, since the rest of the test reads that voice by number.
    for (int key = 40; key < 60; ++key) rig.noteOn(0, key);
    rig.render(64);
    ASSERT_EQ(voice(19).key, 59);
    for (int key = 40; key < 59; ++key) rig.noteOff(0, key);
    for (int i = 0; i < 2000 && rig.activeVoices() > 1; ++i) rig.render(256);
    ASSERT_EQ(rig.activeVoices(), 1) << "only key 59 sounds";
    rig.noteOn(0, 70);  // takes voice 0 again
    rig.render(16);
    ASSERT_EQ(voice(0).key, 70);
    // Pressure is scaled by 128, so 64 arrives as 64 / 128 = 0.5.
    rig.midi(0, 0xA0, 59, 64);
    rig.render(16);
    EXPECT_FLOAT_EQ(voice(19).sources[14], 0.5f) << "poly pressure reaches the high voice";
    rig.noteOff(0, 59);
    rig.render(16);
    EXPECT_EQ(voice(19).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    EXPECT_NE(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
}

TEST_F(NoteDispatch, VelocityZeroReleasesWithHalfVelocity) {
    rig.noteOn(0, 60);
    rig.render(16);
    // A note-on with velocity 0 acts as a note-off. It carries no release velocity of its own, so
    // the voice gets 0.5, the same as 64 / 128.
    rig.noteOn(0, 60, 0);
    rig.render(16);
    EXPECT_FLOAT_EQ(voice(0).sources[12], 0.5f);
    EXPECT_EQ(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
}

TEST_F(NoteDispatch, OneVoiceLimitFadesThePreviousNote) {
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 0.0f);  // 1 voice, 7 in the pool
    rig.render(16);
    EXPECT_EQ(rig.engine->voiceCount(), 7u);
    rig.noteOn(0, 60);
    rig.render(16);
    rig.noteOn(0, 64);
    rig.render(16);
    // The old note is not cut off: it goes to a fast fade while the new one starts in the next
    // voice. That overlap is why the pool holds more voices than the limit.
    EXPECT_EQ(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::FastFade);
    EXPECT_EQ(voice(1).key, 64);
    EXPECT_NE(voice(1).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::FastFade);
    // Up to six fading voices overlap the one that sounds; never more than seven in use.
    for (int key = 65; key < 80; ++key) {
        rig.noteOn(0, key);
        rig.render(16);
        EXPECT_LE(rig.activeVoices(), 7);
    }
}

TEST_F(NoteDispatch, NumberOfVoicesSetsThePoolAndSilencesEverything) {
    rig.noteOn(0, 60);
    rig.render(16);
    ASSERT_EQ(rig.activeVoices(), 1);
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 1.0f);
    rig.render(16);
    // The pool is the voice limit plus six for fading notes: 256 + 6 = 262 here, 16 + 6 = 22 for
    // the default below and 1 + 6 = 7 for a single voice.
    EXPECT_EQ(rig.engine->voiceCount(), 262u);
    EXPECT_EQ(rig.activeVoices(), 0);
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 15.0f / 256.0f);  // the default 16 voices
    rig.render(16);
    EXPECT_EQ(rig.engine->voiceCount(), 22u);
}

TEST_F(NoteDispatch, UnisonStacksVoicesAcrossThePositions) {
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 3.0f / 256.0f);  // 4 voices
    rig.set(0, kUnisonRow, 5);                                       // 6 wanted, 4 allowed
    rig.render(16);
    rig.noteOn(0, 60);
    rig.render(16);
    ASSERT_EQ(rig.activeVoices(), 4);
    // The positions run evenly from -1 to 1 over the voices granted, not those wanted: voice i of
    // 4 stands at -1 + 2 * i / 3, so voice 1 is at -1 + 2 / 3 = -1 / 3.
    const float expected[4] = {-1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(voice(i).unisonPosition, expected[i], 1e-6) << i;
        EXPECT_EQ(voice(i).noteCounter, voice(0).noteCounter) << "one note, one counter";
    }
}

TEST_F(NoteDispatch, MonoLegatoMovesTheVoiceAndReturnsToTheHeldKey) {
    rig.set(0, kAllocationRow, 1);
    rig.render(16);
    rig.noteOn(0, 60);
    rig.render(16);
    rig.noteOn(0, 64);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 1) << "legato: no new voice";
    EXPECT_EQ(voice(0).key, 64);
    // Key 60 was never let go, so releasing 64 moves the same voice back to it. The envelope must
    // not enter its release until the last held key goes up, which the end of the test checks.
    rig.noteOff(0, 64);
    rig.render(16);
    EXPECT_EQ(voice(0).key, 60) << "back to the key still held";
    EXPECT_NE(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    rig.noteOff(0, 60);
    rig.render(16);
    EXPECT_EQ(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
}

TEST_F(NoteDispatch, UnisonChangeResetsOnlyAMonoPart) {
    rig.noteOn(0, 60);
    rig.render(16);
    rig.set(0, kUnisonRow, 2);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 1) << "poly: no reset";
    // This change silences the part by itself, so the note is played again below; otherwise the
    // mono case would have no voice to reset and would pass for nothing.
    rig.set(0, kAllocationRow, 1);  // "Allocation" always resets
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 0);
    rig.noteOn(0, 60);
    rig.render(16);
    rig.set(0, kUnisonRow, 1);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 0) << "mono: reset";
}

TEST_F(NoteDispatch, SustainDefersNoteOffsAndAReStruckKeyDropsThem) {
    rig.midi(0, 0xB0, 64, 127);
    rig.noteOn(0, 60);
    rig.noteOff(0, 60);
    rig.render(16);
    // deferredOffs counts, per key, the note-offs that arrived while the pedal was down.
    EXPECT_EQ(rig.engine->partState(0).deferredOffs[60], 1);
    EXPECT_NE(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    // The first strike still sounds in voice 0, so this one takes voice 1. Striking the key also
    // clears its count, and lifting the pedal then has nothing to play for a key that is held
    // again.
    rig.noteOn(0, 60);
    rig.render(16);
    EXPECT_EQ(rig.engine->partState(0).deferredOffs[60], 0);
    rig.midi(0, 0xB0, 64, 0);
    rig.render(16);
    EXPECT_NE(voice(1).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release) << "no note-off left for 60";

    rig.midi(0, 0xB0, 64, 127);
    rig.noteOn(0, 72);
    rig.noteOff(0, 72);
    rig.render(512);
    rig.midi(0, 0xB0, 64, 0);
    rig.render(16);
    // Earlier notes still occupy voices, so the index of the new one is taken from lastVoice
    // rather than assumed.
    const int last = rig.engine->partState(0).lastVoice - &voice(0);
    EXPECT_EQ(voice(last).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release) << "pedal up plays it";
}

// Keys at both ends of the two halves of the key range: the pedal releases each, and a part's
// reset forgets what it held back along with the rest of the part's state.
TEST_F(NoteDispatch, PedalAndResetCoverEveryKeyHeldBack) {
    constexpr uint8_t kKeys[] = {0, 63, 64, 127};
    // Each key is struck once but released twice, so the expected 2 shows that the note-offs are
    // counted and not merely flagged.
    const auto holdBack = [&] {
        rig.midi(0, 0xB0, 64, 127);
        for (uint8_t key : kKeys) rig.noteOn(0, key);
        rig.render(16);
        for (uint8_t key : kKeys) {
            rig.noteOff(0, key);
            rig.noteOff(0, key);
        }
        rig.render(16);
        for (uint8_t key : kKeys) EXPECT_EQ(rig.engine->partState(0).deferredOffs[key], 2) << int(key);
    };
    const auto releasing = [&] {
        int count = 0;
        // Eight voices are enough to look at, because no more than four notes are played between
        // one reset and the next.
        for (int i = 0; i < 8; ++i)
            count += voice(i).active != 0 && voice(i).envelopes[Voice::kAmpEnvelope].stage == EnvelopeStage::Release;
        return count;
    };

    holdBack();
    rig.midi(0, 0xB0, 64, 0);
    rig.render(16);
    // Eight note-offs were held back, two for each key, but only four voices sound, so four
    // releases are expected.
    EXPECT_EQ(releasing(), 4) << "pedal up plays every key's";
    for (uint8_t key : kKeys) EXPECT_EQ(rig.engine->partState(0).deferredOffs[key], 0) << int(key);

    rig.midi(0, 0xB0, 120, 0);  // all sound off resets the part
    rig.render(16);
    holdBack();
    rig.midi(0, 0xB0, 120, 0);
    rig.render(16);
    const PartState& state = rig.engine->partState(0);
    for (int key = 0; key < 128; ++key) EXPECT_EQ(state.deferredOffs[key], 0) << key;
    EXPECT_EQ(state.sustain, 0);
    EXPECT_EQ(state.lastVoice, nullptr);
    EXPECT_EQ(state.stackCount, 0);
    EXPECT_EQ(state.noteCounter, 0);
    // These keys are held down while the pedal goes down and up with no note-off in between. A
    // count left over from before the reset would release one of them here.
    for (uint8_t key : kKeys) rig.noteOn(0, key);
    rig.render(16);
    rig.midi(0, 0xB0, 64, 127);
    rig.midi(0, 0xB0, 64, 0);
    rig.render(16);
    EXPECT_EQ(releasing(), 0) << "nothing held back survives the reset";
}

TEST_F(NoteDispatch, ControllersReachThePartAndItsVoices) {
    rig.noteOn(0, 60);
    rig.midi(0, 0xB0, 18, 64);  // "Control Y"
    rig.midi(0, 0xB0, 5, 100);  // no source
    rig.render(16);
    EXPECT_FLOAT_EQ(rig.engine->partState(0).controllers[22], 0.5f);
    EXPECT_FLOAT_EQ(voice(0).sources[22], 0.5f);
    // Controller 5 belongs to no source, so its message must leave these slots at zero. Slot 22
    // was set on purpose, and slot 11 is not checked.
    for (int s = 0; s < Voice::kSourceCount; ++s)
        if (s != 22 && s != 11) {
            EXPECT_EQ(rig.engine->partState(0).controllers[s], 0.0f) << s;
        }

    // The two data bytes form a 14-bit value, msb * 128 + lsb, and the bend is that value / 8192 -
    // 1. So 64 * 128 = 8192 gives 0, and the top value 127 * 128 + 127 = 16383 ends just short of
    // 1.
    const struct {
        uint8_t lsb, msb;
        float bend;
    } bends[] = {{0, 64, 0.0f}, {0, 0, -1.0f}, {127, 127, 16383.0f / 8192.0f - 1.0f}};
    for (const auto& b : bends) {
        rig.midi(0, 0xE0, b.lsb, b.msb);
        rig.render(16);
        EXPECT_FLOAT_EQ(voice(0).sources[15], b.bend);
    }
    rig.midi(0, 0xD0, 32, 0);
    rig.midi(0, 0xA0, 60, 96);
    rig.render(16);
    EXPECT_FLOAT_EQ(voice(0).sources[13], 0.25f);
    EXPECT_FLOAT_EQ(voice(0).sources[14], 0.75f);
    // The last bend was sent before this note, so the new voice can only have it from the values
    // kept in the part.
    rig.noteOn(0, 64);
    rig.render(16);
    EXPECT_FLOAT_EQ(voice(1).sources[15], 16383.0f / 8192.0f - 1.0f) << "new voices start with the part's values";
}

TEST_F(NoteDispatch, ArpeggiatedVoicesFollowThePressureOfTheKeyTheyCameFrom) {
    rig.set(0, PartRow::ArpActive, 1);
    // A value of 1 adds one octave above the played keys, so 60 and 64 also sound as 72 and 76.
    rig.set(0, PartRow::ArpActive + ArpValue::OctaveRange, 1);
    rig.time = {120.0, 0.0, 0.0, true};
    for (int block = 0; block < 8; ++block) rig.render(256);  // the arpeggio starts at a clock tick
    rig.noteOn(0, 60);
    rig.noteOn(0, 64);
    rig.midi(0, 0xA0, 60, 96);
    std::set<int> heard;
    for (int block = 0; block < 800; ++block) {  // two bars: every note of both octaves
        rig.render(256);
        for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
            const Voice& v = voice(i);
            if (v.active == 0 || v.keyChannel < 0) continue;
            heard.insert(v.key);
            // Both octaves of the pressed key are multiples of 12 and expect 96 / 128 = 0.75. Keys
            // 64 and 76 leave a remainder of 4 and must stay at 0.
            const float expected = v.key % 12 == 0 ? 0.75f : 0.0f;  // 60 and 72 come from the pressed key
            ASSERT_EQ(v.sources[14], expected)  // polyphonic pressure
                << "key " << int(v.key) << ", block " << block;
        }
    }
    // Without this check the loop above would also pass if the arpeggio never played a note.
    EXPECT_EQ(heard, (std::set<int>{60, 64, 72, 76}));
}

TEST_F(NoteDispatch, AllNotesOffReleasesAndAllSoundOffSilences) {
    rig.noteOn(0, 60);
    rig.noteOn(0, 64);
    rig.render(16);
    // Controller 123 sends the voices into their normal release, so they may still sound
    // afterwards. Controller 120 below must leave none active after a single block of 16 frames.
    rig.midi(0, 0xB0, 123, 0);
    rig.render(16);
    EXPECT_EQ(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    EXPECT_EQ(voice(1).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    rig.midi(0, 0xB0, 120, 0);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(), 0);
}

TEST_F(NoteDispatch, ChannelFivePlaysEveryActivePart) {
    rig.activate(2);
    rig.render(16);
    // Channels count from 0 here, so 4 is channel five.
    rig.noteOn(4, 60);
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(0), 1);
    EXPECT_EQ(rig.activeVoices(1), 0) << "part 2 is off";
    EXPECT_EQ(rig.activeVoices(2), 1);
    rig.noteOff(4, 60);
    rig.render(16);
    EXPECT_EQ(voice(0).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
}

TEST_F(NoteDispatch, PartsAnswerOnlyTheirChannels) {
    for (int part = 1; part < 4; ++part) rig.activate(part);
    rig.render(16);
    // Each channel plays its own key, so a voice's key tells which channel it came from. Part 2,
    // for example, may sound only 42 from its own channel and 44 from channel five; channels 5 to
    // 15 must sound nowhere.
    for (int channel = 0; channel < 16; ++channel) rig.noteOn(channel, 40 + channel);
    rig.render(16);
    for (int part = 0; part < 4; ++part) {
        EXPECT_EQ(rig.activeVoices(part), 2) << "its own channel and channel 5";
    }
    for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
        const Voice& v = voice(i);
        if (v.active != 0) {
            EXPECT_TRUE(v.key == 40 + v.part || v.key == 44) << int(v.key) << " on part " << int(v.part);
        }
    }
}

TEST_F(NoteDispatch, AllPartsModeQueuesEveryChannelAsChannelFive) {
    rig.activate(1);
    rig.setPartLevel(PartLevelRow::AllParts, 1.0f);
    rig.render(16);
    // Status 0x92 is a note-on for channel index 2, whose part is off. Both active parts can only
    // sound if the channel is changed to index 4, which happens on queueing, before any render.
    // The engine is called directly so that the change shows in this array.
    uint8_t message[4] = {0x92, 60, 100, 0};
    rig.engine->queueMidiEvent(0, message);
    EXPECT_EQ(message[0], 0x94) << "the caller's record is rewritten";
    rig.render(16);
    EXPECT_EQ(rig.activeVoices(0), 1);
    EXPECT_EQ(rig.activeVoices(1), 1);
}

TEST_F(NoteDispatch, StrayDataBytesNeverReachPastTheKeyTables) {
    // Data bytes are cut to seven bits, so key 200 becomes 200 - 128 = 72.
    rig.midi(0, 0x90, 200, 255);
    rig.midi(0, 0xB0, 64, 127);
    rig.midi(0, 0x80, 255, 255);
    rig.midi(0, 0xB0, 200, 0);
    rig.midi(0, 0xE0, 255, 255);
    rig.midi(0, 0x12, 60, 100);  // a data byte as status
    rig.midi(0, 0xF3, 1, 2);
    rig.render(16);
    EXPECT_EQ(voice(0).key, 200 & 0x7F);
    // A bend built from the uncut bytes 255 and 255 would come out at about 3, far above 1.
    EXPECT_LE(voice(0).sources[15], 1.0f);
}

// Many events at one offset, with a clock tick there too: the arpeggiators' output is drained
// after the tick and after each event, so no output queue overflows and nothing is lost.
TEST_F(NoteDispatch, ManyEventsAtOneOffsetLoseNothing) {
    // With the default limit, 127 notes would fade one another, so the limit is raised to its
    // maximum first.
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 1.0f);
    rig.render(16);
    rig.time.playing = true;
    rig.time.samplePosition = 44100.0;
    rig.time.ppqPosition = 2.0;  // a tick at sample 0
    // Each note is followed by a wheel message with the same number. The last one is 126, so the
    // final 126 / 128 shows that the end of the queue was reached in order.
    for (int key = 0; key < 127; ++key) {
        rig.noteOn(0, key);
        rig.midi(0, 0xB0, 1, static_cast<uint8_t>(key));
    }
    rig.render(64);
    EXPECT_EQ(rig.activeVoices(0), 127);
    EXPECT_FLOAT_EQ(rig.engine->partState(0).controllers[16], 126 / 128.0f);
}

}  // namespace

// Reset All Controllers, as a host sends it when its transport stops: the bend, the wheel,
// channel and key pressure and the pedal of the channel's part go back to rest, in the part and
// in its sounding voices; the other controllers and parts keep theirs.
TEST_F(NoteDispatch, ResetAllControllersPutsWhatAPlayerMovesBackToRest) {
    rig.activate(1);
    // Both parts get the same treatment, but only channel 0 is reset later, so part 1 shows what
    // must stay untouched.
    for (int channel : {0, 1}) {
        rig.noteOn(channel, 60);
        rig.midi(0, static_cast<uint8_t>(0xE0 | channel), 127, 127);  // a full bend up
        rig.midi(0, static_cast<uint8_t>(0xB0 | channel), 1, 100);     // the wheel
        rig.midi(0, static_cast<uint8_t>(0xB0 | channel), 18, 64);     // "Control Y"
        rig.midi(0, static_cast<uint8_t>(0xD0 | channel), 90, 0);
        rig.midi(0, static_cast<uint8_t>(0xA0 | channel), 60, 96);
        rig.midi(0, static_cast<uint8_t>(0xB0 | channel), 64, 127);
        rig.noteOff(channel, 60);  // held by the pedal
    }
    rig.render(16);
    // The notes of both parts share one voice array, so each part's lastVoice tells which voice is
    // its own.
    const int held = rig.engine->partState(0).lastVoice - &voice(0);
    const int other = rig.engine->partState(1).lastVoice - &voice(0);
    ASSERT_NE(voice(held).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);

    rig.midi(0, 0xB0, 121, 0);
    rig.render(16);
    const PartState& state = rig.engine->partState(0);
    // Channel pressure, bend and wheel are kept twice, in the part for later notes and in each
    // sounding voice. Both copies must go to zero.
    for (int source : {13, 15, 16}) {
        EXPECT_EQ(state.controllers[source], 0.0f) << source;
        EXPECT_EQ(voice(held).sources[source], 0.0f) << source;
    }
    EXPECT_EQ(voice(held).sources[14], 0.0f) << "key pressure";
    EXPECT_EQ(state.sustain, 0);
    // Clearing the pedal must also play the note-off it held back, or the note would sound on with
    // no key down.
    EXPECT_EQ(voice(held).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release) << "the pedal's note-off";
    EXPECT_FLOAT_EQ(state.controllers[22], 0.5f) << "other controllers keep their values";
    EXPECT_FLOAT_EQ(voice(other).sources[15], 16383.0f / 8192.0f - 1.0f) << "another part keeps its bend";
    EXPECT_NE(voice(other).envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Release);
    rig.noteOn(0, 64);
    rig.render(16);
    EXPECT_EQ(rig.engine->partState(0).lastVoice->sources[15], 0.0f) << "a new note starts unbent";
}

// The arpeggiator's pedal goes up with the rest: the keys it held for the pedal are let go.
TEST_F(NoteDispatch, ResetAllControllersLiftsTheArpeggiatorsPedal) {
    rig.set(0, PartRow::ArpActive, 1);
    rig.time = {120.0, 0.0, 0.0, true};
    for (int block = 0; block < 8; ++block) rig.render(256);
    rig.midi(0, 0xB0, 64, 127);
    rig.noteOn(0, 60);
    rig.render(256);
    rig.noteOff(0, 60);
    // The key is already up during these blocks, so whatever sounds at the end is kept going by
    // the pedal alone.
    for (int block = 0; block < 40; ++block) rig.render(256);
    ASSERT_GT(rig.activeVoices(0), 0) << "the pedal holds the arpeggio";
    rig.midi(0, 0xB0, 121, 0);
    // Gives the last arpeggio note time to finish its release: 400 blocks are 102400 frames.
    for (int block = 0; block < 400; ++block) rig.render(256);
    EXPECT_EQ(rig.activeVoices(0), 0);
}
