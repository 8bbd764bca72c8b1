// MIDI events on their way from the plug-in's event intake to the editor: a bounded queue of
// 32-byte VstMidiEvent records that never blocks, allocates or locks. Writers are the host's
// audio thread and, for notes played on the editor's keyboard, the user-interface thread;
// the reader is the editor's idle. Each slot carries a sequence number, so that a writer
// publishes a record before the reader may take it and any number of writers may push.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/vst2/aeffect.h"

class MidiEventRing {
public:
    static constexpr std::size_t kCapacity = 512;  // a power of two
    static constexpr std::size_t kMask = kCapacity - 1;

    MidiEventRing() {
        for (std::size_t i = 0; i < kCapacity; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
    }
    MidiEventRing(const MidiEventRing&) = delete;
    MidiEventRing& operator=(const MidiEventRing&) = delete;

    // Any thread; false (the event dropped) when the ring is full.
    bool push(const VstMidiEvent& event) {
        std::size_t position = writePosition_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots_[position & kMask];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
            if (difference == 0) {
                if (writePosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.event = event;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                return false;
            } else {
                position = writePosition_.load(std::memory_order_relaxed);
            }
        }
    }

    // One reader at a time (the user-interface thread): the oldest event, false when empty.
    bool pop(VstMidiEvent& event) {
        const std::size_t position = readPosition_.load(std::memory_order_relaxed);
        Slot& slot = slots_[position & kMask];
        if (slot.sequence.load(std::memory_order_acquire) != position + 1) return false;
        event = slot.event;
        slot.sequence.store(position + kCapacity, std::memory_order_release);
        readPosition_.store(position + 1, std::memory_order_relaxed);
        return true;
    }

private:
    struct alignas(64) Slot {
        std::atomic<std::size_t> sequence;
        VstMidiEvent event;
    };
    std::array<Slot, kCapacity> slots_;
    alignas(64) std::atomic<std::size_t> writePosition_{0};
    alignas(64) std::atomic<std::size_t> readPosition_{0};
};
