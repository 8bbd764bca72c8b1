/*
 * Keeps each port's listener in a fixed array and shares its state through atomics, so that the
 * notifying threads look it up without a lock. Opening fills a slot and sets inUse last; closing
 * clears inUse, and the owner then calls waitForNotices before it takes down what a notice may
 * still use. A long message is counted by queue, and reportDone later changes its flags, calls the
 * listener and takes it off the count; unqueue undoes a queue that came to nothing.
 */
#include "framework/midi/MidiPortListeners.h"

MidiPortListeners::MidiPortListeners(std::size_t inputs, std::size_t outputs)
    : inputCount_(inputs),
      outputCount_(outputs),
      inputs_(std::make_unique<MidiInputListener[]>(inputs)),
      outputs_(std::make_unique<MidiOutputListener[]>(outputs)) {}

MidiInputListener* MidiPortListeners::input(MidiPort port) {
    // Port n lives in slot n - 1: with 64 inputs, port 64 is slot 63 and port 65 gives nullptr
    // before the array is touched.
    if (port == kNoMidiPort || port > inputCount_) return nullptr;
    MidiInputListener& listener = inputs_[port - 1];
    return listener.inUse.load() ? &listener : nullptr;
}

MidiOutputListener* MidiPortListeners::output(MidiPort port) {
    if (port == kNoMidiPort || port > outputCount_) return nullptr;
    MidiOutputListener& listener = outputs_[port - 1];
    return listener.inUse.load() ? &listener : nullptr;
}

MidiPort MidiPortListeners::unusedInput() const {
    for (std::size_t index = 0; index < inputCount_; ++index) {
        if (!inputs_[index].inUse.load()) return static_cast<MidiPort>(index + 1);
    }
    return kNoMidiPort;
}

MidiPort MidiPortListeners::unusedOutput() const {
    for (std::size_t index = 0; index < outputCount_; ++index) {
        if (!outputs_[index].inUse.load()) return static_cast<MidiPort>(index + 1);
    }
    return kNoMidiPort;
}

void MidiPortListeners::openInput(MidiPort port, MidiInputCallback callback, void* instance) {
    MidiInputListener& listener = inputs_[port - 1];
    listener.started.store(false);
    listener.callback.store(callback);
    listener.instance.store(instance);
    // Stored last, so a thread that sees this store also sees the callback and instance above, not
    // those of the slot's previous user.
    listener.inUse.store(true);
}

void MidiPortListeners::openOutput(MidiPort port, MidiOutputCallback callback, void* instance) {
    MidiOutputListener& listener = outputs_[port - 1];
    listener.queued.store(0);
    listener.callback.store(callback);
    listener.instance.store(instance);
    listener.inUse.store(true);
}

MidiResult MidiPortListeners::startInput(MidiPort port) {
    MidiInputListener* listener = input(port);
    if (listener == nullptr) return MidiResult::BadDevice;
    listener->started.store(true);
    return MidiResult::Ok;
}

MidiResult MidiPortListeners::stopInput(MidiPort port) {
    MidiInputListener* listener = input(port);
    if (listener == nullptr) return MidiResult::BadDevice;
    listener->started.store(false);
    return MidiResult::Ok;
}

void MidiPortListeners::closeInput(MidiPort port) {
    MidiInputListener& listener = inputs_[port - 1];
    listener.started.store(false);
    listener.inUse.store(false);
}

void MidiPortListeners::closeOutput(MidiPort port) {
    outputs_[port - 1].inUse.store(false);
}

void MidiPortListeners::waitForNotices() {
    if (!CallbackGate::insidePass()) gate_.waitForCallbacks();
}

MidiResult MidiPortListeners::sendable(const MidiHeader& header) {
    // Read once, so that both tests judge the same state even if another thread changes the flags
    // in between.
    const uint32_t flags = header.flags.load();
    if ((flags & MidiHeader::kPrepared) == 0) return MidiResult::NotPrepared;
    if ((flags & MidiHeader::kQueued) != 0) return MidiResult::StillPlaying;
    return MidiResult::Ok;
}

MidiResult MidiPortListeners::unpreparable(const MidiHeader* header) {
    if (header == nullptr) return MidiResult::BadDevice;
    if ((header->flags.load() & MidiHeader::kQueued) != 0) return MidiResult::StillPlaying;
    return MidiResult::Ok;
}

void MidiPortListeners::queue(MidiPort port, MidiHeader* header) {
    // unqueue and reportDone are given only the header and find the port's count through this
    // field.
    header->port = port;
    // Replaces the whole word, which also drops a kDone left by an earlier send.
    header->flags.store(MidiHeader::kPrepared | MidiHeader::kQueued);
    outputs_[port - 1].queued.fetch_add(1);
}

void MidiPortListeners::unqueue(MidiHeader* header) {
    header->flags.store(MidiHeader::kPrepared);
    outputs_[header->port - 1].queued.fetch_sub(1);
}

void MidiPortListeners::notifyDone(MidiHeader* header, MidiOutputCallback callback, void* instance) {
    // The flags change before the call, so a listener that sends the header again from inside its
    // notice finds it sendable.
    header->flags.store(MidiHeader::kPrepared | MidiHeader::kDone);
    if (callback != nullptr) callback(header->port, MidiOutputNotice::Done, instance, header);
}

// A port keeps its listener while it has headers in flight (closeOutput refuses), so the
// listener is read without looking at whether the port is open.
void MidiPortListeners::reportDone(MidiHeader* oldestFirst) {
    while (oldestFirst != nullptr) {
        MidiHeader* header = oldestFirst;
        // The listener may send or release the header during its notice, so the link is read and
        // cleared first and the header is not touched afterwards.
        oldestFirst = header->next.load();
        header->next.store(nullptr);
        MidiOutputListener& listener = outputs_[header->port - 1];
        CallbackGate::Pass pass(gate_);
        notifyDone(header, listener.callback.load(), listener.instance.load());
        // Counted down only after the callback has returned: a listener that looks at the count
        // during the port's last Done notice still finds 1.
        listener.queued.fetch_sub(1);
    }
}
