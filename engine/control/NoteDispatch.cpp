// Note dispatch and voice allocation: the arpeggiators' output applied to the shared voice pool.
#include <algorithm>
#include <cstring>

#include "engine/control/SynthEngine.h"
#include "parameters/ParameterTables.h"

namespace {

// Part parameters note dispatch reads.
constexpr int kGlideActiveRow = 57;
// Row 60 matters only while glide is on; startNote shows how its value limits which last voice a
// note may glide from.
constexpr int kGlideModeRow = 60;

// Modulation sources that controllers drive.
constexpr int kChannelPressureSource = 13;
// Held per voice, not per part: setController refuses source 14, so key pressure is written
// straight into the voices playing that key.
constexpr int kPolyPressureSource = 14;
constexpr int kPitchBendSource = 15;
constexpr int kLastControllerSource = 23;

// stackCount stops at 31: a further held key is written to slot 31 without being counted, so the
// index never reaches 32.
constexpr int kMonoStackSize = 32;
constexpr int kNoteCounterWrap = 32;
constexpr float kFreePriority = 0.0f;
// A lower priority is given up first. Only voices below 7 compete to be taken or faded, and
// enforceVoiceLimit counts those below 8 as sounding.
constexpr float kStealBelow = 7.0f;
constexpr float kFadingFrom = 8.0f;
constexpr float kGlideFromPriority = 3.0f;

// Controllers 0..19 that drive a modulation source ("Modwheel", "Breath Ctrl", "Foot Ctrl",
// "Control W" to "Control Z"); 0 drives none.
constexpr uint8_t kControllerSources[20] = {0, 16, 19, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 21, 22, 23};

}  // namespace

// Looks for the lowest priority below 7 in the pool. The comparison is strict, so a tie goes to
// the lower index: priorities 5, 3, 3, 8 choose voice 1. With none below 7 the answer is voice 0.
int SynthEngine::chooseVoice() const {
    float best = kStealBelow;
    int choice = 0;
    for (uint32_t i = 0, n = poolVoices(); i < n; ++i) {
        const float priority = voices_[i].priority();
        if (priority < best) {
            best = priority;
            choice = static_cast<int>(i);
            if (priority == kFreePriority) break;
        }
    }
    return choice;
}

Voice& SynthEngine::takeVoice() {
    const int choice = chooseVoice();
    // One past the highest index taken: choosing voice 5 makes this at least 6. It only grows
    // here; enforceVoiceLimit brings it down again.
    voicesInUse_ = std::max(voicesInUse_, static_cast<uint32_t>(choice) + 1u);
    Voice& voice = voices_[choice];
    // Taken from a sounding note (more notes at once than the fading voices take): its sound
    // falls from where it stood rather than stopping at once.
    if (voice.active != 0 && voice.part < kNumParts) {
        // Added rather than assigned, because several voices of one part may be taken before the
        // tail is used.
        stolenTail_[voice.part][0] += voice.lastOutput[0];
        stolenTail_[voice.part][1] += voice.lastOutput[1];
        stolenTails_ |= 1u << voice.part;
    }
    return voice;
}

void SynthEngine::dispatchMidiEvent(uint8_t* message) {
    const int part = message[0] & 0x0F;
    const uint8_t kind = message[0] & 0xF0;
    // The channel just past the last part addresses all parts. Each gets its own copy, because
    // handling an event can rewrite its bytes: 0x94 is played as 0x90 to 0x93.
    if (part == kNumParts) {
        for (int p = 0; p < kNumParts; ++p) {
            uint8_t copy[4] = {static_cast<uint8_t>(kind | p), message[1], message[2], message[3]};
            dispatchMidiEvent(copy);
        }
        return;
    }
    if (part > kNumParts || kind < 0x80 || kind == 0xF0) return;
    // Data bytes are seven bits; a host's stray high bit never indexes past a key table.
    message[1] &= 0x7F;
    message[2] &= 0x7F;

    switch (kind) {
    case 0x90:
        if (message[2] != 0) {
            startNote(part, message);
            break;
        }
        // A note-on with velocity zero is a note-off in MIDI; it carries no release velocity, so
        // the middle value 64 stands in.
        message[2] = 64;
        noteOff(part, message);
        break;
    case 0x80:
        noteOff(part, message);
        break;
    case 0xA0: {
        // Key and part in one number, so one comparison matches both: key 60 on part 2 is 15362.
        const int32_t keyChannel = message[1] * 256 + part;
        for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i) {
            Voice& voice = voices_[i];
            if (voice.active != 0 && voice.keyChannel == keyChannel)
                voice.sources[kPolyPressureSource] = message[2] / 128.0f;
        }
        break;
    }
    case 0xB0:
        controlChange(part, message);
        break;
    case 0xD0:
        setController(part, kChannelPressureSource, message[1] / 128.0f);
        break;
    case 0xE0:
        // The 14-bit bend maps to -1 up to just under 1: bytes 0 and 64 make 8192, which gives
        // exactly 0.
        setController(part, kPitchBendSource, (message[2] * 128 + message[1]) * (1.0f / 8192.0f) - 1.0f);
        break;
    default:  // program change: selected by the plug-in
        break;
    }
    // Checked once the whole event is handled, so all voices of a unison note have started before
    // any is faded.
    if (noteStarted_) enforceVoiceLimit();
}

void SynthEngine::startNote(int part, uint8_t* message) {
    if (byte(part, PartRow::PartActive) == 0) return;
    PartState& state = partStates_[part];
    const uint8_t key = message[1];
    const bool mono = byte(part, PartRow::Allocation) == 1;
    Voice* last = state.lastVoice;

    // The pool is shared, so the last voice may have ended or gone to another part since; only if
    // neither happened is the new key played legato on the voices already sounding.
    if (mono && last && last->active != 0 && last->part == part) {
        state.keyStack[state.stackCount] = key;
        if (state.stackCount + 1 < kMonoStackSize) ++state.stackCount;
        // Copied before the loop, so every unison voice is compared with the old key even after
        // the last voice itself has been retriggered.
        const int32_t keyChannel = last->keyChannel;
        for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i) {
            Voice& voice = voices_[i];
            if (voice.active != 0 && voice.keyChannel == keyChannel) voice.retrigger(message, voice.noteCounter, &partTerms(part));
        }
        return;
    }

    if (state.sustain != 0) state.deferredOffs[key] = 0;  // the re-struck key is no longer held back
    Voice& voice = takeVoice();
    noteStarted_ = true;
    const bool glideOn = byte(part, kGlideActiveRow) != 0 || shared_.arpGlide[part] != 0;
    float glideStart = key / 128.0f;
    // Mode 0 glides from the last voice even when it has ended; any other mode needs it still
    // active with priority 3 or more. The voice just taken may be that same one, so its pitch is
    // read before noteOn.
    if (last && glideOn &&
        (byte(part, kGlideModeRow) == 0 || (last->active != 0 && last->priority() >= kGlideFromPriority)))
        glideStart = last->pitch;
    const int counter = static_cast<int>(state.noteCounter);
    voice.noteOn(message, partBytes_[part], partValues_[part], glideStart, state.controllers, counter, &partTerms(part));
    state.lastVoice = &voice;
    // A mono note starts the stack of held keys with itself; a poly note leaves it empty.
    state.keyStack[0] = mono ? key : 0;
    state.stackCount = mono ? 1 : 0;

    // The byte is one less than the voices wanted: 3 asks for four, capped at the number that may
    // sound.
    const int unison = static_cast<int>(std::min<uint32_t>(voiceCount_ - kFadeVoices, byte(part, PartRow::UnisonoVoices) + 1u));
    if (unison > 1) {
        voice.setUnisonPosition(0, unison);
        for (int i = 1; i < unison; ++i) {
            Voice& extra = takeVoice();
            noteStarted_ = true;
            extra.noteOn(message, partBytes_[part], partValues_[part], glideStart, state.controllers, counter, &partTerms(part));
            extra.setUnisonPosition(i, unison);
        }
    }
    // Advances once a note, not once a voice: the voices of a unison share one count, and 31 is
    // followed by 0.
    state.noteCounter = (state.noteCounter + 1) % kNoteCounterWrap;
}

void SynthEngine::noteOff(int part, uint8_t* message) {
    PartState& state = partStates_[part];
    const uint8_t key = message[1];
    if (state.sustain != 0) {
        ++state.deferredOffs[key];
        // One bit a key in two words, so lifting the pedal finds the held-back keys without
        // scanning the counts: key 70 is bit 6 of word 1.
        state.deferredKeys[(key >> 6) & 1] |= uint64_t{1} << (key & 63);
        return;
    }
    if (byte(part, PartRow::Allocation) == 1) {
        // Searches from the newest key and closes the gap, keeping the order of playing: 60, 64,
        // 67 without 64 becomes 60, 67.
        for (int64_t i = state.stackCount - 1; i >= 0; --i) {
            if (state.keyStack[i] != key) continue;
            for (int64_t j = i; j + 1 < state.stackCount; ++j) state.keyStack[j] = state.keyStack[j + 1];
            --state.stackCount;
            break;
        }
        Voice* last = state.lastVoice;
        if (state.stackCount > 0 && last && last->part == part) {
            const uint8_t held = state.keyStack[state.stackCount - 1] & 0x7F;
            // The same key is still on the stack from another strike, so it goes on sounding.
            if (held == key) return;
            // Legato back to the newest key still held.
            const int32_t keyChannel = key * 256 + part;
            // With 60, 64, 67 held, releasing 67 takes its voices back to 64. Releasing 60 finds
            // no voice on that key and changes nothing.
            for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i) {
                Voice& voice = voices_[i];
                if (voice.active == 0 || voice.keyChannel != keyChannel) continue;
                const uint8_t back[4] = {static_cast<uint8_t>(0x90 | part), held, voice.velocity, 0};
                voice.retrigger(back, voice.noteCounter, &partTerms(part));
            }
            return;
        }
    }
    // Reached by poly parts, and by mono parts with no key left or whose last voice now plays for
    // another part.
    releaseKey(part, key, message);
}

void SynthEngine::releaseKey(int part, uint8_t key, const uint8_t* message) {
    const int32_t keyChannel = key * 256 + part;
    for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i) {
        Voice& voice = voices_[i];
        if (voice.active != 0 && voice.keyChannel == keyChannel) voice.noteOff(message);
    }
}

void SynthEngine::controlChange(int part, const uint8_t* message) {
    PartState& state = partStates_[part];
    const uint8_t controller = message[1];
    const uint8_t value = message[2];
    if (controller < std::size(kControllerSources)) {
        // Controller 1 at 64 sets source 16 to 0.5. Controllers below 20 without a source end here
        // too.
        if (kControllerSources[controller] != 0) setController(part, kControllerSources[controller], value / 128.0f);
        return;
    }
    switch (controller) {
    case 64:
        // Any value but 0 holds the pedal down. It is stored before the loop below, so the noteOff
        // calls there release their keys instead of deferring them again.
        state.sustain = value;
        if (value == 0) {
            // Lowest key first; keys without a count have nothing held back.
            for (int word = 0; word < 2; ++word) {
                uint64_t keys = state.deferredKeys[word];
                state.deferredKeys[word] = 0;
                for (; keys != 0; keys &= keys - 1) {
                    const int key = word * 64 + std::countr_zero(keys);
                    const int64_t count = state.deferredOffs[key];
                    state.deferredOffs[key] = 0;
                    // One noteOff for each one held back, since on a mono part each takes one
                    // entry off the key stack.
                    for (int64_t n = 0; n < count; ++n) {
                        uint8_t off[4] = {static_cast<uint8_t>(0x80 | part), static_cast<uint8_t>(key), 64, 0};
                        noteOff(part, off);
                    }
                }
            }
        }
        break;
    case 120:
        // Cuts the part's voices at once, where controller 123 lets them release.
        resetPart(part);
        break;
    case 121: {
        // Reset All Controllers, as hosts send it when the transport stops: what a player moves
        // goes back to rest. Volume, pan and the parameters controllers drive stay as they are.
        setController(part, kPitchBendSource, 0.0f);
        setController(part, kControllerSources[1], 0.0f);  // the wheel
        setController(part, kChannelPressureSource, 0.0f);
        for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i)
            if (voices_[i].part == part) voices_[i].sources[kPolyPressureSource] = 0.0f;
        const uint8_t pedalUp[4] = {static_cast<uint8_t>(0xB0 | part), 64, 0, 0};
        // Goes through the pedal's own handling, so the keys it held back are released as if the
        // player had lifted it.
        if (state.sustain != 0) controlChange(part, pedalUp);
        break;
    }
    case 123:
        for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i) {
            Voice& voice = voices_[i];
            if (voice.active != 0 && voice.part == part) voice.releaseAll(64);
        }
        break;
    default:
        break;
    }
}

void SynthEngine::setController(int part, int source, float value) {
    if (source != kChannelPressureSource && (source < kPitchBendSource || source > kLastControllerSource)) return;
    part &= 3;
    // Kept for the part as well as its voices, because startNote hands these values to each new
    // voice.
    partStates_[part].controllers[source] = value;
    for (uint32_t i = 0, n = poolVoices(); i < n; ++i) {
        if (voices_[i].part == part) voices_[i].sources[source] = value;
    }
}

void SynthEngine::enforceVoiceLimit() {
    const uint32_t n = dispatchVoices();
    // No more voices in use than may sound: none can be too many, only the top can move down.
    if (int64_t(n) <= int64_t(voiceCount_) - kFadeVoices) {
        uint32_t top = n;
        while (top > 0 && voices_[top - 1].active == 0) --top;
        voicesInUse_ = top;
        noteStarted_ = false;
        return;
    }
    int64_t sounding = 0;
    uint32_t inUse = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (voices_[i].active == 0) continue;
        inUse = i + 1;
        // Voices already fading do not count against the limit.
        if (voices_[i].priority() < kFadingFrom) ++sounding;
    }
    voicesInUse_ = inUse;  // the voices above have ended
    // With 34 sounding and 32 allowed, two are faded. Each pass scans afresh, so startFastFade
    // must change the chosen voice's priority or the next pass would pick it again.
    for (int64_t excess = sounding - (int64_t(voiceCount_) - kFadeVoices); excess > 0; --excess) {
        float best = kStealBelow;
        int choice = 0;
        for (uint32_t i = 0; i < inUse; ++i) {
            const Voice& voice = voices_[i];
            if (voice.active == 0) continue;
            const float priority = voice.priority();
            if (priority < kFadingFrom && priority < best) {
                best = priority;
                choice = static_cast<int>(i);
            }
        }
        voices_[choice].startFastFade();
    }
    noteStarted_ = false;
}
