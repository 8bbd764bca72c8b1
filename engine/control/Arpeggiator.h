// One part's MIDI processor: every timed message of the part and every clock tick passes
// through it. While the arpeggio is off, messages come out unchanged; while it is on, held keys
// are collected into a note list and played back as a pattern of up to 16 steps, clocked by the
// song tempo (48 clock bytes per quarter note).
//
// Everything runs on the audio thread: the engine delivers messages and drains the output queue
// between them, so the queue holds a few dozen entries at most.
#pragma once

#include <cstdint>

namespace arp_message {
inline constexpr uint8_t Clock = 0xF8;   // one arpeggiator tick
inline constexpr uint8_t Start = 0xFA;   // start marker before the first step (ignored downstream)
inline constexpr uint8_t Stop = 0xF7;    // all generated notes end, lists cleared, arpeggio off
inline constexpr uint8_t Reset = 0xFF;   // everything cleared, tick count 0
}  // namespace arp_message

// Part parameters relative to "Arp Active".
namespace ArpValue {
inline constexpr int Active = 0;
inline constexpr int Mode = 1;           // 0 normal, 1 one shot, 2 hold
inline constexpr int Pattern = 2;        // 0 factory 0, 1 user, n factory n - 1
inline constexpr int MaximumNotes = 3;
inline constexpr int Clock = 4;          // tempo-sync value
inline constexpr int Length = 5;         // tempo-sync value; 127 ends notes at each step
inline constexpr int OctaveRange = 6;
inline constexpr int Direction = 7;      // 0 up, 1 down, 2 up-down, 3 down-up
inline constexpr int SortOrder = 8;
inline constexpr int VelocityMode = 9;   // 0 own, 1 first, 2 last
inline constexpr int TimingFactor = 10;
inline constexpr int SameNoteOverlap = 11;
inline constexpr int PatternReset = 12;
inline constexpr int PatternLength = 13; // last step index
inline constexpr int Count = 14;
}  // namespace ArpValue

// The user pattern's 80 part values from "Arp Step 1".
namespace ArpUserPattern {
inline constexpr int Steps = 0;          // step types 0..7
inline constexpr int Glides = 16;        // 0/1
inline constexpr int PositionLength = 32;  // pairs: position (61..67, 64 on the grid), length 0..7
inline constexpr int Accents = 64;       // 60..67, 64 normal
inline constexpr int Count = 80;
}  // namespace ArpUserPattern

class Arpeggiator {
public:
    static constexpr int kQueueSize = 256;
    static constexpr int kListSize = 16;

    // Engine construction: processes the reset byte.
    Arpeggiator();

    // Engine construction: the part's byte values from "Arp Active" and from "Arp Step 1", and the
    // engine's per-part glide flags (this arpeggiator writes entry `channel`).
    void bind(int32_t part, const uint8_t* values, const uint8_t* pattern, uint8_t* glideFlags);

    // Audio thread: one message (status, data 1, data 2) at a sample offset; 1 for a clock byte
    // while the arpeggio runs, else 0.
    int processMidi(uint16_t offset, const uint8_t* msg);
    // Audio thread, after a program load or a reset: takes the part's "Arp Active" and "Arp
    // Mode" at once instead of at the next clock byte, so notes that come before the first
    // tick are arpeggiated too.
    void followMode();
    // Audio thread, before a clock byte: the song moved `clockBytes` more (or fewer) than the
    // bytes since the last one; the coming steps keep their place in the song.
    void relock(int64_t clockBytes);
    // Audio thread: the next queued output {status, data 1, data 2, offset & 255}, or null.
    // Inline: the engine asks every arpeggiator after each event, and mostly hears null.
    const uint8_t* nextOutputEvent() { return queueRead_ == queueWrite_ ? nullptr : outputQueue_[queueRead_++]; }

    // Any thread: what user-pattern position 0..79 would hold for the selected pattern.
    int patternValue(int position) const;

    // Clock bytes per tempo-sync value (the sync length at 96 ticks per bar, doubled).
    static const int32_t* clockTicks();

    // For tests: the state a listener cannot see directly.
    int32_t mode() const { return mode_; }
    int32_t heldCount() const { return heldCount_; }
    int32_t playingCount() const { return playingCount_; }
    uint32_t tick() const { return tick_; }

private:
    struct HeldNote {
        uint8_t key;
        uint8_t velocity;
        uint8_t pressure;  // the key's last polyphonic pressure
    };
    struct PlayingNote {
        uint8_t key;
        uint8_t heldKey;  // the held key it was played from
        uint32_t offTick;
    };
    struct Step {
        int type;
        int glide;
        int accent;
        int lengthCode;
        int position;
    };

    int value(int index) const { return arpValues_[index]; }
    Step readStep(int index) const;

    void enqueue(uint8_t status, uint8_t data1, uint8_t data2, uint8_t offset);
    void noteOff(uint8_t key) { enqueue(static_cast<uint8_t>(0x80 | channel_), key, 64, static_cast<uint8_t>(eventOffset_)); }
    void endPlaying(int index);
    void releaseAllPlaying();
    void stopAll();
    void restartNow();
    void updateNextOff();
    void endDueNotes();
    void removeHeld(int index);
    void addHeld(uint8_t key, uint8_t velocity);

    int clock(uint16_t offset, const uint8_t* msg);
    void noteOn(uint16_t offset, const uint8_t* msg);
    bool noteOffIn(const uint8_t* msg);
    bool keyPressureIn(uint16_t offset, const uint8_t* msg);
    void runStepEngine();
    void move(bool forward, bool bounce, int lo);
    void playNote(int index, int lo, int length, int accent);
    uint32_t nextRandom();

    int32_t channel_ = 0;
    uint8_t outputQueue_[kQueueSize][4] = {};
    uint8_t queueRead_ = 0;
    uint8_t queueWrite_ = 0;
    const uint8_t* arpValues_ = nullptr;
    const uint8_t* userPattern_ = nullptr;
    uint8_t* glideFlags_ = nullptr;
    // Ticks count in 32 bits and are compared by signed difference, so neither a long step nor
    // hours of playing can make a comparison miss.
    uint32_t tick_ = 0;
    HeldNote held_[kListSize] = {};
    uint8_t byPitch_[kListSize] = {};
    uint8_t byVelocity_[kListSize] = {};
    PlayingNote playing_[kListSize] = {};
    int32_t mode_ = 0;
    int32_t keysDown_ = 0;
    int32_t heldCount_ = 0;
    int32_t playingCount_ = 0;
    int32_t cycleFlags_ = 0;
    int8_t octave_ = 0;
    int32_t noteIndex_ = 0;
    int32_t stepPosition_ = 0;
    int32_t bouncePhase_ = 0;
    uint32_t nextStepTick_ = 0;
    uint32_t nextOffTick_ = 0;
    int32_t restartPending_ = 0;
    int32_t timingCarry_ = 0;
    int32_t lastVelocity_ = 0;
    int32_t firstVelocity_ = 0;
    int32_t eventOffset_ = 0;
    int32_t sustain_ = 0;
    uint32_t randomState_ = 0x9E3779B9u;  // per instance: step type 7
};
