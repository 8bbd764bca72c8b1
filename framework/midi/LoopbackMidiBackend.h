// An in-memory MIDI system for tests and machines without MIDI hardware: a fixed list of
// devices, a log of what was sent, input injected by the caller, and pump() as the MIDI
// thread that delivers input and reports long messages done.
#pragma once

#include <climits>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/midi/MidiBackend.h"
#include "framework/midi/MidiPortListeners.h"

class LoopbackMidiBackend final : public MidiBackend {
public:
    struct Device {
        std::string name;
        bool isMapper = false;
        bool capsFail = false;   // its capabilities cannot be read
        bool allocated = false;  // another program holds it
    };
    struct Sent {
        uint32_t device = 0;
        bool isLong = false;
        uint32_t packed = 0;         // short messages
        std::vector<uint8_t> bytes;  // long messages
    };
    // Outlives the backend, so that a test can see what its end left behind.
    struct Tally {
        std::atomic<int> openInputs{0};
        std::atomic<int> openOutputs{0};
        std::atomic<int> closeCalls{0};
        std::atomic<int> resetCalls{0};
        std::atomic<bool> destroyed{false};
    };

    // With loopThrough, what is sent to output n arrives at input n (at the next pump).
    LoopbackMidiBackend(std::vector<Device> inputs, std::vector<Device> outputs, bool loopThrough = false,
                        std::shared_ptr<Tally> tally = nullptr);
    ~LoopbackMidiBackend() override;

    // Any thread: data that arrives at an input device; delivered by pump() while started.
    void injectShort(uint32_t device, uint32_t packed, uint32_t timeMs = 0);
    void injectLong(uint32_t device, std::vector<uint8_t> bytes, uint32_t timeMs = 0);
    // The MIDI thread (one thread at a time): delivers injected input, then reports up to
    // maxDone queued long messages done, oldest first. Returns the notices delivered.
    std::size_t pump(std::size_t maxDone = SIZE_MAX);
    // Any thread: the next n closes answer StillPlaying whatever reset does.
    void refuseCloses(int n);
    std::vector<Sent> sent() const;
    std::size_t queuedLongCount() const;
    std::shared_ptr<Tally> tally() const { return tally_; }

    ZARVO_MIDI_BACKEND_OPERATIONS

private:
    struct Incoming {
        uint32_t device = 0;
        bool isLong = false;
        uint32_t packed = 0;
        std::vector<uint8_t> bytes;
        uint32_t timeMs = 0;
    };

    bool takeCloseRefusal();
    // Delivers Done for a header taken off the queue.
    void finish(MidiHeader* header);
    void queueIncoming(Incoming incoming);

    const std::vector<Device> inputs_;
    const std::vector<Device> outputs_;
    const bool loopThrough_;
    std::shared_ptr<Tally> tally_;

    mutable std::mutex mutex_;  // everything below; never held while calling back
    MidiPortListeners listeners_;  // port n is device n - 1
    std::deque<Incoming> incoming_;
    std::deque<MidiHeader*> queued_;
    std::vector<Sent> sent_;
    int closeRefusals_ = 0;
};
