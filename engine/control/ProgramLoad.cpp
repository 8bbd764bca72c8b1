// Program loads while the engine renders: the new program takes over the part at the load's own
// sample, so the part's MIDI from there on plays it, while the voices that sounded fade out with
// the values they started with; a program change never clicks and never touches the other parts.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "engine/control/SynthEngine.h"
#include "parameters/ParameterTables.h"

namespace {

// Voice blocks the fade of retired voices takes: as close to the fade's length as 16-sample
// blocks come, and at least one.
int32_t fadeBlocks(int32_t samples) { return std::max<int32_t>(1, (samples + 8) / 16); }

}  // namespace

// The thread holding the engine (the audio thread between blocks, or a command).
void SynthEngine::loadPartProgram(int part, const float* values, uint32_t offset) {
    if (part < 0 || part >= kNumParts || !values) return;
    // The plug-in's arrays may be written by another thread meanwhile: whole floats only. The
    // bytes are all the part keeps of them, so the load at the fade's end only copies.
    uint8_t* bytes = loadBytes(part, offset);
    for (int i = 0; i < kPartParameterCount; ++i)
        bytes[i] = quantisedByte(std::atomic_ref<float>(const_cast<float&>(values[i])).load(std::memory_order_relaxed));
    stageProgramLoad(part, offset);
}

// The thread holding the engine.
void SynthEngine::loadPartBytes(int part, const uint8_t* bytes, uint32_t offset) {
    if (part < 0 || part >= kNumParts || !bytes) return;
    std::memcpy(loadBytes(part, offset), bytes, kPartParameterCount);
    stageProgramLoad(part, offset);
}

void SynthEngine::stageProgramLoad(int part, uint32_t offset) {
    if (part < 0 || part >= kNumParts) return;
    // Changes already waiting for the load's own sample came first: they meet the old program.
    for (int32_t i = timedNext_; i < timedCount_; ++i) {
        TimedParameter& change = timedParameters_[i];
        if (change.part == part && change.offset == offset) change.beforeLoad = true;
    }
    ProgramSwitch& s = switches_[part];
    if (s.pending && offset > s.start) {  // its bytes are queued (loadBytes); a third replaces them
        QueuedLoad& queued = queuedLoads_[part];
        queued.start = queued.waiting ? std::min(queued.start, offset) : offset;
        queued.waiting = true;
        return;
    }
    if (s.pending) {  // a load for the same or an earlier sample replaces the values of one still waiting
        s.start = std::min(s.start, offset);
        return;
    }
    if (std::memcmp(stagedBytes_[part], partBytes_[part], kPartParameterCount) == 0) return;
    s.pending = true;
    s.heldCount = 0;
    s.start = offset;
}

// A value set while a load waits belongs to the program being loaded.
void SynthEngine::storeWhileLoading(int part, int index, float value) {
    if (index < 0 || index >= kPartParameterCount) return;
    stagedBytes_[part][index] = quantisedByte(value);
}

// Chunk start: the loads whose sample has come take over; answers how many samples may render
// before the next one.
uint32_t SynthEngine::advanceProgramLoads() {
    uint32_t until = UINT32_MAX;
    for (int part = 0; part < kNumParts; ++part) {
        const ProgramSwitch& s = switches_[part];
        // A queued load waits again once the one before it has taken over.
        while (s.pending && blockDone_ >= s.start) finishProgramLoad(part, true);
        if (s.pending) until = std::min(until, s.start - blockDone_);
    }
    for (const LeavingChain& l : leaving_)  // a crossing ends with a chunk
        if (l.remaining > 0) until = std::min(until, static_cast<uint32_t>(l.remaining));
    return until;
}

void SynthEngine::finishProgramLoad(int part, bool retire) {
    settleEqualiser(part);  // the leaving chain takes the bands of the program they were left for
    ProgramSwitch& s = switches_[part];
    s.pending = false;
    keepRetired_ = retire;
    if (retire) {
        endLeaving(part);  // a crossing still under way ends before its arrays go
        retireVoices(part);
        beginLeaving(part);
    }
    takePartProgram(part, stagedBytes_[part]);
    keepRetired_ = false;
    // The load's reset has ended the part's own voices, so none are left to refresh; the held
    // notes below start with the new values already, and would take them a second time.
    voicesDirty_ &= ~(1u << part);
    drainArpeggiators();  // a latched note starts with the program
    const auto offset = static_cast<uint16_t>(blockDone_);
    for (int32_t i = 0; i < s.heldCount; ++i) {
        const HeldEvent& event = s.held[i];
        if (event.allParts && (event.message[0] & 0xF0) == 0x90 && byte(part, PartRow::PartActive) == 0) continue;
        arpeggiators_[part].processMidi(offset, event.message);
        drainArpeggiators();
    }
    s.heldCount = 0;
    QueuedLoad& queued = queuedLoads_[part];
    if (queued.waiting) {
        // Its changes of the same sample that came first were marked as it came.
        queued.waiting = false;
        std::memcpy(stagedBytes_[part], queued.bytes, kPartParameterCount);
        if (std::memcmp(stagedBytes_[part], partBytes_[part], kPartParameterCount) != 0) {
            s.pending = true;
            s.start = queued.start;
        }
    }
}

// The part's sounding voices fade out from now on, reading the arrays and terms they hold, which
// become the retired ones (the leaving chain's effects read them too); the part takes the retired
// ones for the program it loads.
void SynthEngine::retireVoices(int part) {
    const auto retired = static_cast<uint8_t>(part | kRetiredPart);
    for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i) {
        Voice& voice = voices_[i];
        if (voice.active == 0 || voice.part != part) continue;
        voice.part = retired;
        voice.keyChannel = voice.key * 256 + retired;
        voice.startFadeOut(fadeBlocks(fadeLength_));
    }
    std::swap(partBytes_[part], retiredBytes_[part]);
    std::swap(partValues_[part], retiredValues_[part]);
    std::swap(partValuesExact_[part], retiredValuesExact_[part]);
    std::swap(partTerms_[part], retiredTerms_[part]);
    termsStale_[part] = true;
}

// Whether a part's pending load has reached its sample; before it, the part still plays its
// old program. Between blocks a load staged for a later sample of the coming block has not.
bool SynthEngine::loadBegun(int part) const {
    const ProgramSwitch& s = switches_[part];
    return s.pending && !beforeLoad_ && (rendering_ ? blockDone_ >= s.start : s.start == 0);
}

// MIDI for a part that waits for its program from the load's sample on is kept for the new
// program (the oldest are kept when more come than fit).
bool SynthEngine::holdsEvent(int part, uint32_t offset, const uint8_t* message, bool allParts) {
    ProgramSwitch& s = switches_[part];
    if (!s.pending || offset < s.start) return false;
    if (s.heldCount < kHeldEvents) {
        HeldEvent& event = s.held[s.heldCount++];
        std::memcpy(event.message, message, 4);
        event.allParts = allParts;
    }
    return true;
}
