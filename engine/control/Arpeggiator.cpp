/*
 * Turns held keys into a clocked sequence of notes. Messages enter through processMidi, which
 * passes on what the arpeggio does not use and keeps the held keys in arrival order, with two
 * index lists sorted by pitch and velocity. Each clock message ends the notes that are due, then
 * lets the step engine pick a held note when a step falls on this tick; playNote queues it and
 * lists it as playing until its end tick. Output leaves through one queue. Settings are read live
 * through the pointers given to bind, and times are values of the wrapping counter tick_.
 */
#include "engine/control/Arpeggiator.h"

#include <algorithm>
#include <array>

#include "parameters/TempoSync.h"

namespace {

constexpr int kStepCount = 16;
constexpr int kPatternBytes = 32;

// The factory patterns, x a note step, - a pause.
constexpr const char* kFactorySteps[16] = {
    "xxxxxxxxxxxxxxxx", "x-xxx-xxx-xxx-xx", "x-x-x--xx-x-x--x", "x-x-x-xxx-x-x-xx",
    "x-xxx-x-x-xxx-x-", "x-x-xx-xx-x-xx-x", "xx-x-xx-xx-x-xx-", "x-x-x-x-xx-x-x-x",
    "x-x-x-xx-x-xx-x-", "xxx-xxx-xxx-xxx-", "xx-xx-xx-xx-xxx-", "xx-xx-xx-xx-x-x-",
    "xx-xx-x-xx-xx-x-", "x-x-x-x-xx-x-xxx", "x--x--x--x--x--x", "x-x-x-x-x--xx-x-",
};

// Byte s: type (bits 4-6), glide (bit 3), accent (bits 0-2); byte 16 + s: length code
// (bits 4-6), position (bits 0-2). Every note step is normal with accent 4, every pause a pause
// with accent 4; odd steps sit late on position 7, even ones on the grid.
using PatternBytes = std::array<uint8_t, kPatternBytes>;
constexpr std::array<PatternBytes, 16> buildFactoryPatterns() {
    std::array<PatternBytes, 16> patterns{};
    for (int p = 0; p < 16; ++p) {
        for (int s = 0; s < kStepCount; ++s) {
            patterns[p][s] = kFactorySteps[p][s] == 'x' ? 0x04 : 0x14;
            // Length code 4 and position 4 are the neutral values: runStepEngine adds 4 x code -
            // 16 to the length and scales the shift by position - 4.
            patterns[p][kStepCount + s] = s % 2 == 0 ? 0x44 : 0x47;
        }
    }
    return patterns;
}
constexpr std::array<PatternBytes, 16> kFactoryPatterns = buildFactoryPatterns();

constexpr int kStepPause = 1;
constexpr int kStepPrevious = 2;
constexpr int kStepFirst = 3;
constexpr int kStepLast = 4;
constexpr int kStepFirstAndLast = 5;
constexpr int kStepChord = 6;
constexpr int kStepRandom = 7;

// Far enough below zero that one move either way is still out of range, which sends the first step
// into the wrap branches of runStepEngine: to the lowest note going forward, the highest going
// backward.
constexpr int kRestartIndex = -10;
constexpr int kSustainDown = 64;

// Signed distance a - b of two tick counts, correct across the wrap of the counter.
int32_t tickDistance(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

}  // namespace

const int32_t* Arpeggiator::clockTicks() {
    static const std::array<int32_t, 128> table = [] {
        std::array<int32_t, 128> ticks{};
        for (int i = 0; i < 128; ++i) ticks[i] = 2 * syncToTicks(i, kSyncTicksPerBar);
        return ticks;
    }();
    return table.data();
}

Arpeggiator::Arpeggiator() {
    const uint8_t reset[3] = {arp_message::Reset, 0, 0};
    processMidi(0, reset);
    // Builds the static table here, so that the first clock does not have to.
    clockTicks();
}

// Keeps the pointers, not copies, so the arrays must outlive their use here and later edits take
// effect at once. With null values clocks pass through and the mode stays as it is; null glide
// flags are skipped.
void Arpeggiator::bind(int32_t part, const uint8_t* values, const uint8_t* pattern, uint8_t* glideFlags) {
    channel_ = part & 15;
    arpValues_ = values;
    userPattern_ = pattern;
    glideFlags_ = glideFlags;
}

// --- the output queue ------------------------------------------------------------------

// A full queue drops the new entry; the engine drains after every message, so this only
// guards against a flood that no message can produce on its own.
void Arpeggiator::enqueue(uint8_t status, uint8_t data1, uint8_t data2, uint8_t offset) {
    // One slot stays unused, so equal indices can only mean an empty queue.
    if (static_cast<uint8_t>(queueWrite_ + 1) == queueRead_) return;
    uint8_t* entry = outputQueue_[queueWrite_++];
    entry[0] = status;
    entry[1] = data1;
    entry[2] = data2;
    entry[3] = offset;
}

// --- the lists -------------------------------------------------------------------------

void Arpeggiator::endPlaying(int index) {
    noteOff(playing_[index].key);
    // Closing the gap keeps the list oldest first, which playNote relies on when it drops entry 0.
    // A loop that calls this must look at the same index again.
    for (int j = index; j + 1 < playingCount_; ++j) playing_[j] = playing_[j + 1];
    --playingCount_;
}

// The entries stay listed; stopAll is what empties the list.
void Arpeggiator::releaseAllPlaying() {
    for (int j = 0; j < playingCount_; ++j) noteOff(playing_[j].key);
}

void Arpeggiator::stopAll() {
    releaseAllPlaying();
    playingCount_ = keysDown_ = heldCount_ = 0;
}

void Arpeggiator::restartNow() {
    // Makes the step due on the current tick; the pending flag makes the engine start its sequence
    // over there.
    nextStepTick_ = nextOffTick_ = tick_;
    restartPending_ = 1;
}

// The nearest end among the playing notes, measured forward from the current tick (an overdue
// one counts as nearest); the first entry wins ties.
void Arpeggiator::updateNextOff() {
    // With nothing playing, nextOffTick_ keeps its old value, so clock checks playingCount_ first.
    int32_t best = 0;
    for (int j = 0; j < playingCount_; ++j) {
        const int32_t distance = tickDistance(playing_[j].offTick, tick_);
        if (j == 0 || distance < best) {
            best = distance;
            nextOffTick_ = playing_[j].offTick;
        }
    }
}

void Arpeggiator::endDueNotes() {
    for (int j = 0; j < playingCount_;) {
        if (tickDistance(playing_[j].offTick, tick_) <= 0)
            endPlaying(j);
        else
            ++j;
    }
    updateNextOff();
}

void Arpeggiator::removeHeld(int index) {
    for (int j = index; j + 1 < heldCount_; ++j) held_[j] = held_[j + 1];
    const auto removeFrom = [&](uint8_t* order) {
        int out = 0;
        for (int j = 0; j < heldCount_; ++j) {
            if (order[j] == index) continue;
            // The orders hold indices into held_, so those above the gap move down with their
            // notes: removing index 1 turns 2, 0, 1 into 1, 0.
            order[out++] = static_cast<uint8_t>(order[j] > index ? order[j] - 1 : order[j]);
        }
    };
    removeFrom(byPitch_);
    removeFrom(byVelocity_);
    --heldCount_;
    // Keeps the sequence on the same note when an earlier one goes.
    if (index < noteIndex_) --noteIndex_;
}

// Needs a free place, which noteOn makes first. Each insertion goes behind equal values, so ties
// stay in order of arrival.
void Arpeggiator::addHeld(uint8_t key, uint8_t velocity) {
    const int index = heldCount_;
    held_[index] = {key, velocity, 0};
    const auto insertInto = [&](uint8_t* order, auto greater) {
        int at = 0;
        while (at < index && !greater(held_[order[at]])) ++at;
        for (int j = index; j > at; --j) order[j] = order[j - 1];
        order[at] = static_cast<uint8_t>(index);
    };
    insertInto(byPitch_, [key](const HeldNote& n) { return n.key > key; });
    insertInto(byVelocity_, [velocity](const HeldNote& n) { return n.velocity > velocity; });
    ++heldCount_;
}

// --- messages --------------------------------------------------------------------------

int Arpeggiator::processMidi(uint16_t offset, const uint8_t* msg) {
    const uint8_t status = msg[0];
    const auto passOn = [&] { enqueue(status, msg[1], msg[2], static_cast<uint8_t>(offset)); };
    // Only channel messages carry a channel in their low four bits; from 0xF0 up they are part of
    // the status itself.
    if (status < 0xF0 && (status & 15) != channel_) {
        passOn();
        return 0;
    }
    switch (status) {
    case arp_message::Stop:
        stopAll();
        mode_ = 0;
        return 0;
    case arp_message::Reset:
        // Unlike Stop, this forgets the notes without sending their note-offs.
        mode_ = keysDown_ = heldCount_ = playingCount_ = 0;
        tick_ = 0;
        return 0;
    case arp_message::Clock:
        if (arpValues_) return clock(offset, msg);
        passOn();
        return 0;
    default:
        break;
    }

    const uint8_t kind = status & 0xF0;
    // A key meets the arpeggio as the part's switch stands now, not as the last tick found it.
    if (kind == 0x90 && msg[2] > 0) followMode();
    if (mode_ != 0) {
        // A note-on with velocity 0 is a release in MIDI, so it goes on to the note-off branch.
        if (kind == 0x90 && msg[2] > 0) {
            noteOn(offset, msg);
            return 0;
        }
        if (kind == 0xB0) {
            switch (msg[1]) {
            case 64:
                sustain_ = msg[2];
                if (msg[2] < kSustainDown) {
                    // With no key counted as down, the next one replaces the chord. Mode 1 does
                    // not latch, so there the pedal's release ends the arpeggio.
                    keysDown_ = 0;
                    if (mode_ == 1) stopAll();
                }
                return 0;
            case 66:
                return 0;
            case 121: {  // the keys' pressure and the pedal at rest; the dispatch resets the rest
                for (int j = 0; j < heldCount_; ++j) held_[j].pressure = 0;
                const uint8_t pedalUp[3] = {status, 64, 0};
                // Goes through the controller 64 case above, so the pedal's release has its usual
                // effects before the message itself is passed on.
                if (sustain_ >= kSustainDown) processMidi(offset, pedalUp);
                break;
            }
            case 120:
            case 123:
                stopAll();
                // Mode 0 lasts until the next key or clock, when followMode reads the switch
                // again.
                mode_ = 0;
                break;
            default:
                break;
            }
        } else if ((kind == 0x80 || kind == 0x90) && heldCount_ > 0) {
            if (noteOffIn(msg)) passOn();
            return 0;
        } else if (kind == 0xA0 && keyPressureIn(offset, msg)) {
            return 0;
        }
    }
    // Note-offs that arrive with nothing held also end up here, so keys struck before the arpeggio
    // was on still get their release.
    passOn();
    return 0;
}

void Arpeggiator::followMode() {
    if (!arpValues_) return;
    // 0 is off, otherwise the setting plus one. Going to 0 or 1 drops all notes, while 2 and 3
    // keep the held chord running.
    const int wanted = value(ArpValue::Active) ? value(ArpValue::Mode) + 1 : 0;
    if (wanted == mode_) return;
    if (wanted == 0 || wanted == 1) stopAll();
    if (wanted <= 3) {
        mode_ = wanted;
        // Flags of exactly 3 mark a completed cycle, where mode 2 falls silent; leaving it for
        // mode 3 has to set the chord going again.
        if (cycleFlags_ == 3 && wanted != 2) restartNow();
        cycleFlags_ = 0;
    }
}

void Arpeggiator::relock(int64_t clockBytes) {
    if (!arpValues_ || mode_ == 0 || heldCount_ == 0 || restartPending_ != 0) return;
    // The steps lie a whole number of step lengths apart: where the next falls in the song
    // decides how far it now lies from the coming tick. The notes that sound keep their lengths.
    const int64_t step = std::max(clockTicks()[value(ArpValue::Clock) & 127], 1);
    // The remainder takes the sign of the dividend, so a negative one is lifted into 0..step - 1.
    // With steps of 48, the next one 30 ticks away and clockBytes 100, -70 leaves -22 and the step
    // is due in 26.
    const int64_t due = (int64_t(tickDistance(nextStepTick_, tick_)) - clockBytes) % step;
    nextStepTick_ = tick_ + static_cast<uint32_t>(due < 0 ? due + step : due);
}

int Arpeggiator::clock(uint16_t offset, const uint8_t* msg) {
    followMode();
    if (mode_ == 0) {
        enqueue(msg[0], msg[1], msg[2], static_cast<uint8_t>(offset));
        return 0;
    }
    // Due notes end before the step runs, so a key repeated on this tick gets its note-off ahead
    // of its new note-on. tick_ moves only after both, so they measure from the same time.
    if (playingCount_ > 0 && tickDistance(nextOffTick_, tick_) <= 0) endDueNotes();
    runStepEngine();
    ++tick_;
    // 1 while there is something to play: keys are held and no one shot has finished.
    return heldCount_ > 0 && !(mode_ == 2 && cycleFlags_ == 3) ? 1 : 0;
}

void Arpeggiator::noteOn(uint16_t offset, const uint8_t* msg) {
    bool starts = false;
    if (heldCount_ == 0) {
        restartNow();
        cycleFlags_ = 0;
        starts = true;
    } else {
        if (mode_ == 2 && cycleFlags_ == 3) {
            restartNow();
            cycleFlags_ = 0;
        }
        if (keysDown_ == 0) heldCount_ = 0;  // a new chord replaces the latched one
    }
    const uint8_t velocity = msg[2] & 127;
    if (heldCount_ == 0) firstVelocity_ = velocity;
    keysDown_ = std::min(keysDown_ + 1, kListSize);
    // Bit 8 records that a key came during this cycle; bits 1 and 2 mark the ends of the pattern
    // and of the note sequence. Mode 2 plays another cycle when bit 8 is set.
    cycleFlags_ |= 8;
    eventOffset_ = offset;
    lastVelocity_ = velocity;
    // A full list gives up its oldest note.
    if (heldCount_ >= kListSize) removeHeld(0);
    addHeld(msg[1] & 127, velocity);
    if (starts) {
        // The first step sounds with the note.
        enqueue(arp_message::Start, static_cast<uint8_t>(channel_), 0xFF, static_cast<uint8_t>(eventOffset_));
        const uint8_t tickByte[3] = {arp_message::Clock, 0, 0};
        // The first clock finds the restart pending and runs step 0; the second moves tick_ on
        // once more, making two ticks, which is one unit of syncToTicks in the doubled clockTicks
        // table.
        processMidi(offset, tickByte);
        processMidi(offset, tickByte);
    }
}

// A note-off while notes are held; true when it is passed on.
bool Arpeggiator::noteOffIn(const uint8_t* msg) {
    // Outside mode 1, or with the pedal down, this count is all that changes: the notes stay
    // latched, and at 0 the next key starts a new chord.
    keysDown_ = std::max(keysDown_ - 1, 0);
    bool passOn = false;
    if (mode_ == 1 && sustain_ < kSustainDown) {
        const uint8_t key = msg[1] & 127;
        bool matched = false;
        // Runs backward because removeHeld shifts the later entries down, and goes on after a
        // match so that a key held twice leaves entirely.
        for (int j = heldCount_ - 1; j >= 0; --j) {
            if (held_[j].key == key) {
                removeHeld(j);
                matched = true;
            }
        }
        passOn = !matched;
    }
    if (mode_ == 1 && heldCount_ == 0) stopAll();
    return passOn;
}

// Polyphonic pressure on a held key goes to every note played from it (whatever octave or
// fold moved it to) and is kept for the notes it plays later; true when the key is held. The
// pressure of a key that is not held passes on as it came.
bool Arpeggiator::keyPressureIn(uint16_t offset, const uint8_t* msg) {
    const uint8_t key = msg[1] & 127;
    const uint8_t pressure = msg[2] & 127;
    bool held = false;
    for (int j = 0; j < heldCount_; ++j) {
        if (held_[j].key != key) continue;
        held_[j].pressure = pressure;
        held = true;
    }
    if (!held) return false;
    const uint8_t status = static_cast<uint8_t>(0xA0 | channel_);
    for (int j = 0; j < playingCount_; ++j)
        if (playing_[j].heldKey == key) enqueue(status, playing_[j].key, pressure, static_cast<uint8_t>(offset));
    return true;
}

// --- the pattern -----------------------------------------------------------------------

Arpeggiator::Step Arpeggiator::readStep(int index) const {
    const int pattern = value(ArpValue::Pattern);
    Step step{};
    if (pattern == 1) {
        step.type = userPattern_[ArpUserPattern::Steps + index] & 7;
        step.glide = userPattern_[ArpUserPattern::Glides + index] != 0 ? 1 : 0;
        // Accent and position are stored with 60 added, so 64 reads as 4; the masks keep any byte
        // within 0..7.
        step.accent = (userPattern_[ArpUserPattern::Accents + index] - 60) & 7;
        step.position = (userPattern_[ArpUserPattern::PositionLength + 2 * index] - 60) & 7;
        step.lengthCode = userPattern_[ArpUserPattern::PositionLength + 2 * index + 1] & 7;
        return step;
    }
    // Setting 1 is the user pattern, so the factory ones sit around it: 0 reads entry 0, 2 reads
    // entry 1, and 16 or more reads entry 15.
    const PatternBytes& bytes = kFactoryPatterns[pattern == 0 ? 0 : std::min(pattern - 1, 15)];
    const uint8_t stepByte = bytes[index];
    const uint8_t placeByte = bytes[kStepCount + index];
    step.type = (stepByte >> 4) & 7;
    step.glide = (stepByte >> 3) & 1;
    step.accent = stepByte & 7;
    step.lengthCode = (placeByte >> 4) & 7;
    step.position = placeByte & 7;
    return step;
}

int Arpeggiator::patternValue(int position) const {
    // Reads as 0 before values are bound and outside the layout of the user pattern.
    if (!arpValues_ || position < 0 || position >= ArpUserPattern::Count) return 0;
    const int pattern = value(ArpValue::Pattern);
    if (pattern == 1) return userPattern_[position];
    const PatternBytes& bytes = kFactoryPatterns[pattern == 0 ? 0 : std::min(pattern - 1, 15)];
    if (position < ArpUserPattern::Glides) return (bytes[position] >> 4) & 3;
    if (position < ArpUserPattern::PositionLength) return (bytes[position - ArpUserPattern::Glides] >> 3) & 1;
    if (position >= ArpUserPattern::Accents) return bytes[position - ArpUserPattern::Accents] & 3;
    const int pair = position - ArpUserPattern::PositionLength;
    const uint8_t byte = bytes[1 + pair / 2];
    return pair % 2 == 0 ? byte & 3 : (byte >> 4) & 3;
}

void Arpeggiator::runStepEngine() {
    if (!restartPending_) {
        // The test is for equality, so nextStepTick_ must never fall behind tick_; the minimum
        // duration of 1 below sees to that.
        if (tick_ != nextStepTick_ || (mode_ == 2 && cycleFlags_ == 3)) return;
    }
    if (heldCount_ == 0) return;

    // Only the newest MaximumNotes + 1 keys take part: with 6 held and a setting of 3, lo is 2 and
    // indices 2 to 5 play.
    const int lo = std::max(heldCount_ - value(ArpValue::MaximumNotes) - 1, 0);
    if (restartPending_) {
        noteIndex_ = kRestartIndex;
        octave_ = kRestartIndex;
        stepPosition_ = -1;
        bouncePhase_ = 0;
        timingCarry_ = 0;
    }
    const int lastStep = std::min(value(ArpValue::PatternLength), kStepCount - 1);
    if (++stepPosition_ > lastStep) {
        cycleFlags_ |= 1;
        stepPosition_ = 0;
        if (value(ArpValue::PatternReset)) {
            // octave_ stays, so the out-of-range index makes the next note move on an octave, or
            // wrap, as at the end of a run.
            noteIndex_ = kRestartIndex;
            bouncePhase_ = 0;
        }
    }
    const Step step = readStep(stepPosition_);
    const int nextPosition = readStep(stepPosition_ + 1 > lastStep ? 0 : stepPosition_ + 1).position;

    // Timing: a step lasts E ticks; the next step's position shifts it, the carry keeps the
    // following steps on the grid.
    const int32_t stepTicks = clockTicks()[value(ArpValue::Clock) & 127];
    const int32_t d = value(ArpValue::TimingFactor) + 1;
    const int32_t k = d - (d >> 3) - (d >> 2) - 1;
    // Position 4 gives 512 >> 4 = 32, and 32 x ticks >> 5 is the plain step. With TimingFactor 127
    // k is 79, so a next position of 7 stretches 48 ticks to 69; the carry of -21 then cuts the
    // following on-grid step to 27, and the pair still lasts 96.
    const int32_t shifted = (((k * (nextPosition - 4) + 512) >> 4) * stepTicks) >> 5;
    const int32_t duration = std::max(timingCarry_ + shifted, 1);
    timingCarry_ = stepTicks - shifted;
    nextStepTick_ = tick_ + static_cast<uint32_t>(duration);

    // The time has moved on but the note choice has not, so a pause uses up no note and the first
    // sounding step after a restart still starts the sequence.
    if (step.type == kStepPause) {
        restartPending_ = 0;
        return;
    }
    // Code 0 lasts until the next step. Otherwise code 4 keeps the set length and 7 adds 12 ticks,
    // with a floor of 2.
    const int length = step.lengthCode != 0
                           ? std::max(clockTicks()[value(ArpValue::Length) & 127] - 16 + 4 * step.lengthCode, 2)
                           : duration;

    const int direction = value(ArpValue::Direction);
    const bool alternating = direction == 2 || direction == 3;
    bool forward = direction != 1;
    bool bounce = false;
    if (alternating) {
        bool firstWay = true;
        // Phase 0 is the first step, which may not bounce; 1 is the way out, 2 the way back, and 3
        // turns into 1 again. Each turn at an end advances the phase. Direction 2 goes out upward,
        // 3 downward.
        switch (bouncePhase_) {
        case 1:
            bounce = true;
            break;
        case 2:
            firstWay = false;
            bounce = true;
            break;
        case 3:
            bouncePhase_ = 1;
            bounce = true;
            break;
        default:
            bouncePhase_ = 1;
            break;
        }
        forward = direction == 2 ? firstWay : !firstWay;
    }
    if (step.type == kStepPrevious) forward = !forward;
    // When alternating, only the end of the way back counts, so a cycle is out and back.
    const bool countsCycle = !(alternating && (bouncePhase_ == 1 || bouncePhase_ == 3));
    const int range = value(ArpValue::OctaveRange);
    if (forward) {
        if (++noteIndex_ < lo || noteIndex_ > heldCount_ - 1) {
            const int8_t previous = octave_;
            octave_ = static_cast<int8_t>(octave_ + 1);
            // The unsigned compare also rejects negative octaves: after a restart -9 reads as 247
            // and the sequence begins at octave 0.
            if (static_cast<uint8_t>(octave_) <= static_cast<uint8_t>(range)) {
                noteIndex_ = lo;
            } else {
                if (countsCycle) cycleFlags_ |= 2;
                if (bounce) {
                    octave_ = previous;
                    // Steps back past the end note so that it is not played twice: three keys run
                    // 0 1 2 1 0 1. If that leaves the list, the turn goes on in the octave below.
                    noteIndex_ -= 2;
                    if (noteIndex_ < lo) {
                        octave_ = static_cast<int8_t>(std::max(octave_ - 1, 0));
                        noteIndex_ = lo;
                    }
                    ++bouncePhase_;
                } else {
                    octave_ = 0;
                    noteIndex_ = lo;
                }
            }
        }
    } else {
        if (--noteIndex_ < lo || noteIndex_ > heldCount_ - 1) {
            const int8_t previous = octave_;
            octave_ = static_cast<int8_t>(octave_ - 1);
            if (octave_ >= 0) {
                noteIndex_ = heldCount_ - 1;
            } else {
                if (countsCycle) cycleFlags_ |= 2;
                if (bounce) {
                    octave_ = previous;
                    // The mirror of the upper turn: -1 becomes 1, or the top note one octave up
                    // when there is no such index.
                    noteIndex_ += 2;
                    if (noteIndex_ >= heldCount_) {
                        octave_ = static_cast<int8_t>(std::min(octave_ + 1, range));
                        noteIndex_ = heldCount_ - 1;
                    }
                    ++bouncePhase_;
                } else {
                    octave_ = static_cast<int8_t>(range);
                    noteIndex_ = heldCount_ - 1;
                }
            }
        }
    }

    if (restartPending_) {
        // The wrap that starts a sequence has just set bit 2, which must not count as a finished
        // cycle.
        cycleFlags_ = 0;
        restartPending_ = 0;
    }
    if (mode_ == 2) {
        if ((cycleFlags_ & 3) == 3) {
            // The flags stay at 3, which keeps the engine silent until a key or a mode change
            // clears them. With bit 8 also set they are cleared and another cycle begins.
            if (cycleFlags_ == 3) {  // a whole cycle without a key: the one shot is done
                releaseAllPlaying();
                return;
            }
            cycleFlags_ = 0;
        }
    } else {
        cycleFlags_ &= ~8;
    }
    // Pauses have returned by now, so with Length 127 the notes sound on through them until the
    // next sounding step.
    if (step.type == kStepChord || value(ArpValue::Length) == 127) releaseAllPlaying();
    if (glideFlags_) glideFlags_[channel_ & 3] = static_cast<uint8_t>(step.glide);

    switch (step.type) {
    case kStepFirst:
        playNote(lo, lo, length, step.accent);
        break;
    case kStepFirstAndLast:
        playNote(lo, lo, length, step.accent);
        playNote(heldCount_ - 1, lo, length, step.accent);
        break;
    case kStepLast:
        playNote(heldCount_ - 1, lo, length, step.accent);
        break;
    case kStepChord:
        for (int i = lo; i < heldCount_; ++i) playNote(i, lo, length, step.accent);
        break;
    case kStepRandom: {
        const uint32_t r1 = nextRandom();
        const uint32_t r2 = nextRandom();
        // Scales four random bits to 0..range: with range 2, a draw of 10 gives 30 >> 4 = 1 and 15
        // gives 2. The note is drawn the same way from lo up.
        octave_ = static_cast<int8_t>(((range + 1) * static_cast<int>(r1 & 15)) >> 4);
        playNote(lo + (((heldCount_ - lo) * static_cast<int>(r2 & 15)) >> 4), lo, length, step.accent);
        break;
    }
    default:  // normal and previous
        playNote(noteIndex_, lo, length, step.accent);
        // Leaves the index one below the only note, so a forward step next lands on it again in
        // the same octave instead of climbing.
        if (step.type == kStepPrevious && heldCount_ == 1) --noteIndex_;
        break;
    }
}

void Arpeggiator::playNote(int index, int lo, int length, int accent) {
    if (index < lo || index >= heldCount_) return;
    const int n = index - lo;
    int entry = index;
    const auto nthFrom = [&](const uint8_t* order, bool upward) {
        int seen = 0;
        for (int j = 0; j < heldCount_; ++j) {
            const int e = order[upward ? j : heldCount_ - 1 - j];
            // Keys too old to take part are skipped, so n counts only among the playable ones. For
            // keys 60, 67, 64 held in that order, n = 1 upward gives the entry of 64.
            if (e < lo) continue;
            if (seen++ == n) return e;
        }
        return index;
    };
    switch (value(ArpValue::SortOrder)) {
    case 1:
        entry = heldCount_ - n - 1;
        break;
    case 2:
        entry = nthFrom(byPitch_, true);
        break;
    case 3:
        entry = nthFrom(byPitch_, false);
        break;
    case 4:
        entry = nthFrom(byVelocity_, true);
        break;
    case 5:
        entry = nthFrom(byVelocity_, false);
        break;
    default:
        break;
    }

    int key = 12 * octave_ + held_[entry].key;
    if (key < 0) return;
    // The fold keeps the note name: 130 becomes 118.
    if (key >= 128) key = (key - 128) % 12 + 116;  // folded into the top octave

    int source = held_[entry].velocity;
    if (value(ArpValue::VelocityMode) == 1) source = firstVelocity_;
    if (value(ArpValue::VelocityMode) == 2) source = lastVelocity_;
    // Accent 4 leaves the velocity as it is, 4 x 100 >> 2 = 100. Products below 4 would come out
    // as velocity 0, a release, so nothing is played.
    const int v = accent * source;
    if (v < 4) return;
    const uint8_t velocity = static_cast<uint8_t>(v >= 512 ? 127 : v >> 2);

    // Ends the older note on this key first, so its later note-off cannot cut the new one short.
    if (!value(ArpValue::SameNoteOverlap)) {
        for (int j = 0; j < playingCount_; ++j) {
            if (playing_[j].key == key) {
                endPlaying(j);
                break;
            }
        }
    }
    enqueue(static_cast<uint8_t>(0x90 | channel_), static_cast<uint8_t>(key), velocity, static_cast<uint8_t>(eventOffset_));
    // A new voice starts without pressure: it takes its key's at once.
    const HeldNote& from = held_[entry];
    if (from.pressure != 0)
        enqueue(static_cast<uint8_t>(0xA0 | channel_), static_cast<uint8_t>(key), from.pressure, static_cast<uint8_t>(eventOffset_));
    if (playingCount_ == kListSize) endPlaying(0);
    // Keeps the key that was held beside the key that sounds, since keyPressureIn matches on the
    // held one.
    playing_[playingCount_++] = {static_cast<uint8_t>(key), from.key, tick_ + static_cast<uint32_t>(length)};
    updateNextOff();
}

// A xorshift generator: a state of 0 would stay 0, so the seed must not be 0.
uint32_t Arpeggiator::nextRandom() {
    randomState_ ^= randomState_ << 13;
    randomState_ ^= randomState_ >> 17;
    randomState_ ^= randomState_ << 5;
    return randomState_ >> 8;
}
