// The listeners of a MIDI backend's ports: for each port the callback and instance it was opened
// with, whether it is open and (inputs) started, and (outputs) how many of its long messages are in
// flight; the gate its notices pass; and the steps a long message takes from sendLong to Done.
// Lookups and notices never lock or wait, so the MIDI thread and the system's callbacks use them;
// a backend that guards its ports with a lock of its own calls them under it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "framework/midi/CallbackGate.h"
#include "framework/midi/MidiBackend.h"

struct MidiInputListener {
    std::atomic<bool> inUse{false};
    std::atomic<bool> started{false};
    std::atomic<MidiInputCallback> callback{nullptr};
    std::atomic<void*> instance{nullptr};
};

struct MidiOutputListener {
    std::atomic<bool> inUse{false};
    std::atomic<int> queued{0};  // long messages from sendLong until their Done notice has returned
    std::atomic<MidiOutputCallback> callback{nullptr};
    std::atomic<void*> instance{nullptr};
};

class MidiPortListeners {
public:
    // Ports 1 to inputs and 1 to outputs.
    MidiPortListeners(std::size_t inputs, std::size_t outputs);

    // Any thread: the listener of an open port, else nullptr.
    MidiInputListener* input(MidiPort port);
    MidiOutputListener* output(MidiPort port);
    // The owner's thread: the first port that is not open, else kNoMidiPort.
    MidiPort unusedInput() const;
    MidiPort unusedOutput() const;

    // The owner's thread: the port hears its listener from now on (an input once started).
    void openInput(MidiPort port, MidiInputCallback callback, void* instance);
    void openOutput(MidiPort port, MidiOutputCallback callback, void* instance);
    // The owner's thread: an open input's listener hears what arrives from now on, or no longer
    // (one notice that has begun may still run); BadDevice for a port that is not open.
    MidiResult startInput(MidiPort port);
    MidiResult stopInput(MidiPort port);
    // The owner's thread: no notice for the port starts after this; one that has begun may still
    // run until waitForNotices.
    void closeInput(MidiPort port);
    void closeOutput(MidiPort port);
    // The owner's thread, after a close: returns once every notice that began before has ended.
    // From inside a notice it returns at once, since it would wait for itself.
    void waitForNotices();
    // The threads that notify hold a pass of it for each notice.
    CallbackGate& gate() { return gate_; }

    // Any thread: Ok when a header may be sent (prepared and not in flight).
    static MidiResult sendable(const MidiHeader& header);
    // Any thread: Ok when a header may be unprepared (there is one and it is not in flight).
    static MidiResult unpreparable(const MidiHeader* header);
    // Any thread that sends: the header is in flight on the open port until its Done notice.
    void queue(MidiPort port, MidiHeader* header);
    // Any thread that sends: the system refused the header queued just before; it is not in flight.
    void unqueue(MidiHeader* header);
    // The thread that reports it: the header is done, and its listener (if any) hears so.
    static void notifyDone(MidiHeader* header, MidiOutputCallback callback, void* instance);
    // The MIDI thread: reports every header of a list linked through next done, in order, each
    // through the gate, and takes it off its port's count once the listener has returned.
    void reportDone(MidiHeader* oldestFirst);

private:
    const std::size_t inputCount_;
    const std::size_t outputCount_;
    std::unique_ptr<MidiInputListener[]> inputs_;
    std::unique_ptr<MidiOutputListener[]> outputs_;
    CallbackGate gate_;
};
