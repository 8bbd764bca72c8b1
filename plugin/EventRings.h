// The plug-in's two hand-over rings from the audio thread to the user-interface thread: MIDI
// events for the editor's keyboard and MIDI views, and parameter changes. One writer, one reader,
// 256 records; the writer never waits: when it laps the reader, the oldest records are lost and
// the reader sees the newest 256.
//
// Each record carries the number of the write that filled it, so the reader can tell a record
// that was overwritten while it copied it (and drops that one) without any lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/vst2/aeffect.h"

template <typename Record>
class OverwritingRing {
    static constexpr uint64_t kSize = 256;
    static constexpr uint64_t kMask = kSize - 1;
    static constexpr std::size_t kWords = (sizeof(Record) + 7) / 8;

public:
    // Writer thread: copies the record in; never fails.
    void push(const Record& record) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &record, sizeof(Record));
        const uint64_t write = write_.load(std::memory_order_relaxed);
        Slot& slot = slots_[write & kMask];
        slot.stamp.store(2 * write + 1, std::memory_order_relaxed);  // being written
        // Each word's release keeps the odd stamp ahead of it (a fence would do the same, but
        // ThreadSanitizer cannot follow fences).
        for (std::size_t i = 0; i < kWords; ++i) slot.words[i].store(words[i], std::memory_order_release);
        slot.stamp.store(2 * write + 2, std::memory_order_release);
        write_.store(write + 1, std::memory_order_release);
    }
    // Reader thread: the oldest record still held, or false when none is.
    bool pop(Record& record) {
        for (;;) {
            uint64_t read = read_.load(std::memory_order_relaxed);
            const uint64_t write = write_.load(std::memory_order_acquire);
            if (read == write) return false;
            if (write - read > kSize) read = write - kSize;
            Slot& slot = slots_[read & kMask];
            const uint64_t stamp = slot.stamp.load(std::memory_order_acquire);
            uint64_t words[kWords];
            // Each word's acquire keeps the stamp's second look after it.
            for (std::size_t i = 0; i < kWords; ++i) words[i] = slot.words[i].load(std::memory_order_acquire);
            const bool whole = stamp == 2 * read + 2 && slot.stamp.load(std::memory_order_relaxed) == stamp;
            read_.store(read + 1, std::memory_order_relaxed);
            if (!whole) continue;  // overwritten meanwhile: the newer records follow
            std::memcpy(&record, words, sizeof(Record));
            return true;
        }
    }
    // Reader thread: forgets everything written so far.
    void clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_relaxed); }

private:
    struct Slot {
        std::atomic<uint64_t> stamp{0};
        std::atomic<uint64_t> words[kWords] = {};
    };
    std::atomic<uint64_t> write_{0};
    std::atomic<uint64_t> read_{0};
    Slot slots_[kSize];
};

// A byte-for-byte copy of a host's MIDI event.
using MidiEventRing = OverwritingRing<VstMidiEvent>;

struct ParameterChange {
    int32_t index;
    float value;
};
using ParameterChangeRing = OverwritingRing<ParameterChange>;
